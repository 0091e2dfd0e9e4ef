// A console backend without a terminal: keys come from a script, the screen
// is read back cell by cell. Drives the screen tests. The script is strict:
// a key read that waits once the script has run out is a question the test
// did not script; it is reported through the hook, with the screen that
// asked, and answered with Esc so that the program's loops still end.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"

class HeadlessBackend : public ConsoleBackend {
 public:
  // Scripted keys arrive one at a time, when the program waits for a key;
  // "ahead" keys are already waiting when the program first looks (typed
  // ahead, or auto-repeat).
  HeadlessBackend& Char(uint8_t ch, bool ahead = false);
  HeadlessBackend& Text(const std::string& text);
  HeadlessBackend& Ext(uint8_t scan, uint8_t mods = 0, bool ahead = false);
  // A key that arrives once the program has slept (Pause) afterMs in all:
  // a key pressed while a timed loop runs.
  HeadlessBackend& CharAt(uint8_t ch, int afterMs);
  HeadlessBackend& ExtAt(uint8_t scan, int afterMs);
  // The modifiers held by themselves change (no key).
  HeadlessBackend& Mods(uint8_t mods);
  // Text pasted into the terminal: all of it arrives at once, between the
  // start and end of a paste.
  HeadlessBackend& Paste(const std::string& text);
  // A mouse press of the button on the cell (screen positions from 1).
  HeadlessBackend& Mouse(uint8_t button, int column, int row);
  bool ScriptDone() const { return script_.empty(); }
  size_t ScriptLeft() const { return script_.size(); }

  // Each distinct console state the program showed (presented, or waited
  // for input on), in order.
  std::vector<ConsoleState> frames;
  std::vector<GraphicsFrame> graphicsFrames;
  std::vector<int> graphicsFrameMs;  // sleptMs when each frame was shown
  int preloads = 0;
  int bells = 0;
  int presents = 0;
  int sleptMs = 0;
  bool inGraphics = false;
  bool restored = false;

  void Present(const ConsoleState& state) override;
  bool WaitEvent(InputEvent& event, int timeoutMs) override;
  void Bell() override { ++bells; }
  void Sleep(int milliseconds) override;
  void EnterGraphics() override { inGraphics = true; }
  void PresentGraphics(const GraphicsFrame& frame) override {
    graphicsFrames.push_back(frame);
    graphicsFrameMs.push_back(sleptMs);
  }
  void PreloadGraphics(const GraphicsFrame&) override { ++preloads; }
  void LeaveGraphics() override { inGraphics = false; }
  void Restore() override { restored = true; }

 private:
  void Record(const ConsoleState& state);
  void ReportUnscriptedRead();
  struct Item {
    InputEvent event;
    bool ahead = false;
    int atMs = -1;  // waiting once sleptMs reaches it (-1: as `ahead` says)
  };
  std::deque<Item> script_;
  int emptyWaits_ = 0;
  int readsPastScript_ = 0;
};

// Called at each key read past the script of a strict backend, with the
// text of the window on screen then. The tests install one that fails the
// running test; without one the run stops.
using UnscriptedReadHook = void (*)(const std::string& screen);
void SetUnscriptedReadHook(UnscriptedReadHook hook);

// The text of the window on screen and its frame: the rows of the current
// output window widened by one cell each way, trailing spaces removed, one
// line per row; the whole screen when the window is the whole screen.
std::string WindowText(const ConsoleState& state);

// Installs a fresh headless backend with a cleared console and keyboard;
// the returned backend stays installed until the next call.
HeadlessBackend& StartHeadless();

// Reading the screen back: the characters of a row (raw code page 437
// bytes) and the colour of a cell, screen coordinates.
std::string ScreenText(const ConsoleState& state, int column, int row, int length);
std::string ScreenText(int column, int row, int length);
uint8_t ScreenColour(const ConsoleState& state, int column, int row);
uint8_t ScreenColour(int column, int row);

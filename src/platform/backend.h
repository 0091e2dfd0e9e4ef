// The seam between the in-memory console and what presents it: a terminal,
// or the headless backend of the tests.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/screencells.h"

struct InputEvent {
  // Modifiers: the held modifiers changed by themselves (a modifier key
  // pressed or released, or focus lost, which releases them all).
  // PasteStart / PasteEnd: the keys between them were pasted, not typed.
  enum class Kind : uint8_t { Key, Modifiers, PasteStart, PasteEnd };
  Kind kind = Kind::Key;
  KeyEvent key{};    // Kind::Key
  uint8_t mods = 0;  // Kind::Modifiers: the physical modifier state now held
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Shows the console state; called when the program is about to wait for
  // or poll a key. Backends present only what changed.
  virtual void Present(const ConsoleState& state) = 0;
  // Next input event: waits up to timeoutMs (0 = only what is already
  // there, negative = without limit). False when nothing came.
  virtual bool WaitEvent(InputEvent& event, int timeoutMs) = 0;
  virtual void Bell() = 0;
  virtual void Sleep(int milliseconds) = 0;
  // The graphics screen: entered, shown frame by frame, left.
  virtual void EnterGraphics() = 0;
  virtual void PresentGraphics(const GraphicsFrame& frame) = 0;
  // A frame that will be shown soon (the other phase of a blink): a backend
  // that can keep pictures sends it ahead, so showing it costs little.
  virtual void PreloadGraphics(const GraphicsFrame&) {}
  virtual void LeaveGraphics() = 0;
  // Whether a modifier key held by itself arrives as an event (a terminal
  // that reports key releases, the Linux console). When it does not, there
  // is nothing to poll between keys.
  virtual bool ReportsHeldModifiers() const { return false; }
  // Gives the terminal back (idempotent); also called on every exit path.
  virtual void Restore() = 0;
};

void SetConsoleBackend(ConsoleBackend* backend);
ConsoleBackend* CurrentBackend();

// The panel screen's key loop and the dispatch of F-key commands.
#pragma once
#include <cstdint>
#include <string>

#include "platform/keyboard.h"

struct MainLoopState {
  bool quit = false;
  bool shiftCtrlLatch = false;
  bool altLatch = false;
  std::string selectionMask = "*.*";  // SelectionMask, shared by + and -
  std::string lastValidated;          // scratch of the navigation steps
  int lastCommand = 0;                // the command code last dispatched
  // The last click on a panel row, for telling a double click.
  int lastClickPanel = 0, lastClickEntry = 0;
  int64_t lastClickMs = -1000000;
};

extern MainLoopState Loop;

void MainLoop();
// Runs the command the key bar stored in the slot (1-10); 0 does nothing.
void DispatchCommand(int slot);
// One key of the main loop (the character, or 0 and the extended code).
void HandleMainKey(int ch, int scan);
// A mouse press on the panel screen: a click on a panel row moves that
// panel's cursor there and makes it active, a second click on the same row
// soon after acts as Enter; the wheel moves the active panel's cursor; a
// click on a key bar label runs that F-key. nowMs: the time of the press.
void HandleMainMouse(const KeyEvent& press, int64_t nowMs);
// The key bar slot (1-10) a click on the bottom row at this column names.
int KeyBarSlotAt(int column);
// Esc: asks "Are you sure?"; true when the user chose Yes.
bool QuitConfirmation();
// Tab: the other panel becomes active.
void SwitchPanel();

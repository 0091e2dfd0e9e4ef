// The panel screen's key loop and the dispatch of F-key commands.
#pragma once
#include <string>

struct MainLoopState {
  bool quit = false;
  bool shiftCtrlLatch = false;
  bool altLatch = false;
  std::string selectionMask = "*.*";  // SelectionMask, shared by + and -
  std::string lastValidated;          // scratch of the navigation steps
  int lastCommand = 0;                // the command code last dispatched
};

extern MainLoopState Loop;

void MainLoop();
// Runs the command the key bar stored in the slot (1-10); 0 does nothing.
void DispatchCommand(int slot);
// One key of the main loop (the character, or 0 and the extended code).
void HandleMainKey(int ch, int scan);
// Esc: asks "Are you sure?"; true when the user chose Yes.
bool QuitConfirmation();
// Tab: the other panel becomes active.
void SwitchPanel();

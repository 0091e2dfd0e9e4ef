// Find file's results panel: Alt+F7 fills the active panel with the hits,
// "Find: mask" in its title; Enter opens a hit's image, SCL archive or tape
// (inside its archive, for a member's) with the cursor on the file, F3
// views it, Copy copies the hits as from their image panels;
// Esc, Ctrl+R and Backspace go back to the directory.
#pragma once

// The command codes of Find file (Alt+F7), of View (F3) and of Copy (F5)
// in the results panel.
constexpr int FindFileCode = 170, ResultsViewCode = 171, ResultsCopyCode = 172;

// Runs the codes above; false for any other.
bool DispatchFindCommand(int code);
// A key of the main loop while the active panel shows results: true when
// the results panel took it.
bool HandleResultsKey(int ch, int scan);

// One line of text edited in place.
#pragma once
#include <cstdint>
#include <string>

struct EditFieldState {
  int column = 1;          // in the current output window
  int row = 1;
  int cursor = 0;          // characters before the cursor
  int maxLength = 12;
  std::string text;
};

extern EditFieldState EditField;
// While on, Up, Down, PgUp, PgDn, Ctrl+Home and Ctrl+End end the editing.
extern bool NavigationExit;

// Returns the key that ended the editing: 13, 27, 9, 15 or, with
// NavigationExit, the extended code of the navigation key.
int InputLine(bool clearOnFirstKey, const std::string& topic);

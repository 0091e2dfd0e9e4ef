/*
 * Runs the dialog that asks for a search sequence and the box that reports a miss. FindDialog
 * passes control between the text line and the mask option, each with its own key loop, by the key
 * that ended the loop. Enter in either place parses the text, and only a text that parses ends the
 * dialog with true. UseMask changes at once, so a toggle outlasts Esc, and a failed parse leaves
 * sequence empty.
 */
#include "viewer/find.h"

#include <algorithm>

#include "ui/helphook.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "viewer/findseq_core.h"

namespace {

constexpr uint8_t kCheckMark = 254;  // ■
constexpr int kOptionColumn = 6, kOptionRow = 5;

// The option's own key loop: Space toggles the mask, Tab, Enter and Esc
// end it (returned as 9, 13, 27); every other key is dropped whole.
int EditMaskOption() {
  SetBackground(LightGrey);
  SetForeground(Black);
  MoveCursor(kOptionColumn, kOptionRow);
  CursorOn();
  int result = 0;
  while (result == 0) {
    uint8_t c = ReadKeyCode();
    // A 0 announces an extended key. Its second code is read here too, or it could pass for Tab,
    // Enter, Esc or Space.
    if (c == 0) {
      ReadKeyCode();
      continue;
    }
    if (c == 9 || c == 13 || c == 27) {
      result = c;
    } else if (c == ' ') {
      UseMask = !UseMask;
      PutCharKeepColour(kOptionColumn, kOptionRow, UseMask ? kCheckMark : ' ');
      MoveCursor(kOptionColumn, kOptionRow);
    }
  }
  CursorOff();
  return result;
}

}  // namespace

bool FindDialog(std::string& text, std::vector<uint8_t>& sequence) {
  EditField.text = FindText.substr(0, FindTextMaxLength);
  EditField.cursor = 0;
  EditField.maxLength = FindTextMaxLength;
  EditField.column = 15;
  EditField.row = 3;
  DrawWindow(2, 9, 76, 7, Black, LightGrey, SingleFrame, true);
  WriteAt(35, 1, " Find ");
  WriteAt(5, 3, "Sequence:");
  WriteAt(5, 5, "[ ] Use mask #5F");
  if (UseMask) PutCharKeepColour(kOptionColumn, kOptionRow, kCheckMark);
  bool firstCall = true;
  for (;;) {
    int key = InputLine(firstCall, "Find");
    firstCall = false;
    // Tab in the option returns to the text line; Enter or Esc there leaves this loop and is
    // handled below as if pressed in the text.
    while (key == 9 || key == 15) {
      key = EditMaskOption();
      if (key == 9) key = InputLine(false, "Find");
    }
    if (key == 27) return false;
    if (key != 13) continue;
    int errorPosition = 0;
    // A lone "+" reports position 2 for a text of length 1, which is why the cursor is clamped
    // below.
    if (ParseSequence(EditField.text, sequence, errorPosition)) {
      text = EditField.text;
      return true;
    }
    // The cursor stands just after the offending character (at most at
    // the end of the text).
    EditField.cursor = std::clamp(errorPosition, 0, static_cast<int>(EditField.text.size()));
    Bell();
  }
}

void ShowSequenceNotFound(const std::string& topic) {
  DrawWindow(24, 8, 34, 6, White, Red, DoubleFrame, true);
  WriteAt(13, 1, " Search ");
  WriteAt(5, 3, "Search sequence not found.");
  SetBackground(LightGrey);
  SetForeground(Black);
  WriteAt(15, 4, "[ OK ]");
  SetBackground(Red);
  SetForeground(White);
  for (;;) {
    uint8_t c = ReadKeyCode();
    if (c == 13 || c == 27 || c == 32) break;
    if (c == 0) {
      uint8_t k = ReadKeyCode();
      if (k == Key::F1 && !topic.empty()) RequestHelp(topic);
    }
  }
  SetWindow(1, 1, ScreenColumns, ScreenRows);
}

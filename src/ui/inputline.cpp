/*
 * Edits the text in the global EditField: each turn of the loop draws the field, reads one key and
 * changes the text or the cursor, until an ending key is returned. The caller fills EditField
 * first and reads the text from it afterwards; Esc does not undo the edits, so the caller must
 * look at the returned key.
 */
#include "ui/inputline.h"

#include "ui/helphook.h"
#include "ui/screen.h"

EditFieldState EditField;
bool NavigationExit = false;

static void DrawField() {
  SetBackground(Cyan);
  SetForeground(Black);
  std::string shown = EditField.text;
  // Spaces up to the full length wipe characters left on the screen by a deletion.
  if (static_cast<int>(shown.size()) < EditField.maxLength) shown.append(EditField.maxLength - shown.size(), ' ');
  WriteGlyphsAt(EditField.column, EditField.row, shown);
  MoveCursor(EditField.column + EditField.cursor, EditField.row);
  CursorOn();
}

namespace {

// Pasted text is typed into the field while it is edited, and only then.
struct PasteIntoField {
  // The earlier setting is kept and put back on every return from InputLine.
  bool before = AcceptPastedText(true);
  ~PasteIntoField() { AcceptPastedText(before); }
};

}  // namespace

int InputLine(bool clearOnFirstKey, const std::string& topic) {
  EditFieldState& f = EditField;
  PasteIntoField paste;
  for (;;) {
    DrawField();
    uint8_t c = ReadKeyCode();
    // Control characters in a paste are skipped, so a line break in it does not act as Enter.
    if (c != 0 && LastKeyPasted()) {
      // Typed up to the field's limit; what does not fit is dropped quietly
      // (one bell per character of a long paste would help nobody).
      if (c < 32 || c > 126) continue;
      if (clearOnFirstKey) {
        f.text.clear();
        f.cursor = 0;
      }
      clearOnFirstKey = false;
      if (static_cast<int>(f.text.size()) < f.maxLength) {
        f.text.insert(f.text.begin() + f.cursor, static_cast<char>(c));
        ++f.cursor;
      }
      continue;
    }
    if (c != 0) {
      if (c >= 32 && c <= 126) {
        if (clearOnFirstKey) {
          f.text.clear();
          f.cursor = 0;
        }
        clearOnFirstKey = false;
        // Unlike a paste, typing into a full field pushes the last character out: X typed at the
        // start of "ABCDEFGHIJKL" with a limit of 12 gives "XABCDEFGHIJK". The bell sounds only
        // with the cursor at the limit.
        if (f.cursor < f.maxLength) {
          f.text.insert(f.text.begin() + f.cursor, static_cast<char>(c));
          ++f.cursor;
          if (static_cast<int>(f.text.size()) > f.maxLength) f.text.resize(f.maxLength);
        } else {
          Bell();
        }
      } else if (c == 8) {
        // An editing key means the old text is to be kept, so the next character no longer clears
        // it.
        clearOnFirstKey = false;
        if (f.cursor > 0) {
          f.text.erase(f.cursor - 1, 1);
          --f.cursor;
        }
      } else if (c == 127) {
        clearOnFirstKey = false;
        // Deletes all before the cursor: "abcdef" with the cursor at 4 becomes "ef".
        if (f.cursor > 0) {
          f.text.erase(0, f.cursor);
          f.cursor = 0;
        }
      } else if (c == 13 || c == 27 || c == 9 || c == 15) {
        CursorOff();
        return c;
      }
      continue;
    }
    // A zero byte announces an extended key, whose code is the next byte.
    uint8_t k = ReadKeyCode();
    switch (k) {
      case 0x47:  // Home
      case 0x4B:  // Left
      case 0x4D:  // Right
      case 0x4F:  // End
      case 0x53:  // Del
        clearOnFirstKey = false;
        if (k == 0x47) f.cursor = 0;
        if (k == 0x4B && f.cursor > 0) --f.cursor;
        if (k == 0x4D && f.cursor < static_cast<int>(f.text.size())) ++f.cursor;
        if (k == 0x4F) f.cursor = static_cast<int>(f.text.size());
        if (k == 0x53 && f.cursor < static_cast<int>(f.text.size())) f.text.erase(f.cursor, 1);
        break;
      case 0x3B:  // F1
        if (!topic.empty()) {
          CursorOff();
          RequestHelp(topic);
          CursorOn();
        }
        break;
      case 0x48:
      case 0x50:
      case 0x49:
      case 0x51:
      case 0x77:
      case 0x75:
        if (NavigationExit) {
          CursorOff();
          // These codes differ from 9, 13, 15 and 27, so the caller can tell them apart.
          return k;
        }
        break;
      case 0x0F:  // Shift+Tab
        CursorOff();
        return 15;
      default:
        break;
    }
  }
}

/*
 * Runs InputLine against keys queued on a headless console and checks the text, cursor, result and
 * drawing it leaves. The field passes through the global EditField: a test fills it before the
 * call and reads the edited state back from it. StartHeadless comes first and the whole script is
 * queued before InputLine, which returns only once it reads an ending key.
 */
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "ui/inputline.h"
#include "ui/screen.h"

namespace {

// A key of the script: a character, or 256 + an extended code.
using Keys = std::vector<int>;
// The offset keeps codes apart from characters: 0x4F alone is 'O', while ExtendedKey(0x4F) is 335,
// which Script turns back into extended 0x4F.
constexpr int ExtendedKey(int code) { return 256 + code; }

void Script(HeadlessBackend& b, const Keys& keys) {
  for (int k : keys) {
    if (k >= 256)
      b.Ext(static_cast<uint8_t>(k - 256));
    else
      b.Char(static_cast<uint8_t>(k));
  }
}

struct InputlineEditCase {
  const char* what;
  std::string text;
  int cursor;
  int maxLength;
  // When set, a character typed first replaces the whole text; a cursor key or Backspace typed
  // first keeps it.
  bool clear;
  Keys keys;  // must end with an ending key
  std::string expectText;
  int expectCursor;
  int expectResult;
  // A bell is due only when typing with the cursor at the limit; at cursor 3 of a full field, 'x'
  // silently pushes out the 'H'.
  int expectBells;
};

TEST(InputLineTest, EditingTable) {
  const InputlineEditCase cases[] = {
      {"first key replaces", "*.*", 0, 12, true, {'T', 13}, "T", 1, 13, 0},
      {"cursor key cancels clearing", "*.*", 0, 12, true, {ExtendedKey(0x4F), 'T', 13}, "*.*T", 4, 13, 0},
      {"Backspace cancels clearing", "abc", 0, 12, true, {8, 'x', 13}, "xabc", 1, 13, 0},
      {"full field drops its last character", "ABCDEFGH", 3, 8, false, {'x', 13}, "ABCxDEFG", 4, 13, 0},
      {"bell at the maximum length", "ABCDEFGH", 8, 8, false, {'x', 13}, "ABCDEFGH", 8, 13, 1},
      {"Ctrl+Backspace deletes before the cursor", "ABCDEF", 3, 12, false, {127, 13}, "DEF", 0, 13, 0},
      {"Del at the end changes nothing", "AB", 2, 12, false, {ExtendedKey(0x53), 13}, "AB", 2, 13, 0},
      {"Backspace at the start changes nothing", "AB", 0, 12, false, {8, 13}, "AB", 0, 13, 0},
      {"Del deletes after the cursor", "ABC", 1, 12, false, {ExtendedKey(0x53), 27}, "AC", 1, 27, 0},
      {"Left stops at 0, Right at the length", "AB", 1, 12, false, {ExtendedKey(0x4B), ExtendedKey(0x4B), ExtendedKey(0x4D), ExtendedKey(0x4D), ExtendedKey(0x4D), 9},
       "AB", 2, 9, 0},
      {"Home and End", "ABC", 1, 12, false, {ExtendedKey(0x47), 'x', ExtendedKey(0x4F), 'y', 13}, "xABCy", 5, 13, 0},
      {"Shift+Tab ends with 15", "A", 0, 12, false, {ExtendedKey(0x0F)}, "A", 0, 15, 0},
      {"Ctrl+O ends with 15", "A", 0, 12, false, {15}, "A", 0, 15, 0},
      {"Up ignored without navigation exit", "A", 1, 12, false, {ExtendedKey(0x48), 13}, "A", 1, 13, 0},
      {"characters above 126 ignored", "A", 1, 12, false, {200, 1, 13}, "A", 1, 13, 0},
      {"Esc keeps the edited text", "A", 1, 12, false, {'b', 27}, "Ab", 2, 27, 0},
  };
  for (const InputlineEditCase& c : cases) {
    HeadlessBackend& b = StartHeadless();
    Script(b, c.keys);
    EditField = EditFieldState{5, 4, c.cursor, c.maxLength, c.text};
    int r = InputLine(c.clear, "");
    EXPECT_EQ(r, c.expectResult) << c.what;
    EXPECT_EQ(EditField.text, c.expectText) << c.what;
    EXPECT_EQ(EditField.cursor, c.expectCursor) << c.what;
    EXPECT_EQ(b.bells, c.expectBells) << c.what;
    // Keys left over would mean that an earlier key had ended the editing.
    EXPECT_TRUE(b.ScriptDone()) << c.what;
    EXPECT_FALSE(Console.cursorVisible) << c.what;
  }
}

TEST(InputLineTest, NavigationExitReturnsTheExtendedCode) {
  for (int code : {0x48, 0x50, 0x49, 0x51, 0x77, 0x75}) {
    HeadlessBackend& b = StartHeadless();
    b.Ext(static_cast<uint8_t>(code));
    NavigationExit = true;
    EditField = EditFieldState{1, 1, 0, 10, "LD A,B"};
    EXPECT_EQ(InputLine(false, ""), code);
    // The flag is global and outlasts the call; left on, it would break the table's case where Up
    // is ignored.
    NavigationExit = false;
  }
}

TEST(InputLineTest, DrawsTheFieldBlackOnCyanPaddedToItsLength) {
  HeadlessBackend& b = StartHeadless();
  b.Char(13);
  SetWindow(10, 5, 50, 10);
  EditField = EditFieldState{5, 4, 1, 12, "*.*"};
  InputLine(true, "");
  const ConsoleState& s = b.frames.back();
  // Field positions count from the window's corner: column 10 + 5 - 1 = 14, row 5 + 4 - 1 = 8.
  EXPECT_EQ(ScreenText(s, 14, 8, 12), "*.*         ");
  EXPECT_EQ(ScreenColour(s, 14, 8), 0x30);
  // Column 25 is the last of the 12 cells, so the padding is coloured too.
  EXPECT_EQ(ScreenColour(s, 25, 8), 0x30);
  EXPECT_TRUE(s.cursorVisible);
  // The cursor stays relative to the window: field column 5 plus cursor 1.
  EXPECT_EQ(s.curX, 6);
  EXPECT_EQ(s.curY, 4);
}

}  // namespace

// Pasted text in an input line: typed up to the field's limit, control
// characters dropped; outside an input line a paste does nothing.
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "ui/inputline.h"
#include "ui/screen.h"

namespace {

TEST(InputLinePasteTest, PastedTextIsTypedIntoTheField) {
  const struct {
    const char* what;
    std::string text;
    int cursor, maxLength;
    bool clear;
    std::string pasted;
    std::string expectText;
    int expectCursor;
  } cases[] = {
      {"replaces the preselected text", "*.*", 0, 12, true, "GAMES", "GAMES", 5},
      {"inserts at the cursor", "AD", 1, 12, false, "BC", "ABCD", 3},
      {"stops at the field's limit", "", 0, 8, false, "ABCDEFGHIJKLMNOP", "ABCDEFGH", 8},
      {"a full field takes nothing", "ABCDEFGH", 3, 8, false, "xyz", "ABCDEFGH", 3},
      {"line ends, tabs and escapes dropped", "", 0, 20, false, "AB\r\nC\tD\x1b" "E\x08" "F\x7f", "ABCDEF", 6},
      {"characters beyond ASCII dropped", "", 0, 12, false, "A\xc8" "B", "AB", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend& b = StartHeadless();
    b.Paste(c.pasted).Char(13);
    EditField = EditFieldState{5, 4, c.cursor, c.maxLength, c.text};
    EXPECT_EQ(InputLine(c.clear, ""), 13);
    EXPECT_TRUE(b.ScriptDone());
    EXPECT_EQ(EditField.text, c.expectText);
    EXPECT_EQ(EditField.cursor, c.expectCursor);
    EXPECT_EQ(b.bells, 0);
  }
}

TEST(InputLinePasteTest, APasteEndsNoEditing) {
  // Enter and Esc inside a paste are text, not keys: the field stays open
  // until the typed Enter.
  HeadlessBackend& b = StartHeadless();
  b.Paste("A\rB\x1b").Text("C").Char(13);
  EditField = EditFieldState{5, 4, 0, 12, ""};
  EXPECT_EQ(InputLine(false, ""), 13);
  EXPECT_EQ(EditField.text, "ABC");
  EXPECT_TRUE(b.ScriptDone());
}

TEST(InputLinePasteTest, PasteOutsideAnInputLineIsDropped) {
  // Waiting keys read elsewhere: the pasted ones never arrive, the typed
  // key after them does.
  HeadlessBackend& b = StartHeadless();
  b.Paste("q\r").Char('z');
  EXPECT_EQ(ReadKeyCode(), 'z');
  // A paste that comes while an input line is open is typed into it.
  b.Paste("late").Char(13);
  EditField = EditFieldState{5, 4, 0, 12, ""};
  EXPECT_EQ(InputLine(false, ""), 13);
  EXPECT_EQ(EditField.text, "late");
}

}  // namespace

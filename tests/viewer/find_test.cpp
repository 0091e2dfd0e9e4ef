/*
 * Runs the find dialog and its "not found" box on a headless console, then checks the returned
 * text and bytes, the bell count and the last frame drawn. A test queues its whole key script
 * first, because the dialog keeps reading keys until Esc or an accepted Enter. The dialog shares
 * FindText and UseMask with its callers, so tests that set them restore them through a guard.
 */
#include "viewer/find.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "viewer/findseq_core.h"

namespace {

// The members copy the globals when the guard is built and the destructor puts them back, even
// when an ASSERT leaves the test early. Declare it before changing a global.
struct FindSearchStateGuard {
  std::string text = FindText;
  std::vector<uint8_t> seq = SearchSequence;
  bool mask = UseMask;
  ~FindSearchStateGuard() {
    FindText = text;
    SearchSequence = seq;
    UseMask = mask;
  }
};

TEST(FindDialogTest, LayoutStartsFromTheSharedState) {
  FindSearchStateGuard guard;
  FindText = "C3 00 80";
  UseMask = true;
  HeadlessBackend& b = StartHeadless();
  b.Char(27);
  std::string text;
  std::vector<uint8_t> seq;
  EXPECT_FALSE(FindDialog(text, seq));
  const ConsoleState& s = b.frames.back();
  EXPECT_EQ(ScreenText(s, 2 + 34, 9, 6), " Find ");
  EXPECT_EQ(ScreenText(s, 6, 11, 9), "Sequence:");
  EXPECT_EQ(ScreenText(s, 16, 11, 8), "C3 00 80");
  EXPECT_EQ(ScreenColour(s, 16, 11), 0x30);  // the field, black on cyan
  EXPECT_EQ(ScreenText(s, 6, 13, 16), "[\xFE] Use mask #5F");
  EXPECT_EQ(ScreenColour(s, 6, 13), 0x70);
  EXPECT_EQ(ScreenText(s, 2, 9, 1), "\xDA");
}

// The field opens holding "C3 00 80"; the first quote typed clears it, or the result would hold
// both texts.
TEST(FindDialogTest, FirstKeyReplacesTheOldText) {
  FindSearchStateGuard guard;
  FindText = "C3 00 80";
  HeadlessBackend& b = StartHeadless();
  b.Text("'ab'").Char(13);
  std::string text;
  std::vector<uint8_t> seq;
  ASSERT_TRUE(FindDialog(text, seq));
  EXPECT_EQ(text, "'ab'");
  EXPECT_EQ(seq, (std::vector<uint8_t>{'a', 'b'}));
  // The dialog hands the result back; the caller stores it.
  EXPECT_EQ(FindText, "C3 00 80");
  EXPECT_TRUE(b.ScriptDone());
}

TEST(FindDialogTest, BadTextRingsAndPutsTheCursorAfterTheError) {
  FindSearchStateGuard guard;
  FindText = "";
  HeadlessBackend& b = StartHeadless();
  // "C30080": the third digit is wrong; the cursor goes just after it,
  // so Backspace removes it and a space splits the rest.
  b.Text("C30080").Char(13).Char(8).Char(' ').Char(13);
  std::string text;
  std::vector<uint8_t> seq;
  ASSERT_TRUE(FindDialog(text, seq));
  EXPECT_EQ(b.bells, 1);
  EXPECT_EQ(text, "C3 080");
  // "080" has three digits but still fits a byte, as its leading zero adds nothing.
  EXPECT_EQ(seq, (std::vector<uint8_t>{0xC3, 0x80}));
}

TEST(FindDialogTest, ErrorPastTheEndKeepsTheCursorInTheText) {
  FindSearchStateGuard guard;
  FindText = "";
  HeadlessBackend& b = StartHeadless();
  // The error position is 5 in a text of four characters, so the cursor stops at the end and the 1
  // lands after the plus.
  b.Text("AB +").Char(13).Text("1").Char(13);
  std::string text;
  std::vector<uint8_t> seq;
  ASSERT_TRUE(FindDialog(text, seq));
  EXPECT_EQ(b.bells, 1);
  EXPECT_EQ(text, "AB +1");
  EXPECT_EQ(seq, (std::vector<uint8_t>{0xAB, 1}));
}

TEST(FindDialogTest, TabToTheOptionAndSpaceTogglesTheMask) {
  FindSearchStateGuard guard;
  FindText = "";
  UseMask = false;
  HeadlessBackend& b = StartHeadless();
  // Tab to the option, an ignored key and an extended key, Space, then
  // Enter confirms from the option.
  b.Text("'x'").Char(9).Char('q').Ext(0x48).Char(' ').Char(13);
  std::string text;
  std::vector<uint8_t> seq;
  ASSERT_TRUE(FindDialog(text, seq));
  EXPECT_TRUE(UseMask);
  EXPECT_EQ(seq, (std::vector<uint8_t>{'x'}));
  EXPECT_TRUE(b.ScriptDone());
  const ConsoleState& s = b.frames.back();
  EXPECT_EQ(ScreenText(s, 7, 13, 1), "\xFE");
  EXPECT_TRUE(s.cursorVisible);
  // curX counts from 1 inside the window, so the window's left column plus curX less 1 is the
  // screen column.
  EXPECT_EQ(s.winLeft + s.curX - 1, 7);  // the cursor on the option's box
  EXPECT_EQ(s.winTop + s.curY - 1, 13);
}

TEST(FindDialogTest, TabBackToTheFieldAndEscFromTheOption) {
  FindSearchStateGuard guard;
  FindText = "";
  UseMask = true;
  HeadlessBackend& b = StartHeadless();
  // Back in the field, the 2 joins the 1 instead of replacing it. The last Tab returns to the
  // option, where Esc cancels.
  b.Text("1").Char(9).Char(' ').Char(9).Text("2").Char(9).Char(27);
  std::string text;
  std::vector<uint8_t> seq;
  EXPECT_FALSE(FindDialog(text, seq));
  EXPECT_FALSE(UseMask);  // toggled at once, Esc does not undo it
  EXPECT_EQ(EditField.text, "12");
  EXPECT_TRUE(b.ScriptDone());
}

TEST(FindDialogTest, NotFoundBox) {
  HeadlessBackend& b = StartHeadless();
  // The x is ignored and Space closes the box; ScriptDone below confirms that both were read.
  b.Char('x').Char(32);
  ShowSequenceNotFound("SeqNotFound");
  const ConsoleState& s = b.frames.back();
  EXPECT_EQ(ScreenText(s, 24 + 12, 8, 8), " Search ");
  EXPECT_EQ(ScreenText(s, 28, 10, 26), "Search sequence not found.");
  EXPECT_EQ(ScreenText(s, 38, 11, 6), "[ OK ]");
  EXPECT_EQ(ScreenColour(s, 38, 11), 0x70);
  EXPECT_EQ(ScreenColour(s, 28, 10), 0x4F);
  EXPECT_EQ(ScreenText(s, 24, 8, 1), "\xC9");
  EXPECT_TRUE(b.ScriptDone());
  EXPECT_EQ(Console.winLeft, 1);
  EXPECT_EQ(Console.winBottom, 25);
}

}  // namespace

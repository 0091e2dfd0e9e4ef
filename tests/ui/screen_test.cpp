#include <gtest/gtest.h>

#include "platform/headless.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadless(); }
};

TEST_F(ScreenTest, MarkupSetsColoursAndPosition) {
  SetWindow(11, 3, 40, 10);
  WriteMarkup(MarkFg(Yellow) + MarkBg(Blue) + MarkAt(6, 2) + "Name");
  EXPECT_EQ(ScreenText(16, 4, 4), "Name");
  EXPECT_EQ(ScreenColour(16, 4), (Blue << 4) | Yellow);
  // Colour changes stay after the string.
  WriteText("!");
  EXPECT_EQ(ScreenColour(20, 4), (Blue << 4) | Yellow);
}

TEST_F(ScreenTest, MarkupRepeatAndLiteral) {
  WriteMarkup(MarkRepeat(38, ' ') + "x");
  EXPECT_EQ(ScreenText(39, 1, 1), "x");
  ResetConsole();
  // A count of 0 writes nothing and skips its character byte.
  WriteMarkup(MarkRepeat(0, 'Q') + "y");
  EXPECT_EQ(ScreenText(1, 1, 2), "y ");
  ResetConsole();
  // 0x00 0x10 writes the glyph instead of changing the colour.
  uint8_t before = CurrentColour();
  WriteMarkup(MarkLiteral(0x10));
  EXPECT_EQ(static_cast<uint8_t>(ScreenText(1, 1, 1)[0]), 0x10);
  EXPECT_EQ(CurrentColour(), before);
  // A literal control code is a glyph too, not a carriage return or bell.
  WriteMarkup(MarkLiteral(13) + MarkLiteral(7) + MarkRepeat(2, 10));
  EXPECT_EQ(ScreenText(2, 1, 4), std::string("\x0D\x07\x0A\x0A"));
}

TEST_F(ScreenTest, ColourRules) {
  struct Case {
    int fg, bg;
    uint8_t expected;
  } cases[] = {
      {White, 15, 0x7F},         // background 15 gives light grey
      {White, 12, 0x4F},         // 12 gives red
      {20, Black, 0x84},         // foreground 20: blinking red
      {Yellow, Blue, 0x1E},
  };
  for (const Case& c : cases) {
    SetColour(0);
    SetBackground(c.bg);
    SetForeground(c.fg);
    EXPECT_EQ(CurrentColour(), c.expected) << c.fg << "/" << c.bg;
  }
}

TEST_F(ScreenTest, WritingTheBottomRightCellScrollsTheWindow) {
  SetWindow(10, 5, 15, 6);  // 6 wide, 2 high
  WriteAt(1, 1, "top");
  WriteAt(1, 2, "ABCDEF");
  // The window scrolled: row 1 holds ABCDEF, row 2 is blank.
  EXPECT_EQ(ScreenText(10, 5, 6), "ABCDEF");
  EXPECT_EQ(ScreenText(10, 6, 6), "      ");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(ScreenTest, ControlCharactersMoveTheCursor) {
  HeadlessBackend& b = StartHeadless();
  SetWindow(1, 1, 10, 3);
  WriteText("ab\bc\rX\nY\a");
  EXPECT_EQ(ScreenText(1, 1, 3), "Xc ");
  EXPECT_EQ(ScreenText(2, 2, 1), "Y");
  EXPECT_EQ(b.bells, 1);
}

TEST_F(ScreenTest, SaveRectChecksTheRectangle) {
  Cell area[4];
  for (Cell& c : area) c = Cell{'z', 0x11};
  ScreenCell(1, 1) = Cell{'a', 0x07};
  SaveRect(area, 0, 1, 2, 2);  // x = 0: nothing happens
  EXPECT_EQ(area[0].ch, 'z');
  SaveRect(area, 80, 1, 2, 1);  // past the right edge
  EXPECT_EQ(area[0].ch, 'z');
  SaveRect(area, 1, 1, 2, 2);
  EXPECT_EQ(area[0].ch, 'a');
  ScreenCell(1, 1) = Cell{'b', 0x07};
  RestoreRect(area, 1, 1, 2, 2);
  EXPECT_EQ(ScreenCell(1, 1).ch, 'a');
}

TEST_F(ScreenTest, PutCharKeepColourAndRepeatDown) {
  SetWindow(5, 5, 20, 20);
  ScreenCell(6, 6) = Cell{'q', 0x4F};
  PutCharKeepColour(2, 2, 'Z');
  EXPECT_EQ(ScreenCell(6, 6), (Cell{'Z', 0x4F}));
  MoveCursor(3, 1);
  SetColour(0x1B);
  RepeatCharDown(0xB3, 3);
  for (int r = 5; r <= 7; ++r) EXPECT_EQ(ScreenCell(7, r), (Cell{0xB3, 0x1B}));
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(ScreenTest, ShadowIsClippedAtTheScreenEdge) {
  for (Cell& c : Console.cells) c = Cell{'.', 0x1F};
  // A box at column 70, 12 wide: its shadow columns 82 and 83 do not exist,
  // and the bottom shadow row stops at column 80.
  DrawWindow(70, 10, 12, 6, White, Red, SingleFrame, true);
  for (int c = 72; c <= 80; ++c) EXPECT_EQ(ScreenCell(c, 16).colour, 0x07) << c;
  EXPECT_EQ(ScreenCell(71, 16).colour, 0x1F);
  EXPECT_EQ(ScreenCell(72, 16).ch, '.');  // the character is kept
  // A box well inside the screen gets both shadow columns.
  DrawWindow(40, 3, 12, 4, White, Red, SingleFrame, true);
  EXPECT_EQ(ScreenCell(52, 4).colour, 0x07);
  EXPECT_EQ(ScreenCell(53, 4).colour, 0x07);
  EXPECT_EQ(ScreenCell(54, 4).colour, 0x1F);
  EXPECT_EQ(ScreenCell(52, 3).colour, 0x1F);  // no shadow beside the top row
  EXPECT_EQ(ScreenCell(41, 7).colour, 0x1F);
  EXPECT_EQ(ScreenCell(42, 7).colour, 0x07);
  EXPECT_EQ(ScreenCell(53, 7).colour, 0x07);
}

TEST_F(ScreenTest, ShadowColumnsBeyondTheScreenAreSkipped) {
  for (Cell& c : Console.cells) c = Cell{'.', 0x1F};
  DrawWindow(70, 5, 11, 4, White, Red, SingleFrame, true);  // right edge at column 80
  EXPECT_EQ(ScreenCell(80, 5).ch, 0xBF);
  EXPECT_EQ(ScreenCell(72, 9).colour, 0x07);
  EXPECT_EQ(ScreenCell(80, 9).colour, 0x07);
  EXPECT_EQ(ScreenCell(71, 9).colour, 0x1F);
}

TEST_F(ScreenTest, DrawWindowFramesAndLeavesTheBoxWindow) {
  DrawWindow(1, 20, 10, 6, Black, 15, DoubleFrame, false);  // bottom row is row 25
  EXPECT_EQ(ScreenCell(1, 20), (Cell{0xC9, 0x70}));
  EXPECT_EQ(ScreenCell(10, 20).ch, 0xBB);
  EXPECT_EQ(ScreenCell(1, 25).ch, 0xC8);
  EXPECT_EQ(ScreenCell(10, 25).ch, 0xBC);  // the last corner did not scroll the box
  EXPECT_EQ(ScreenCell(1, 21).ch, 0xBA);
  EXPECT_EQ(Console.winLeft, 1);
  EXPECT_EQ(Console.winTop, 20);
  EXPECT_EQ(Console.winRight, 10);
}

}  // namespace

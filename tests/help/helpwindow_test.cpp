// The help window on the headless console: placement, colours, header
// alignment, scrolling and the scroll marks, cut lines, the failure
// messages, HelpEnabled, and putting back what was on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/help.h"
#include "help/helpfile.h"
#include "help_fixture.h"
#include "platform/headless.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

constexpr uint8_t kHelpwindowEsc = 27, kHelpwindowEnter = 13;
constexpr uint8_t kUpMark = 0x1E, kDownMark = 0x1F, kFrame = 0xBA;

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { HelpEnabled = true; }
  void TearDown() override { HelpEnabled = true; }
};

uint8_t Ch(const ConsoleState& s, int column, int row) { return s.cells[(row - 1) * 80 + column - 1].ch; }

bool ScreenShows(const ConsoleState& s, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (ScreenText(s, 1, row, 80).find(text) != std::string::npos) return true;
  return false;
}

std::vector<std::string> Numbered(const std::string& prefix, int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

TEST_F(HelpWindowTest, DrawsTheCentredFramedWindowWithHeaderAndSeparator) {
  // 40 x 10 at column 41 - 20 = 21, row 13 - 5 = 8; W = 36.
  TempHelpFile file(HelpFileOf({MakeSection("GEO", 40, 10, Cyan, {"0123456789", "first", "second", "third"}, 1,
                                            HelpAlignCentre)}));
  HeadlessBackend& b = StartHeadless();
  b.Char(kHelpwindowEsc);
  ShowHelpFrom(file.Path(), "geo");
  ASSERT_EQ(b.frames.size(), 1u);
  const ConsoleState& f = b.frames[0];
  EXPECT_EQ(Ch(f, 21, 8), 0xC9);
  EXPECT_EQ(Ch(f, 60, 8), 0xBB);
  EXPECT_EQ(Ch(f, 21, 17), 0xC8);
  EXPECT_EQ(Ch(f, 60, 17), 0xBC);
  EXPECT_EQ(ScreenText(f, 38, 8, 6), " Help ");
  EXPECT_EQ(ScreenColour(f, 38, 8), 0x30);
  // The centred header: 36 / 2 - 11 / 2 = 13 spaces, from column 23.
  EXPECT_EQ(ScreenText(f, 23, 9, 23), "             0123456789");
  // The separator on the row below the header, inside the frame.
  EXPECT_EQ(ScreenText(f, 22, 10, 38), std::string(38, '\xC4'));
  EXPECT_EQ(Ch(f, 21, 10), 0xBA);
  EXPECT_EQ(Ch(f, 60, 10), 0xBA);
  EXPECT_EQ(ScreenText(f, 23, 11, 6), "first ");
  EXPECT_EQ(ScreenText(f, 23, 13, 6), "third ");
  EXPECT_EQ(ScreenColour(f, 23, 11), 0x30);
  // Three lines in a body of six rows: no scrolling, frame lines as marks.
  EXPECT_EQ(Ch(f, 60, 11), kFrame);
  EXPECT_EQ(Ch(f, 60, 13), kFrame);
  EXPECT_EQ(ScreenColour(f, 60, 13), 0x30);
}

TEST_F(HelpWindowTest, AlignsHeaderLines) {
  struct Case {
    int alignment;
    int column;  // where "0123456789" starts in a window 40 wide at column 21
  };
  for (Case c : {Case{HelpAlignLeft, 23}, Case{HelpAlignRight, 23 + 22}, Case{HelpAlignCentre, 23 + 13}}) {
    TempHelpFile file(HelpFileOf({MakeSection("H", 40, 10, Blue, {"0123456789", "body"}, 1, c.alignment)}));
    HeadlessBackend& b = StartHeadless();
    b.Char(kHelpwindowEsc);
    ShowHelpFrom(file.Path(), "H");
    ASSERT_EQ(b.frames.size(), 1u);
    EXPECT_EQ(ScreenText(b.frames[0], c.column, 9, 10), "0123456789") << "alignment " << c.alignment;
    EXPECT_EQ(Ch(b.frames[0], c.column - 1, 9), ' ');
  }
}

TEST_F(HelpWindowTest, TextColourFollowsTheBackground) {
  struct Case {
    int background;
    uint8_t colour;
  };
  for (Case c : {Case{Green, 0x20}, Case{Cyan, 0x30}, Case{Brown, 0x60}, Case{LightGrey, 0x70}, Case{Blue, 0x1F},
                 Case{Red, 0x4F}, Case{Magenta, 0x5F}}) {
    TempHelpFile file(HelpFileOf({MakeSection("C", 20, 6, c.background, {"x"})}));
    HeadlessBackend& b = StartHeadless();
    b.Char(kHelpwindowEsc);
    ShowHelpFrom(file.Path(), "C");
    ASSERT_EQ(b.frames.size(), 1u);
    // 20 x 6 at column 31, row 10; " Help " at window column 8.
    EXPECT_EQ(ScreenText(b.frames[0], 38, 10, 6), " Help ");
    EXPECT_EQ(ScreenColour(b.frames[0], 38, 10), c.colour) << "background " << c.background;
  }
}

TEST_F(HelpWindowTest, ScrollsWithTheKeysAndShowsTheMarks) {
  // 30 x 8 at column 26, row 9: six body rows 10..15 from column 28; the
  // marks in the frame's right column 55.
  TempHelpFile file(HelpFileOf({MakeSection("S", 30, 8, Cyan, Numbered("L", 10))}));
  HeadlessBackend& b = StartHeadless();
  b.Ext(Key::Down).Ext(Key::End).Ext(Key::Up).Ext(Key::Home).Ext(Key::PgDn).Char('x').Char(kHelpwindowEnter).Ext(Key::PgUp)
      .Char(kHelpwindowEsc);
  ShowHelpFrom(file.Path(), "S");
  EXPECT_TRUE(b.ScriptDone());
  // The console keeps each screen that differs from the one before: the
  // plain key and Enter change nothing and show no screen of their own.
  ASSERT_EQ(b.frames.size(), 7u);
  struct Expect {
    const char* after;
    const char* firstRow;
    const char* lastRow;
    uint8_t up, down;
  };
  const Expect expected[] = {
      {"opening", "L1 ", "L6 ", kFrame, kDownMark},
      {"Down", "L2 ", "L7 ", kUpMark, kDownMark},
      {"End", "L5 ", "L10", kUpMark, kFrame},
      {"Up", "L4 ", "L9 ", kUpMark, kDownMark},
      {"Home", "L1 ", "L6 ", kFrame, kDownMark},
      {"PgDn", "L5 ", "L10", kUpMark, kFrame},
      {"x, Enter, PgUp", "L1 ", "L6 ", kFrame, kDownMark},
  };
  for (size_t i = 0; i < 7; ++i) {
    const ConsoleState& f = b.frames[i];
    const Expect& e = expected[i];
    EXPECT_EQ(ScreenText(f, 28, 10, 3), e.firstRow) << e.after;
    EXPECT_EQ(ScreenText(f, 28, 15, 3), e.lastRow) << e.after;
    EXPECT_EQ(Ch(f, 55, 10), e.up) << e.after;
    EXPECT_EQ(Ch(f, 55, 15), e.down) << e.after;
    EXPECT_EQ(ScreenColour(f, 55, 10), e.up == kFrame ? 0x30 : 0x0F) << e.after;
    EXPECT_EQ(ScreenColour(f, 55, 15), e.down == kFrame ? 0x30 : 0x0F) << e.after;
    // The frame's corners stay put: the mark in the bottom row did not
    // scroll the window.
    EXPECT_EQ(Ch(f, 55, 16), 0xBC) << e.after;
    EXPECT_EQ(Ch(f, 55, 9), 0xBB) << e.after;
  }
}

TEST_F(HelpWindowTest, ABodyThatFitsDoesNotScroll) {
  // Five lines in a window with room for six: the body is five rows high.
  TempHelpFile file(HelpFileOf({MakeSection("F", 30, 8, Cyan, Numbered("L", 5))}));
  HeadlessBackend& b = StartHeadless();
  b.Ext(Key::Down).Ext(Key::End).Ext(Key::PgDn).Char(kHelpwindowEsc);
  ShowHelpFrom(file.Path(), "F");
  // The keys were read, and no screen but the first was shown.
  EXPECT_TRUE(b.ScriptDone());
  ASSERT_EQ(b.frames.size(), 1u);
  EXPECT_EQ(Ch(b.frames[0], 55, 10), kFrame);
  EXPECT_EQ(Ch(b.frames[0], 55, 14), kFrame);
  EXPECT_EQ(ScreenText(b.frames[0], 28, 14, 2), "L5");
  EXPECT_EQ(ScreenText(b.frames[0], 27, 15, 28), std::string(28, ' '));
}

TEST_F(HelpWindowTest, ScrollsBelowTheHeaderOnly) {
  // 30 x 9 at column 26, row 9: header row 10, separator row 11, five body
  // rows 12..16.
  std::vector<std::string> lines = {"HEAD"};
  for (const std::string& l : Numbered("L", 8)) lines.push_back(l);
  TempHelpFile file(HelpFileOf({MakeSection("HS", 30, 9, Cyan, lines, 1, HelpAlignLeft)}));
  HeadlessBackend& b = StartHeadless();
  b.Ext(Key::PgDn).Char(kHelpwindowEsc);
  ShowHelpFrom(file.Path(), "HS");
  ASSERT_EQ(b.frames.size(), 2u);
  EXPECT_EQ(ScreenText(b.frames[0], 28, 12, 2), "L1");
  EXPECT_EQ(ScreenText(b.frames[1], 28, 10, 4), "HEAD");
  EXPECT_EQ(Ch(b.frames[1], 28, 11), 0xC4);
  EXPECT_EQ(ScreenText(b.frames[1], 28, 12, 2), "L4");  // 8 < 2 * 5 + 1: the last page
  EXPECT_EQ(ScreenText(b.frames[1], 28, 16, 2), "L8");
  EXPECT_EQ(Ch(b.frames[1], 55, 12), kUpMark);
  EXPECT_EQ(Ch(b.frames[1], 55, 16), kFrame);
}

TEST_F(HelpWindowTest, CutsLinesAtTheTextWidth) {
  // 20 x 7 at column 31, row 10: W = 16, text from column 33 to 48.
  const std::string longLine(25, 'X');
  const std::string repeat = std::string("ab") + char(HelpCodeRepeat) + char(40) + "=";
  const std::string coloured = std::string("\x10\x0E", 2) + std::string(20, 'y') + std::string("\x10\x00", 2);
  TempHelpFile file(HelpFileOf({MakeSection("CUT", 20, 7, Cyan, {longLine, repeat, coloured})}));
  HeadlessBackend& b = StartHeadless();
  b.Char(kHelpwindowEsc);
  ShowHelpFrom(file.Path(), "cut");
  ASSERT_EQ(b.frames.size(), 1u);
  const ConsoleState& f = b.frames[0];
  EXPECT_EQ(ScreenText(f, 33, 11, 17), std::string(16, 'X') + " ");
  EXPECT_EQ(ScreenText(f, 33, 12, 17), "ab" + std::string(14, '=') + " ");
  EXPECT_EQ(ScreenText(f, 33, 13, 16), std::string(16, 'y'));
  EXPECT_EQ(ScreenColour(f, 33, 13), 0x3E);
  EXPECT_EQ(ScreenColour(f, 48, 13), 0x3E);
  EXPECT_EQ(Ch(f, 50, 11), kFrame);
}

TEST_F(HelpWindowTest, PutsBackTheScreenWindowCursorAndColours) {
  TempHelpFile file(HelpFileOf({MakeSection("R", 40, 12, Magenta, Numbered("line ", 20), 0)}));
  for (const char* topic : {"R", "Unknown"}) {
    HeadlessBackend& b = StartHeadless();
    for (int row = 1; row <= 25; ++row) WriteAt(1, row, std::string(79, static_cast<char>('a' + row)));
    SetWindow(5, 6, 30, 20);
    SetBackground(Green);
    SetForeground(Yellow);
    MoveCursor(7, 3);
    const ConsoleState before = Console;
    b.Ext(Key::Down).Char(kHelpwindowEsc).Char(kHelpwindowEnter);
    ShowHelpFrom(file.Path(), topic);
    EXPECT_FALSE(b.frames.empty()) << topic;
    EXPECT_EQ(Console.cells, before.cells) << topic;
    EXPECT_EQ(Console.winLeft, 5);
    EXPECT_EQ(Console.winTop, 6);
    EXPECT_EQ(Console.winRight, 30);
    EXPECT_EQ(Console.winBottom, 20);
    EXPECT_EQ(Console.curX, 7);
    EXPECT_EQ(Console.curY, 3);
    EXPECT_EQ(Console.colour, before.colour) << topic;
  }
}

struct MessageCase {
  const char* what;
  std::vector<uint8_t> file;  // empty: no file at all
  const char* topic;
  std::string message;
  int column;  // where the message starts: 4 right of the box at 41 - (length + 8) / 2
  bool helpAfterwards;
};

TEST_F(HelpWindowTest, ShowsEachFailureInAMessageBox) {
  std::vector<uint8_t> good = HelpFileOf({MakeSection("MAIN", 30, 8, Cyan, {"text"})});
  std::vector<uint8_t> badMagic = good;
  badMagic[0] = 'X';
  std::vector<uint8_t> corrupt = good;
  corrupt[HelpIndexStart + 23] = 2;  // two body lines recorded, one present
  std::vector<uint8_t> narrow = good;
  narrow[HelpIndexStart + 25] = 9;
  const std::vector<MessageCase> cases = {
      {"no help file", {}, "MAIN", "Help file not found.", 31, false},
      {"a wrong magic", badMagic, "MAIN", "Wrong format of \"Pelmora.HLP\".", 26, false},
      {"a window too narrow", narrow, "MAIN", "Wrong format of \"Pelmora.HLP\".", 26, false},
      {"no such section", good, "NoSuchTopic", "Section \"NoSuchTopic\" not found.", 25, true},
      {"a wrong line count", corrupt, "main", "Section corrupted.", 32, true},
  };
  for (const MessageCase& c : cases) {
    HelpEnabled = true;
    TempHelpFile file(c.file.empty() ? good : c.file);
    const std::string path = c.file.empty() ? file.MissingPath() : file.Path();
    HeadlessBackend& b = StartHeadless();
    const ScreenCells before = Console.cells;
    b.Ext(Key::F1).Char(kHelpwindowEnter);
    ShowHelpFrom(path, c.topic);
    // A MessageBox: 7 rows from row 10, the text centred on row 12; F1 in it
    // does nothing (no other screen is shown), Enter closes it.
    EXPECT_TRUE(b.ScriptDone()) << c.what;
    ASSERT_EQ(b.frames.size(), 1u) << c.what;
    for (const ConsoleState& f : b.frames) {
      EXPECT_EQ(ScreenText(f, c.column, 12, static_cast<int>(c.message.size())), c.message) << c.what;
      EXPECT_EQ(ScreenColour(f, c.column, 12), 0x4F) << c.what;
    }
    EXPECT_EQ(Console.cells, before) << c.what;
    EXPECT_EQ(HelpEnabled, c.helpAfterwards) << c.what;

    // Afterwards a good topic is shown again, or nothing happens at all.
    TempHelpFile goodFile(good);
    HeadlessBackend& again = StartHeadless();
    again.Char(kHelpwindowEsc);
    ShowHelpFrom(goodFile.Path(), "MAIN");
    EXPECT_EQ(again.frames.size(), c.helpAfterwards ? 1u : 0u) << c.what;
    if (c.helpAfterwards && !again.frames.empty()) {
      EXPECT_EQ(ScreenText(again.frames[0], 28, 10, 4), "text") << c.what;
    }
  }
}

TEST_F(HelpWindowTest, ACountOfZeroFindsNoTopic) {
  TempHelpFile file(HelpFileOf({}));
  for (const char* topic : {"MAIN", "Copy"}) {
    HeadlessBackend& b = StartHeadless();
    b.Char(kHelpwindowEnter);
    ShowHelpFrom(file.Path(), topic);
    ASSERT_EQ(b.frames.size(), 1u);
    const std::string message = std::string("Section \"") + topic + "\" not found.";
    EXPECT_TRUE(ScreenShows(b.frames[0], message)) << topic;
    EXPECT_TRUE(HelpEnabled);
  }
}

TEST_F(HelpWindowTest, DoesNothingWhileHelpIsOff) {
  TempHelpFile file(HelpFileOf({MakeSection("MAIN", 30, 8, Cyan, {"text"})}));
  HelpEnabled = false;
  HeadlessBackend& b = StartHeadless();
  const ScreenCells before = Console.cells;
  b.Char(kHelpwindowEsc);
  ShowHelpFrom(file.Path(), "MAIN");
  EXPECT_TRUE(b.frames.empty());
  EXPECT_EQ(b.ScriptLeft(), 1u);
  EXPECT_EQ(Console.cells, before);
}

TEST_F(HelpWindowTest, F1InADialogShowsItsSectionOfTheProgramsHelpFile) {
  // The tests run beside the built Pelmora.hlp, as the program does.
  HeadlessBackend& b = StartHeadless();
  b.Ext(Key::F1).Char(kHelpwindowEsc).Char(kHelpwindowEnter);
  MessageBox("Directory not found.", "DirNotFound");
  ASSERT_EQ(b.frames.size(), 3u);
  const ConsoleState& box = b.frames[0];
  const ConsoleState& help = b.frames[1];
  const ConsoleState& after = b.frames[2];
  EXPECT_TRUE(ScreenShows(help, " Help "));
  EXPECT_FALSE(ScreenShows(box, " Help "));
  EXPECT_NE(help.cells, box.cells);
  EXPECT_EQ(after.cells, box.cells);
  EXPECT_EQ(after.winLeft, box.winLeft);
  EXPECT_EQ(after.winTop, box.winTop);
  EXPECT_EQ(after.winRight, box.winRight);
  EXPECT_EQ(after.winBottom, box.winBottom);
  EXPECT_EQ(after.colour, box.colour);
  EXPECT_TRUE(HelpEnabled);
}

}  // namespace

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/headless.h"
#include "platform/hostfs.h"
#include "platform/keyboard.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

constexpr uint8_t kWindowEnter = 13, kWindowEsc = 27;

// The box is the text's length + 8 wide, at column 41 - width / 2 (rounded
// down), rows 10 to 16; the text on row 12, "[ OK ]" on row 14.
TEST(MessageBoxTest, Geometry) {
  struct Case {
    std::string text;
    int left, right, textColumn, okColumn;
  } cases[] = {
      {"Directory not found.", 27, 54, 31, 38},  // 28 wide at column 27
      {"Hello", 35, 47, 39, 38},
      {"Disk already squeezed.", 26, 55, 30, 38},
      {"Can't open the file \"game.trd\".", 22, 60, 26, 38},
  };
  for (const Case& c : cases) {
    HeadlessBackend& b = StartHeadless();
    b.Char(kWindowEnter);
    MessageBox(c.text, "DirNotFound");
    ASSERT_FALSE(b.frames.empty());
    const ConsoleState& shown = b.frames.back();
    EXPECT_EQ(shown.cells[(10 - 1) * 80 + c.left - 1].ch, 0xDA) << c.text;
    EXPECT_EQ(shown.cells[(10 - 1) * 80 + c.right - 1].ch, 0xBF) << c.text;
    EXPECT_EQ(shown.cells[(16 - 1) * 80 + c.left - 1].ch, 0xC0) << c.text;
    EXPECT_EQ(shown.cells[(16 - 1) * 80 + c.right - 1].ch, 0xD9) << c.text;
    EXPECT_EQ(ScreenText(shown, c.textColumn, 12, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(ScreenColour(shown, c.textColumn, 12), 0x4F) << c.text;
    EXPECT_EQ(ScreenText(shown, c.okColumn, 14, 6), "[ OK ]") << c.text;
    EXPECT_EQ(ScreenColour(shown, c.okColumn, 14), 0x70) << c.text;
  }
}

TEST(MessageBoxTest, OnlyEnterEscOrSpaceClose) {
  for (uint8_t closing : {kWindowEnter, kWindowEsc, static_cast<uint8_t>(' ')}) {
    HeadlessBackend& b = StartHeadless();
    b.Char('x').Ext(0x48).Char(closing).Char('z');
    MessageBox("Hello", "");
    EXPECT_EQ(b.ScriptLeft(), 1u) << int(closing);
  }
}

// A question the script does not answer fails the test and names the box
// that asked; the box is then closed with Esc, so the program goes on.
TEST(MessageBoxTest, AnUnscriptedQuestionFailsTheTestNamingTheBox) {
  HeadlessBackend& b = StartHeadless();
  EXPECT_NONFATAL_FAILURE(MessageBox("Disk already squeezed.", ""), "Disk already squeezed.");
  EXPECT_TRUE(b.ScriptDone());
  // Typed ahead keys and reads that do not wait are no question.
  StartHeadless().Char(kWindowEnter);
  MessageBox("Hello", "");
  EXPECT_FALSE(KeyWaiting());
  IdleWait(50);
}

TEST(ShowMessageTest, PutsTheScreenBack) {
  HeadlessBackend& b = StartHeadless();
  WriteAt(1, 12, "underneath");
  ScreenCells before = Console.cells;
  b.Char(kWindowEnter);
  ShowCantOpenFile("game.trd");
  EXPECT_EQ(ScreenText(b.frames.back(), 26, 12, 31), "Can't open the file \"game.trd\".");
  EXPECT_TRUE(Console.cells == before);
  EXPECT_EQ(Console.winRight, 80);
  EXPECT_EQ(Console.winBottom, 25);
}

bool RunButtons(HeadlessBackend& b) {
  DrawWindow(30, 9, 22, 7, White, Red, DoubleFrame, true);
  (void)b;
  return ButtonDialog(5, 5, "Yes", "No", LightGrey, Red, Black, White, "");
}

TEST(ButtonDialogTest, KeysTypedAheadAreTakenAway) {
  HeadlessBackend& b = StartHeadless();
  // Auto-repeat of the Enter that opened the dialog is already waiting.
  b.Char(kWindowEnter, true).Char(kWindowEnter, true).Ext(0x4D).Char(kWindowEnter);
  EXPECT_FALSE(RunButtons(b));  // Right moved to "No", then Enter chose it
  EXPECT_TRUE(b.ScriptDone());
  EXPECT_GE(b.sleptMs, 100 + 2 * 20);
}

TEST(ButtonDialogTest, Choices) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // >= 256: extended
    bool expected;
  } cases[] = {
      {"Enter on the first", {kWindowEnter}, true},
      {"Space on the first", {' '}, true},
      {"Esc with the first focused", {kWindowEsc}, false},
      {"Tab then Enter", {9, kWindowEnter}, false},
      {"Shift+Tab twice then Enter", {256 + 0x0F, 256 + 0x0F, kWindowEnter}, true},
      {"Left then Space", {256 + 0x4B, ' '}, false},
      {"other keys ignored", {'y', 256 + 0x48, kWindowEnter}, true},
  };
  for (const Case& c : cases) {
    HeadlessBackend& b = StartHeadless();
    for (int k : c.keys) {
      if (k >= 256)
        b.Ext(static_cast<uint8_t>(k - 256));
      else
        b.Char(static_cast<uint8_t>(k));
    }
    EXPECT_EQ(RunButtons(b), c.expected) << c.what;
    EXPECT_TRUE(b.ScriptDone()) << c.what;
  }
}

TEST(ButtonDialogTest, FocusColours) {
  HeadlessBackend& b = StartHeadless();
  b.Char(9).Char(kWindowEsc);
  RunButtons(b);
  const ConsoleState& first = b.frames[0];
  const ConsoleState& second = b.frames[1];
  // "[ Yes ]" at box (5,5) = screen (34,13); "[ No ]" at 34 + 3 + 5 = 42.
  EXPECT_EQ(ScreenText(first, 34, 13, 7), "[ Yes ]");
  EXPECT_EQ(ScreenText(first, 42, 13, 6), "[ No ]");
  EXPECT_EQ(ScreenColour(first, 34, 13), 0x70);
  EXPECT_EQ(ScreenColour(first, 42, 13), 0x4F);
  EXPECT_EQ(ScreenColour(second, 34, 13), 0x4F);
  EXPECT_EQ(ScreenColour(second, 42, 13), 0x70);
}

TEST(ConfirmSaveTest, FocusMovesAroundAndEscContinues) {
  struct Case {
    std::vector<int> keys;
    int expected;
  } cases[] = {
      {{kWindowEnter}, 0},
      {{256 + 0x4B, kWindowEnter}, 2},  // Left from Save wraps to Continue
      {{9, ' '}, 1},
      {{256 + 0x4D, 256 + 0x4D, 256 + 0x4D, kWindowEnter}, 0},
      {{256 + 0x0F, 256 + 0x0F, kWindowEnter}, 1},
      {{kWindowEsc}, 2},
  };
  for (const Case& c : cases) {
    HeadlessBackend& b = StartHeadless();
    for (int k : c.keys) {
      if (k >= 256)
        b.Ext(static_cast<uint8_t>(k - 256));
      else
        b.Char(static_cast<uint8_t>(k));
    }
    WriteAt(1, 1, "editor screen");
    ScreenCells before = Console.cells;
    EXPECT_EQ(ConfirmSave("Disk editor"), c.expected);
    EXPECT_TRUE(Console.cells == before);
  }
}

TEST(ConfirmSaveTest, Layout) {
  HeadlessBackend& b = StartHeadless();
  b.Char(kWindowEsc);
  ConfirmSave("Edit");
  const ConsoleState& s = b.frames.back();
  // Title at box column 19 - 4/2 = 17 -> screen column 38.
  EXPECT_EQ(ScreenText(s, 38, 9, 6), " Edit ");
  EXPECT_EQ(ScreenText(s, 27, 11, 28), "Do you wish to save changes?");
  EXPECT_EQ(ScreenText(s, 26, 12, 8), "[ Save ]");
  EXPECT_EQ(ScreenText(s, 36, 12, 6), "[ No ]");
  EXPECT_EQ(ScreenText(s, 44, 12, 12), "[ Continue ]");
  EXPECT_EQ(ScreenColour(s, 26, 12), 0x70);
  EXPECT_EQ(ScreenColour(s, 36, 12), 0x4F);
}

class OverwriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pelmora-ow-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(OverwriteTest, MissingFileNeedsNoQuestion) {
  HeadlessBackend& b = StartHeadless();
  EXPECT_TRUE(ConfirmOverwrite(HostToDosPath(dir_ + "/nothing.trd")));
  EXPECT_TRUE(b.frames.empty());
}

TEST_F(OverwriteTest, LongPathIsShortenedAndCancelIsTheSafeAnswer) {
  std::string sub = dir_ + "/" + std::string(40, 'd');
  std::filesystem::create_directory(sub);
  std::string host = sub + "/" + std::string(80 - static_cast<int>(HostToDosPath(sub).size()) - 1 - 4, 'f') + ".trd";
  std::ofstream(host) << "x";
  std::string dos = HostToDosPath(host);
  ASSERT_EQ(dos.size(), 80u);
  HeadlessBackend& b = StartHeadless();
  b.Char(kWindowEsc);
  ScreenCells before = Console.cells;
  EXPECT_FALSE(ConfirmOverwrite(dos));
  EXPECT_TRUE(Console.cells == before);
  // 29 characters, "..", the last 30: a first line of 72, a box 80 wide.
  const ConsoleState& s = b.frames.back();
  EXPECT_EQ(ScreenText(s, 5, 10, 72), "The file \"" + dos.substr(0, 29) + ".." + dos.substr(50) + "\"");
  EXPECT_EQ(ScreenText(s, 28, 14, 13), "[ Overwrite ]");
  EXPECT_EQ(ScreenText(s, 42, 14, 10), "[ Cancel ]");

  // Right moves the focus to Cancel; Enter there refuses; Enter on Overwrite agrees.
  HeadlessBackend& b2 = StartHeadless();
  b2.Ext(0x4D).Char(kWindowEnter);
  EXPECT_FALSE(ConfirmOverwrite(dos));
  HeadlessBackend& b3 = StartHeadless();
  b3.Char(' ').Char(9).Char(kWindowEnter);  // Space and Tab mean nothing here
  EXPECT_TRUE(ConfirmOverwrite(dos));
  EXPECT_TRUE(b3.ScriptDone());
}

// The box is 47 wide while the first line is shorter than 40 characters,
// else that line + 8; a path of more than 61 characters shows its first 29,
// "..", and its last 30. Names relative to the current directory give the
// exact lengths.
TEST_F(OverwriteTest, WidthAndPathCut) {
  struct Case {
    size_t pathLength;
    int left, right;               // the box's columns
    int line1, line2, line3, ok;   // where the lines and "[ Overwrite ]" start
    bool cut;
  } cases[] = {
      {5, 18, 64, 33, 34, 22, 28, false},   // first line of 16: 47 wide
      {28, 18, 64, 22, 34, 22, 28, false},  // first line of 39: still 47
      {29, 17, 64, 21, 34, 22, 28, false},  // first line of 40: 48 wide
      {61, 1, 80, 5, 34, 22, 28, false},    // 61 characters are shown whole
      {62, 1, 80, 5, 34, 22, 28, true},     // 62 are cut to 61
  };
  const std::string saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  for (const Case& c : cases) {
    const std::string name = std::string(c.pathLength - 4, static_cast<char>('a' + c.pathLength % 26)) + ".trd";
    std::ofstream(name) << "x";
    HeadlessBackend& b = StartHeadless();
    b.Char(kWindowEsc);
    EXPECT_FALSE(ConfirmOverwrite(name));
    ASSERT_FALSE(b.frames.empty());
    const ConsoleState& s = b.frames.back();
    const std::string shown = c.cut ? name.substr(0, 29) + ".." + name.substr(name.size() - 30) : name;
    const std::string line1 = "The file \"" + shown + "\"";
    EXPECT_EQ(s.cells[(8 - 1) * 80 + c.left - 1].ch, 0xDA) << c.pathLength;
    EXPECT_EQ(s.cells[(8 - 1) * 80 + c.right - 1].ch, 0xBF) << c.pathLength;
    EXPECT_EQ(ScreenText(s, c.line1, 10, static_cast<int>(line1.size())), line1) << c.pathLength;
    EXPECT_EQ(ScreenText(s, c.line2, 11, 15), "already exists.") << c.pathLength;
    EXPECT_EQ(ScreenText(s, c.line3, 12, 39), "Do you wish to write over the old file?") << c.pathLength;
    EXPECT_EQ(ScreenText(s, c.ok, 14, 13), "[ Overwrite ]") << c.pathLength;
    EXPECT_EQ(ScreenText(s, c.ok + 14, 14, 10), "[ Cancel ]") << c.pathLength;
  }
  std::filesystem::current_path(saved);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"
#include "shell/state.h"
#include "ui/screen.h"

namespace {

TEST(DriveRowTest, Layouts) {
  struct Case {
    std::string drives;
    std::string row;
    int spacing;
  } cases[] = {
      {"ABCD", " A  B  C  D ", 2},
      {"ABCDEFGHIJKL", "A B C D E F G H I J K L", 1},
      {"C", "", 0},
      {"AB", " A  B ", 2},
  };
  for (const Case& c : cases) {
    int spacing = -1;
    EXPECT_EQ(DriveRowText(c.drives, spacing), c.row) << c.drives;
    EXPECT_EQ(spacing, c.spacing) << c.drives;
  }
}

TEST(DriveRowTest, BoxSitsOverItsPanel) {
  // Four drives for the right panel: the title decides the width (20 + 8).
  EXPECT_EQ(DriveBoxColumn(28, false), 47);
  EXPECT_EQ(DriveBoxColumn(28, true), 7);
  EXPECT_EQ(DriveBoxColumn(40, true), 2);
  EXPECT_EQ(DriveBoxColumn(40, false), 39);
}

TEST(DrivesTest, TheHostHasFloppiesAndTheRoot) {
  std::string saved = std::filesystem::current_path();
  StartHeadless();
  EXPECT_EQ(EnumerateDrives(), "ABC");
  EXPECT_FALSE(DriveReady(1));
  EXPECT_TRUE(DriveReady(3));
  // Drive C's current directory is the process's own, made current again.
  EXPECT_EQ(std::filesystem::current_path(), saved);
  std::filesystem::current_path(saved);
  EXPECT_TRUE(DriveReady(3));
  EXPECT_EQ(std::filesystem::current_path(), saved);  // DriveReady leaves it as it was
}

class ChooseDriveTest : public ::testing::Test {
 protected:
  std::string saved;
  TempTree tree;
  HeadlessBackend* b = nullptr;
  void SetUp() override {
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    SetUpPanel(LeftPanelState, LeftPanel, tree.Dos());
    SetUpPanel(RightPanelState, RightPanel, tree.Dos());
    ActivePanel = LeftPanel;
    int err = 0;
    ChangeDirectory(tree.Dos(), &err);
    ReadDirectoryPanel(LeftPanelState, "");
  }
  void TearDown() override { std::filesystem::current_path(saved); }
};

TEST_F(ChooseDriveTest, WindowAndHighlight) {
  b->Ext(0x4B).Char(27);  // Left from C goes to B; Esc cancels
  ChooseDrive(RightPanelState);
  const ConsoleState& first = b->frames.front();
  // " Choose right drive " is 20 long: width 28 at column 61 - 14 = 47.
  EXPECT_EQ(ScreenText(first, 51, 8, 20), " Choose right drive ");
  EXPECT_EQ(ScreenText(first, 47 + 14 - 4, 10, 9), " A  B  C ");
  EXPECT_EQ(ScreenColour(first, 57 + 6, 10) >> 4, Cyan);  // C highlighted
  const ConsoleState& moved = b->frames[1];
  EXPECT_EQ(ScreenColour(moved, 57 + 3, 10) >> 4, Cyan);
  EXPECT_EQ(ScreenColour(moved, 57 + 6, 10) >> 4, LightGrey);
  EXPECT_EQ(RightPanelState.directory, tree.Dos());
}

TEST_F(ChooseDriveTest, TypingALetterChoosesAtOnce) {
  b->Char('q').Char('c');  // no drive Q: ignored
  ChooseDrive(RightPanelState);
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(RightPanelState.directory, tree.Dos());  // drive C's current directory
  EXPECT_FALSE(RightPanelState.entries.empty());
}

TEST_F(ChooseDriveTest, AnEmptyFloppyIsNotReady) {
  b->Char('a').Char(13).Char(27);  // Retry, then Cancel (Esc)
  ChooseDrive(LeftPanelState);
  EXPECT_TRUE(b->ScriptDone());
  bool shown = false;
  for (const ConsoleState& f : b->frames) shown = shown || ScreenText(f, 33, 10, 16) == "Drive not ready.";
  EXPECT_TRUE(shown);
  EXPECT_EQ(LeftPanelState.directory, tree.Dos());
}

}  // namespace

namespace {

// The drive error dialog: "Can't read the disk in drive X:".
class DriveErrorTest : public ::testing::Test {
 protected:
  std::string saved;
  TempTree tree;
  void SetUp() override { saved = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(saved); }
};

TEST_F(DriveErrorTest, LayoutColoursAndTheCursorOnTheLetter) {
  HeadlessBackend& b = StartHeadless();
  WriteAt(1, 1, "under the dialog");
  const ScreenCells before = Console.cells;
  b.Char(13);
  EXPECT_EQ(DriveErrorDialog('A'), 'A');  // Enter keeps the letter
  ASSERT_FALSE(b.frames.empty());
  const ConsoleState& s = b.frames.front();
  // 53 x 7 at column 15, row 9, double frame, white on red, with shadow.
  EXPECT_EQ(s.cells[(9 - 1) * 80 + 14].ch, 0xC9);
  EXPECT_EQ(s.cells[(9 - 1) * 80 + 66].ch, 0xBB);
  EXPECT_EQ(s.cells[(15 - 1) * 80 + 14].ch, 0xC8);
  EXPECT_EQ(s.cells[(15 - 1) * 80 + 66].ch, 0xBC);
  EXPECT_EQ(ScreenColour(s, 15, 9), 0x4F);
  EXPECT_EQ(ScreenColour(s, 68, 10), 0x07);  // shadow
  EXPECT_EQ(ScreenText(s, 37, 9, 7), " Error ");
  EXPECT_EQ(ScreenText(s, 25, 11, 31), "Can't read the disk in drive A:");
  EXPECT_EQ(ScreenText(s, 19, 12, 45), "Press ENTER to try again, ESC to quit program");
  EXPECT_EQ(ScreenText(s, 22, 13, 40), "or type a different drive letter here A:");
  EXPECT_EQ(ScreenColour(s, 60, 13), 0x70);  // the letter, black on light grey
  EXPECT_EQ(ScreenColour(s, 59, 13), 0x4F);
  EXPECT_EQ(ScreenColour(s, 61, 13), 0x4F);
  // The cursor shows on the letter while the dialog waits (box position
  // 46, 5 of the window that is the box).
  EXPECT_TRUE(s.cursorVisible);
  EXPECT_EQ(s.winLeft, 15);
  EXPECT_EQ(s.winTop, 9);
  EXPECT_EQ(s.curX, 46);
  EXPECT_EQ(s.curY, 5);
  // Afterwards the screen is as it was, the cursor hidden.
  EXPECT_TRUE(Console.cells == before);
  EXPECT_FALSE(Console.cursorVisible);
}

TEST_F(DriveErrorTest, KeysOfTheDialog) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // >= 256: extended
    char letter;
  } cases[] = {
      {"a small letter is taken as the capital", {'d'}, 'D'},
      {"any letter, available or not", {'Q'}, 'Q'},
      {"digits, punctuation and cursor keys are ignored", {'1', '.', ' ', 256 + 0x48, 256 + 0x4B, 'c'}, 'C'},
      {"F1 opens the help and the dialog goes on", {256 + 0x3B, 27, 'b'}, 'B'},
  };
  for (const Case& c : cases) {
    HeadlessBackend& b = StartHeadless();
    for (int k : c.keys) {
      if (k >= 256)
        b.Ext(static_cast<uint8_t>(k - 256));
      else
        b.Char(static_cast<uint8_t>(k));
    }
    EXPECT_EQ(DriveErrorDialog('A'), c.letter) << c.what;
    EXPECT_TRUE(b.ScriptDone()) << c.what;
  }
  // F1: the help window came up over the dialog, and the cursor went back
  // to the letter, shown.
  HeadlessBackend& b = StartHeadless();
  b.Ext(0x3B).Char(27).Char(13);
  DriveErrorDialog('A');
  ASSERT_GE(b.frames.size(), 3u);
  EXPECT_NE(ScreenText(b.frames[1], 60, 13, 1), "A");  // covered by the help window
  const ConsoleState& back = b.frames.back();
  EXPECT_EQ(ScreenText(back, 25, 11, 31), "Can't read the disk in drive A:");
  EXPECT_TRUE(back.cursorVisible);
  EXPECT_EQ(back.winLeft, 15);
  EXPECT_EQ(back.curX, 46);
  EXPECT_EQ(back.curY, 5);
}

// A backend that tells, when the terminal is given back, what the screen's
// first row then shows.
class RestoreReporter : public HeadlessBackend {
 public:
  void Restore() override {
    if (!restored) std::fprintf(stderr, "given back over [%s]\n", ScreenText(1, 1, 12).c_str());
    HeadlessBackend::Restore();
  }
};

TEST_F(DriveErrorTest, EscQuitsWithCodeOneAfterShuttingDown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto giveUp = [] {
    StartHeadless();
    WriteAt(1, 1, "start screen");
    SaveScreen(StartScreen);
    ClearWindow();
    RestoreReporter b;
    SetConsoleBackend(&b);
    b.Char(27);
    DriveErrorDialog('A');
    std::fprintf(stderr, "went on\n");
    std::exit(0);
  };
  // Shutdown put the start screen back before the terminal was given back.
  EXPECT_EXIT(giveUp(), ::testing::ExitedWithCode(1), "^given back over \\[start screen\\]\n$");
}

TEST_F(DriveErrorTest, AnUnreadableDriveAsksAndAnotherLetterGoesOn) {
  // A: holds no disk and has no current directory: the dialog for A; Enter
  // tries A again (the dialog once more, which reads the C), C goes to drive
  // C's directory.
  std::filesystem::current_path(tree.Root());
  HeadlessBackend& b = StartHeadless();
  b.Char(13).Char('c');
  EXPECT_EQ(ValidateDirectory("A:\\GAMES"), tree.Dos());
  EXPECT_TRUE(b.ScriptDone());
  bool asked = false;
  for (const ConsoleState& f : b.frames) asked = asked || ScreenText(f, 25, 11, 31) == "Can't read the disk in drive A:";
  EXPECT_TRUE(asked);
  EXPECT_EQ(std::filesystem::current_path(), tree.Root());
}

// When the directory is gone and the drive's current directory cannot be
// entered either (a directory above it lost its search permission), the
// nearest directory above the path that can be entered is taken, after
// "Directory not found.".
TEST_F(DriveErrorTest, TheLastFallbackIsTheNearestDirectoryThatCanBeEntered) {
  tree.Dir("top/locked/inner");
  std::filesystem::current_path(tree.Host("top/locked/inner"));
  std::filesystem::permissions(tree.Host("top/locked"), std::filesystem::perms::none);
  std::string result;
  bool told = false;
  {
    AsOrdinaryUser user;
    HeadlessBackend& b = StartHeadless();
    b.Char(13);
    result = ValidateDirectory(tree.Dos("top/locked/inner/gone"));
    EXPECT_TRUE(b.ScriptDone());
    for (const ConsoleState& f : b.frames) told = told || ScreenText(f, 31, 12, 20) == "Directory not found.";
  }
  std::filesystem::permissions(tree.Host("top/locked"), std::filesystem::perms::all);
  EXPECT_EQ(result, tree.Dos("top"));
  EXPECT_TRUE(told);
  EXPECT_EQ(std::filesystem::current_path(), tree.Host("top"));
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>

#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"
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

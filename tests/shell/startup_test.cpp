/*
 * Runs the whole program from start to quit against a scripted console and a temporary directory
 * tree. Each test queues its keys first, F10 last, because RunProgram returns only after the
 * program has been left. What was on screen is then read from the recorded frames, and the final
 * panel state from the globals. The fixture changes the process's current directory and the
 * favourites file, so both are put back after each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/favourites.h"
#include "shell/mainloop.h"
#include "shell/panel_fixture.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "ui/screen.h"

namespace {

class StartupTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::string saved;
  HeadlessBackend* b = nullptr;
  void SetUp() override {
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    Loop = MainLoopState{};
    FavouritesFileOverride = tree.Host("Pelmora.dir");
    tree.Dir("work/GAMES");
    tree.Image("work/game.trd");
    tree.File("work/game.scl", 10);
    std::filesystem::current_path(tree.Host("work"));
    WriteAt(1, 1, "Pelmora banner");
    MoveCursor(1, 2);
  }
  // Runs before the members are destroyed, so the current directory is already outside the tree
  // when tree goes away.
  void TearDown() override {
    FavouritesFileOverride.clear();
    std::filesystem::current_path(saved);
  }
};

TEST_F(StartupTest, NoArgumentsListsTheStartDirectoryAndQuittingPutsEverythingBack) {
  // The banner written in SetUp gives this snapshot some content, so a screen merely cleared on
  // quitting would not pass.
  ScreenCells before = Console.cells;
  b->Char(9).Ext(0x44);  // Tab, then F10
  EXPECT_EQ(RunProgram({}), 0);
  // Both panels were filled with the cursor on their first entry.
  const ConsoleState& shown = b->frames.front();
  EXPECT_EQ(ScreenText(shown, 2, 3, 12), "..          ");
  EXPECT_EQ(ScreenText(shown, 2, 4, 12), "GAMES       ");
  EXPECT_EQ(ScreenText(shown, 2, 5, 12), "game     scl");
  EXPECT_EQ(ScreenText(shown, 1, 25, 5), "1Help");
  EXPECT_EQ(StartDirectory, tree.Dos("work"));
  EXPECT_EQ(LeftPanelState.directory, tree.Dos("work"));
  // The right panel lists the program's own directory: that of the test
  // program, the build directory, with its subdirectory CMakeFiles.
  const std::string programDirectory = HostToDosPath(std::filesystem::canonical(PELMORA_BUILD_DIR));
  EXPECT_EQ(ProgramDirectory, programDirectory);
  EXPECT_EQ(RightPanelState.directory, programDirectory);
  EXPECT_EQ(RightPanelState.cursor, 1);
  EXPECT_EQ(ScreenText(shown, 42, 3, 12), "..          ");
  // The build directory's other contents are not fixed, so the row is searched for among the 19
  // listed ones. The ten-letter name is cut to eight columns, ending in "~".
  bool listed = false;
  for (int row = 3; row <= 21; ++row) listed = listed || ScreenText(shown, 42, row, 22) == "CMakeFi~    \xB3\x10SUB-DIR\x11";
  EXPECT_TRUE(listed);
  // Quitting: the screen as it was, the cursor back and shown, the start
  // directory current.
  EXPECT_TRUE(Console.cells == before);
  EXPECT_EQ(Console.curX, 1);
  EXPECT_EQ(Console.curY, 2);
  EXPECT_TRUE(Console.cursorVisible);
  EXPECT_EQ(std::filesystem::current_path(), tree.Host("work"));
  // Entries are emptied on quitting, which is why the listings above are checked in a frame.
  EXPECT_TRUE(LeftPanelState.entries.empty());
}

TEST_F(StartupTest, CommandLineImagesTakeTheTrdExtension) {
  b->Ext(0x44);
  RunProgram({"game.scl"});
  EXPECT_TRUE(LeftPanelState.imageMode);
  EXPECT_EQ(LeftPanelState.imageHostName, "game.trd");
  EXPECT_EQ(LeftPanelState.directory, tree.Dos("work"));
  // The title is centred: 14 characters in 36 columns leave 22, so 11 stand before it.
  EXPECT_EQ(ScreenText(b->frames.front(), 3, 1, 36).find(" TRD:game.trd "), 11u);
}

// An ignored first argument still uses up the left panel, so the second image goes to the right
// one. Its name is found although the letter case differs.
TEST_F(StartupTest, AMissingImageIsIgnoredAndARelativeDirectoryIsResolved) {
  tree.Image("work/GAMES/elite.trd");
  b->Ext(0x44);
  RunProgram({"nothing", "GAMES/ELITE"});
  EXPECT_FALSE(LeftPanelState.imageMode);
  EXPECT_EQ(LeftPanelState.directory, tree.Dos("work"));
  EXPECT_TRUE(RightPanelState.imageMode);
  EXPECT_EQ(RightPanelState.directory, tree.Dos("work/GAMES"));
  EXPECT_EQ(RightPanelState.imageHostName, "elite.trd");
}

TEST_F(StartupTest, AnImageThatCannotBeShownLeavesItsPanelOnTheDirectory) {
  tree.File("work/bad.trd", 100);
  b->Char(13).Ext(0x44);  // the message, then F10
  RunProgram({"bad"});
  EXPECT_FALSE(LeftPanelState.imageMode);
  bool told = false;
  // The message is gone by the time the program ends, so every recorded frame is searched, not
  // just the last.
  for (const ConsoleState& f : b->frames)
    for (int r = 1; r <= 25; ++r) told = told || ScreenText(f, 1, r, 80).find("Wrong format of the TRD file.") != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_TRUE(b->ScriptDone());
}

// Opening a pipe for reading normally waits until something opens it for writing, so a plain open
// would hang here. The pipe must be reported as a wrong format, not as a read-only file.
TEST_F(StartupTest, APipeNamedAsAnImageIsNoImage) {
  ASSERT_EQ(mkfifo(tree.Host("work/pipe.trd").c_str(), 0600), 0);
  b->Char(13).Ext(0x44);
  RunProgram({"pipe"});
  EXPECT_FALSE(LeftPanelState.imageMode);
  std::string shown;
  for (const ConsoleState& f : b->frames)
    for (int r = 1; r <= 25; ++r) shown += ScreenText(f, 1, r, 80);
  EXPECT_NE(shown.find("Wrong format of the TRD file."), std::string::npos);
  EXPECT_EQ(shown.find("read only"), std::string::npos);
  EXPECT_TRUE(b->ScriptDone());
}

TEST_F(StartupTest, TheKeyBarDescribesAPanelThatFellBackToItsDirectory) {
  tree.File("work/bad.trd", 0);
  b->Char(13).Ext(0x44);  // the message, then F10
  RunProgram({"bad"});
  ASSERT_FALSE(LeftPanelState.imageMode);
  // Directory labels, as the panels are: ChDir in slot 2, no View in slot 3.
  const ConsoleState& shown = b->frames.back();
  // Key labels are 8 columns apart, so slot n starts at 1 + 8 * (n - 1): 9, 17 and 33 here.
  EXPECT_EQ(ScreenText(shown, 9, 25, 7), "2ChDir ");
  EXPECT_EQ(ScreenText(shown, 17, 25, 7), "3      ");
  EXPECT_EQ(ScreenText(shown, 33, 25, 7), "5Copy  ");
}

}  // namespace

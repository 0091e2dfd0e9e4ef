#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "panels/dirlist.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/favourites.h"
#include "shell/mainloop.h"
#include "shell/panel_fixture.h"
#include "ui/screen.h"

namespace {

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string text = ss.str();
  std::vector<std::string> lines;
  size_t pos = 0, end;
  while ((end = text.find("\r\n", pos)) != std::string::npos) {
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  if (pos < text.size()) lines.push_back(text.substr(pos) + "<no CR LF>");
  return lines;
}

class FavouritesTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::string saved;
  HeadlessBackend* b = nullptr;
  Panel& p = LeftPanelState;
  void SetUp() override {
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    Loop = MainLoopState{};
    FavouritesFileOverride = tree.Host("Pelmora.dir");
    InitFavourites();
    tree.Dir("zx/games");
    SetUpPanel(LeftPanelState, LeftPanel, tree.Dos("zx"));
    SetUpPanel(RightPanelState, RightPanel, tree.Dos());
    ActivePanel = LeftPanel;
    int err = 0;
    ChangeDirectory(p.directory, &err);
    ReadDirectoryPanel(p, "");
  }
  void TearDown() override {
    FavouritesFileOverride.clear();
    std::filesystem::current_path(saved);
  }
};

TEST_F(FavouritesTest, MissingFileIsCreatedWithPlaceholders) {
  std::string problem;
  ASSERT_TRUE(LoadFavourites(problem));
  auto lines = FileLines(tree.Host("Pelmora.dir"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "You may type here your favorite directory for shortcut '0'");
  EXPECT_EQ(lines[9], "You may type here your favorite directory for shortcut '9'");
}

TEST_F(FavouritesTest, ShortFileFillsOnlyTheFirstSlotsAndEitherLineEndWorks) {
  std::ofstream(tree.Host("Pelmora.dir"), std::ios::binary) << "C:\\a\r\nC:\\b\nC:\\c";
  std::string problem;
  ASSERT_TRUE(LoadFavourites(problem));
  EXPECT_EQ(FavouriteSlots[0], "C:\\a");
  EXPECT_EQ(FavouriteSlots[1], "C:\\b");
  EXPECT_EQ(FavouriteSlots[2], "C:\\c");
  EXPECT_EQ(FavouriteSlots[3], FavouritePlaceholder('3'));
}

TEST_F(FavouritesTest, AnUnreadableFileKeepsThePlaceholders) {
  FavouritesFileOverride = tree.Host("Pelmora.dir");
  std::filesystem::create_directory(tree.Host("Pelmora.dir"));  // a directory cannot be read as the file
  std::string problem;
  EXPECT_FALSE(LoadFavourites(problem));
  EXPECT_FALSE(problem.empty());
  EXPECT_EQ(FavouriteSlots[1], FavouritePlaceholder('1'));
}

TEST_F(FavouritesTest, DigitGoesThereAndAPlaceholderDoesNothing) {
  FavouriteSlots[4] = tree.Dos("zx/games");
  GoFavourite('4');
  EXPECT_EQ(p.directory, tree.Dos("zx/games"));
  EXPECT_EQ(FavouriteCursor, '4');
  GoFavourite('7');
  EXPECT_EQ(FavouriteCursor, '7');
  EXPECT_EQ(p.directory, tree.Dos("zx/games"));
  EXPECT_TRUE(b->frames.empty() || b->ScriptDone());
}

TEST_F(FavouritesTest, StoreAsksAndWritesTheLine) {
  b->Char(13);  // Yes
  StoreFavourite('5');
  auto lines = FileLines(tree.Host("Pelmora.dir"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[5], tree.Dos("zx"));
  EXPECT_EQ(ScreenText(b->frames.front(), 24, 10, 33), "Do you wish to assign the key '5'");
  // In an image panel nothing happens.
  p.imageMode = true;
  StoreFavourite('6');
  EXPECT_EQ(FavouriteSlots[6], FavouritePlaceholder('6'));
  EXPECT_TRUE(b->ScriptDone());
}

TEST_F(FavouritesTest, WindowWrapsAndEnterOnAnEmptySlotKeepsItOpen) {
  FavouriteSlots[0] = tree.Dos("zx/games");
  FavouriteCursor = '1';
  // Up from the top row (slot 1) goes to the bottom row (slot 0); Down
  // wraps back; Enter on slot 1 (empty) keeps the window; Up, Enter goes.
  b->Ext(0x48).Ext(0x50).Char(13).Ext(0x48).Char(13);
  FavouritesDialog();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(p.directory, tree.Dos("zx/games"));
  EXPECT_EQ(FavouriteCursor, '0');
  const ConsoleState& first = b->frames.front();
  EXPECT_EQ(ScreenText(first, 12, 5, 15), "1 [ Emty slot ]");
  EXPECT_EQ(ScreenColour(first, 14, 5) >> 4, Cyan);
  EXPECT_EQ(ScreenText(first, 28, 3, 22), " Favorite directories ");
  EXPECT_EQ(ScreenText(first, 18, 17, 35), "Enter or num key - change directory");
}

TEST_F(FavouritesTest, LongPathsAreShortenedAndDelClearsTheSlot) {
  std::string longPath = "C:\\" + std::string(57, 'p');
  ASSERT_EQ(longPath.size(), 60u);
  FavouriteSlots[3] = longPath;
  FavouriteCursor = '3';
  b->Ext(0x53).Char(27);  // Del on slot 3, then Esc
  FavouritesDialog();
  const ConsoleState& first = b->frames.front();
  EXPECT_EQ(ScreenText(first, 14, 7, 54), longPath.substr(0, 26) + ".." + longPath.substr(34));
  auto lines = FileLines(tree.Host("Pelmora.dir"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3], FavouritePlaceholder('3'));
}

TEST_F(FavouritesTest, InsertStoresThePanelDirectory) {
  FavouriteCursor = '9';
  b->Ext(0x52).Char(27);
  FavouritesDialog();
  EXPECT_EQ(FavouriteSlots[9], tree.Dos("zx"));
  EXPECT_EQ(FileLines(tree.Host("Pelmora.dir"))[9], tree.Dos("zx"));
}

}  // namespace

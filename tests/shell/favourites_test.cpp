#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "panels/dirlist.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfile.h"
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
  // The placeholder slot: the cursor moves to it, and nothing else happens,
  // no message either: the screen stays and the waiting key is not read.
  b->Char('x');
  ScreenCells before = Console.cells;
  GoFavourite('7');
  EXPECT_EQ(FavouriteCursor, '7');
  EXPECT_EQ(p.directory, tree.Dos("zx/games"));
  EXPECT_TRUE(Console.cells == before);
  EXPECT_EQ(b->ScriptLeft(), 1u);
}

TEST_F(FavouritesTest, OnlyTheTenDigitsNameASlot) {
  b->Char(13);  // would answer a question, if one were asked
  ScreenCells before = Console.cells;
  const auto slots = FavouriteSlots;
  for (char notADigit : {'/', ':', 'a', '\0', static_cast<char>(0xB0)}) {
    GoFavourite(notADigit);
    StoreFavourite(notADigit);
  }
  EXPECT_EQ(FavouriteCursor, '1');
  EXPECT_EQ(FavouriteSlots, slots);
  EXPECT_TRUE(Console.cells == before);
  EXPECT_EQ(b->ScriptLeft(), 1u);
  EXPECT_FALSE(std::filesystem::exists(tree.Host("Pelmora.dir")));
}

TEST_F(FavouritesTest, OnlyTenLinesAreReadEachCutTo255Characters) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "C:\\line" + std::to_string(i) + (i == 2 ? std::string(300, 'x') : "") + "\r\n";
  std::ofstream(tree.Host("Pelmora.dir"), std::ios::binary) << text;
  std::string problem;
  ASSERT_TRUE(LoadFavourites(problem));
  EXPECT_EQ(FavouriteSlots[0], "C:\\line0");
  EXPECT_EQ(FavouriteSlots[2], ("C:\\line2" + std::string(300, 'x')).substr(0, 255));
  EXPECT_EQ(FavouriteSlots[9], "C:\\line9");
  // Storing writes ten lines back; the eleventh and twelfth are gone.
  b->Char(13);
  StoreFavourite('1');
  auto lines = FileLines(tree.Host("Pelmora.dir"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], tree.Dos("zx"));
  EXPECT_EQ(lines[2].size(), 255u);
  EXPECT_EQ(lines[9], "C:\\line9");
}

TEST_F(FavouritesTest, AFileThatCannotBeMadeWhenStoringIsReported) {
  std::filesystem::create_directory(tree.Host("Pelmora.dir"));
  b->Char(13).Char(13);  // Yes, then OK on the message
  StoreFavourite('5');
  EXPECT_TRUE(b->ScriptDone());
  const std::string message = "Can't write the file \"" + tree.Host("Pelmora.dir") + "\".";
  bool told = false;
  for (const ConsoleState& f : b->frames)
    for (int r = 1; r <= 25; ++r) told = told || ScreenText(f, 1, r, 80).find(message) != std::string::npos;
  EXPECT_TRUE(told) << message;
  EXPECT_EQ(FavouriteSlots[5], tree.Dos("zx"));  // kept for this run
}

// A backend that says on standard output when the terminal is given back.
class FavouritesRestoreReporter : public HeadlessBackend {
 public:
  void Restore() override {
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, "restored\n", 9);
    HeadlessBackend::Restore();
  }
};

// A read, write or flush failing on the open file: the terminal is given
// back, "Runtime error N" follows, and N is the exit code; the file is as it
// was. The death test's child sends its standard output (flushed first) to
// the standard error stream that the test reads.
TEST_F(FavouritesTest, AReadWriteOrFlushFailingOnTheOpenFileIsARuntimeError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string old = "C:\\a\r\nC:\\b\r\n";
  struct Case {
    const char* what;
    unsigned kind;
    int error;
    const char* output;
  } cases[] = {
      {"storing, the write fails", HostOpWrite, ErrWriteFault, "^restored\nRuntime error 29\n$"},
      {"storing, the disk is full", HostOpWrite, ErrDiskFull, "^restored\nRuntime error 101\n$"},
      {"storing, the flush fails", HostOpFlush, ErrWriteFault, "^restored\nRuntime error 29\n$"},
      {"loading, the read fails", HostOpRead, ErrReadFault, "^restored\nRuntime error 30\n$"},
  };
  for (const Case& c : cases) {
    std::ofstream(tree.Host("Pelmora.dir"), std::ios::binary) << old;
    auto run = [&c] {
      std::fflush(stdout);
      dup2(STDERR_FILENO, STDOUT_FILENO);
      FavouritesRestoreReporter reporter;
      SetConsoleBackend(&reporter);
      reporter.Char(13);  // Yes
      ScopedHostFault fault(c.kind, 1, c.error);
      std::string problem;
      if (c.kind == HostOpRead)
        LoadFavourites(problem);
      else
        StoreFavourite('5');
      std::fprintf(stderr, "went on\n");
      std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.error), c.output) << c.what;
    auto lines = FileLines(tree.Host("Pelmora.dir"));
    EXPECT_EQ(lines, (std::vector<std::string>{"C:\\a", "C:\\b"})) << c.what;
    EXPECT_FALSE(std::filesystem::exists(tree.Host("Pelmora.dir.new"))) << c.what;
  }
}

// The new file takes the old one's place by a rename; when that fails the
// user is told, and the old file and no work file are left.
TEST_F(FavouritesTest, AFileThatCannotBeReplacedIsReportedAndKept) {
  std::ofstream(tree.Host("Pelmora.dir"), std::ios::binary) << "C:\\a\r\n";
  b->Char(13).Char(13);  // Yes, then OK on the message
  {
    ScopedHostFault fault(HostOpRename, 1, ErrAccessDenied);
    StoreFavourite('5');
  }
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(FileLines(tree.Host("Pelmora.dir")), (std::vector<std::string>{"C:\\a"}));
  EXPECT_FALSE(std::filesystem::exists(tree.Host("Pelmora.dir.new")));
  bool told = false;
  for (const ConsoleState& f : b->frames)
    for (int r = 1; r <= 25; ++r) told = told || ScreenText(f, 1, r, 80).find("Can't write the file") != std::string::npos;
  EXPECT_TRUE(told);
}

// Killed at any moment while it stores, the program leaves the favourites
// file whole: the ten lines before or the ten lines after.
TEST_F(FavouritesTest, AKillWhileStoringLeavesTheOldFileOrTheNew) {
  std::string problem;
  for (int i = 0; i < 10; ++i) FavouriteSlots[static_cast<size_t>(i)] = "C:\\before" + std::to_string(i);
  ASSERT_TRUE(WriteFavourites(problem));
  const auto before = FileLines(tree.Host("Pelmora.dir"));
  std::vector<std::string> after;
  for (int i = 0; i < 10; ++i) after.push_back("C:\\after" + std::to_string(i) + std::string(200, 'x'));
  for (int round = 0; round < 60; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Stores the one and the other for ever.
      for (unsigned n = 0;; ++n) {
        for (int i = 0; i < 10; ++i)
          FavouriteSlots[static_cast<size_t>(i)] = n % 2 ? after[static_cast<size_t>(i)] : "C:\\before" + std::to_string(i);
        std::string ignored;
        WriteFavourites(ignored);
      }
    }
    usleep(static_cast<useconds_t>(200 + (round * 7919) % 3000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const auto lines = FileLines(tree.Host("Pelmora.dir"));
    if (lines != before) {
      EXPECT_EQ(lines, after) << "round " << round;
    }
  }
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

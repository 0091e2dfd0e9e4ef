#include "panels/dirlist.h"
#include "panels/render.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"
#include "platform/process.h"
#include "ui/screen.h"

namespace {

TEST(PadName, PaddedAndDottedForms) {
  struct Case {
    const char* dotted;
    const char* padded;
    const char* back;
  };
  const Case cases[] = {
      {"A.B", "A        B  ", "A.B"},
      {"GAME.TRD", "GAME     TRD", "GAME.TRD"},
      {"TOOLS", "TOOLS       ", "TOOLS."},  // the host takes TOOLS. as TOOLS
      {"..", "..          ", ".."},
      {".config", ".config     ", ".config"},
      {"x.$", "x        $  ", "x.$"},
      {"elite c~.trd", "elite c~ trd", "elite c~.trd"},  // a space of the name's own stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadName(c.dotted), c.padded) << c.dotted;
    EXPECT_EQ(UnpadName(c.padded), c.back) << c.dotted;
  }
}

TEST(CaseConversion, OnlyAsciiLettersChange) {
  EXPECT_EQ(LowerCaseAscii("GAME\xC4Z.$B1"), "game\xC4z.$b1");
  EXPECT_EQ(UpperCaseAscii("game\xE4z.$b1"), "GAME\xE4Z.$B1");
}

TEST(Backslash, AddAndRemove) {
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("C:\\GAMES"), "C:\\GAMES\\");
  EXPECT_EQ(AddBackslash("C:\\"), "C:\\");
  EXPECT_EQ(RemoveBackslash("C:\\"), "C:\\");
  EXPECT_EQ(RemoveBackslash("C:\\GAMES\\"), "C:\\GAMES");
  EXPECT_EQ(RemoveBackslash("\\"), "\\");
  EXPECT_EQ(RemoveBackslash("C:\\GAMES"), "C:\\GAMES");
}

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* cwd = getcwd(nullptr, 0);
    saved_ = cwd;
    free(cwd);
    char tmpl[] = "/tmp/pelmora-dl-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::filesystem::canonical(tmpl).string();
    dos_ = HostToDosPath(dir_);
    StartHeadless();
    panel_ = Panel{};
    panel_.column = LeftPanel;
    panel_.directory = dos_;
  }
  void TearDown() override {
    TempFile.Close();
    ASSERT_EQ(chdir(saved_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  void Touch(const std::string& relative, const std::string& content = "") {
    std::ofstream(dir_ + "/" + relative) << content;
  }
  void MakeDir(const std::string& relative) { std::filesystem::create_directories(dir_ + "/" + relative); }
  // Both panels blank on the directory, whose names last changed an hour
  // ago (long enough to count as settled), and it the current directory;
  // gives that time.
  std::filesystem::file_time_type BothPanelsOnTheSettledDirectory() {
    for (Panel* p : {&LeftPanelState, &RightPanelState}) {
      *p = Panel{};
      p->column = p == &LeftPanelState ? LeftPanel : RightPanel;
      p->directory = dos_;
    }
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(dir_, hourAgo);
    EXPECT_EQ(chdir(dir_.c_str()), 0);
    return hourAgo;
  }
  void List(const std::string& cursorName = "") {
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ReadDirectoryPanel(panel_, cursorName);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const PanelEntry& e : panel_.entries) names.push_back(e.name);
    return names;
  }
  std::string saved_, dir_, dos_;
  Panel panel_;
};

TEST_F(DirListTest, DirectoriesFirstThenFilesByBaseNameAndExtension) {
  MakeDir("sub");
  MakeDir("Zed");
  MakeDir(".hidden");
  for (const char* f : {"b.trd", "a.scl", "a.trd", "x.$", "x.$c", "x.$cc", "readme.txt", ".hid.trd", "GAME.TRD"})
    Touch(f);
  ASSERT_EQ(mkfifo((dir_ + "/pipe.trd").c_str(), 0644), 0);
  List();
  // Directories keep the host's case; files are lower case.
  std::vector<std::string> expected = {
      "..          ", ".hidden     ", "Zed         ", "sub         ", "a        scl", "a        trd",
      "b        trd", "game     trd", "x        $  ", "x        $c ",
  };
  EXPECT_EQ(Names(), expected);
  EXPECT_EQ(panel_.entries[0].attributes & AttrDirectory, AttrDirectory);
  EXPECT_EQ(panel_.entries[7].hostName, "GAME.TRD");
  EXPECT_EQ(panel_.entries[7].attributes, AttrArchive);
}

TEST_F(DirListTest, ShortenedNamesKeepTheirHostNamesAndAStableOrder) {
  Touch("Elite Collection.trd", "1");
  Touch("Elite Classics.trd", "22");
  Touch("elite.trd", "333");
  List();
  ASSERT_EQ(panel_.entries.size(), 4u);
  EXPECT_EQ(panel_.entries[1].name, "elite    trd");
  EXPECT_FALSE(panel_.entries[1].shortened);
  for (int i : {2, 3}) {
    EXPECT_EQ(panel_.entries[i].name, "elite c~ trd");
    EXPECT_TRUE(panel_.entries[i].shortened);
  }
  EXPECT_EQ(panel_.entries[2].hostName, "Elite Classics.trd");
  EXPECT_EQ(GetEntry(panel_, 3).size, 2);
  EXPECT_EQ(panel_.entries[3].hostName, "Elite Collection.trd");
  // The real name tells the two apart where the shown one cannot.
  List("Elite Classics.trd");
  EXPECT_EQ(panel_.cursor, 3);
  List("Elite Collection.trd");
  EXPECT_EQ(panel_.cursor, 4);
}

// Both panels on one directory, read while one key is handled (start-up,
// both panels re-read after a command), show one reading of it; a name
// added, removed or renamed, or the next key, brings a fresh one.
TEST_F(DirListTest, BothPanelsOnOneDirectoryShareOneReadingWithinAKey) {
  Touch("a.trd", "1");
  Touch("b.trd", "22");
  Panel savedLeft = LeftPanelState, savedRight = RightPanelState;
  // The size of a.trd as the panel has it (read when first asked for).
  auto sizeOfA = [](Panel& p) { return GetEntry(p, 2).size; };
  const auto hourAgo = BothPanelsOnTheSettledDirectory();
  ReadDirectoryPanel(LeftPanelState, "");
  ASSERT_EQ(LeftPanelState.entries.size(), 3u);
  SelectEntry(LeftPanelState, LeftPanelState.entries[1]);
  std::filesystem::resize_file(dir_ + "/a.trd", 5);  // no name changes
  ReadDirectoryPanel(RightPanelState, "");
  EXPECT_EQ(sizeOfA(RightPanelState), 1) << "the left panel's reading";
  EXPECT_FALSE(RightPanelState.entries[1].selected);
  EXPECT_EQ(RightPanelState.selectedCount, 0);

  Touch("c.trd", "333");
  ReadDirectoryPanel(LeftPanelState, "");
  ASSERT_EQ(LeftPanelState.entries.size(), 4u);
  EXPECT_EQ(sizeOfA(LeftPanelState), 5);
  std::filesystem::remove(dir_ + "/c.trd");
  ReadDirectoryPanel(RightPanelState, "");
  EXPECT_EQ(RightPanelState.entries.size(), 3u) << "a removed name means reading again";

  std::filesystem::resize_file(dir_ + "/a.trd", 7);
  std::filesystem::last_write_time(dir_, hourAgo);
  ReadDirectoryPanel(RightPanelState, "");  // settled again
  EXPECT_EQ(sizeOfA(RightPanelState), 7);
  std::filesystem::resize_file(dir_ + "/a.trd", 8);
  ReadDirectoryPanel(LeftPanelState, "");
  EXPECT_EQ(sizeOfA(LeftPanelState), 7) << "the right panel's reading";
  std::filesystem::resize_file(dir_ + "/a.trd", 9);
  HeadlessBackend& b = StartHeadless();
  b.Char('x');
  ReadKeyCode();  // the next key
  ReadDirectoryPanel(RightPanelState, "");
  EXPECT_EQ(sizeOfA(RightPanelState), 9);
  LeftPanelState = savedLeft;
  RightPanelState = savedRight;
}

// The other panel's reading of the same directory holds each name once:
// its entries point at the very names of the first panel's.
TEST_F(DirListTest, BothPanelsOnOneDirectoryHoldEachNameOnce) {
  for (const char* f : {"a.trd", "b.scl", "Elite Collection.trd", "\xD0\xB6uk.trd"}) Touch(f);
  MakeDir("sub");
  Panel savedLeft = LeftPanelState, savedRight = RightPanelState;
  BothPanelsOnTheSettledDirectory();
  ReadDirectoryPanel(LeftPanelState, "");
  ReadDirectoryPanel(RightPanelState, "");
  ASSERT_EQ(LeftPanelState.entries.size(), 6u);
  ASSERT_EQ(RightPanelState.entries.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const SharedName& left = LeftPanelState.entries[i].hostName;
    const SharedName& right = RightPanelState.entries[i].hostName;
    EXPECT_EQ(left.view().data(), right.view().data()) << left;
    EXPECT_EQ(left.overlay().data(), right.overlay().data()) << left;
  }
  // The overlay travels with the name: a letter code page 437 lacks.
  EXPECT_EQ(LeftPanelState.entries[5].hostName, "\xD0\xB6uk.trd");
  ASSERT_FALSE(LeftPanelState.entries[5].hostName.overlay().empty());
  EXPECT_EQ(LeftPanelState.entries[5].hostName.overlay()[0], u'\u0436');

  // One panel reading again leaves the other's names whole, and takes the
  // names both listings have from it.
  Touch("c.trd");
  std::filesystem::remove(dir_ + "/b.scl");
  ReadDirectoryPanel(LeftPanelState, "");
  ASSERT_EQ(LeftPanelState.entries.size(), 6u);
  std::vector<std::string> right;
  for (const PanelEntry& e : RightPanelState.entries) right.push_back(e.hostName);
  const std::vector<std::string> expected = {"..", "sub", "a.trd", "b.scl", "Elite Collection.trd", "\xD0\xB6uk.trd"};
  EXPECT_EQ(right, expected);
  // Left: "..", sub, a.trd, c.trd, Elite Collection.trd, the Cyrillic one.
  const std::pair<size_t, size_t> same[] = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {5, 5}};
  for (auto [l, r] : same)
    EXPECT_EQ(LeftPanelState.entries[l].hostName.view().data(), RightPanelState.entries[r].hostName.view().data())
        << RightPanelState.entries[r].hostName;
  EXPECT_EQ(LeftPanelState.entries[3].hostName, "c.trd");
  LeftPanelState = savedLeft;
  RightPanelState = savedRight;
}

// Reading again (Ctrl+R) after files came and went lists what the
// directory holds now, also when it shrank or grew far from the last size.
TEST_F(DirListTest, ReadingAgainAfterAddsAndRemovesListsTheDirectoryAsItIsNow) {
  for (int i = 0; i < 300; ++i) Touch("f" + std::to_string(1000 + i) + ".trd", std::string(static_cast<size_t>(i), 'x'));
  List();
  ASSERT_EQ(panel_.entries.size(), 301u);
  for (int i = 0; i < 300; ++i)
    if (i % 3 != 0) std::filesystem::remove(dir_ + "/f" + std::to_string(1000 + i) + ".trd");
  Touch("added.scl", "12345");
  MakeDir("New");
  std::filesystem::resize_file(dir_ + "/f1003.trd", 77);
  List("f1003.trd");
  std::vector<std::string> expected = {"..", "New", "added.scl"};
  for (int i = 0; i < 300; i += 3) expected.push_back("f" + std::to_string(1000 + i) + ".trd");
  std::vector<std::string> got;
  for (const PanelEntry& e : panel_.entries) got.push_back(e.hostName);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(GetEntry(panel_, 3).size, 5);
  EXPECT_EQ(panel_.cursor, 5);
  EXPECT_EQ(GetEntry(panel_, panel_.cursor).size, 77);

  for (int i = 0; i < 2000; ++i) Touch("g" + std::to_string(10000 + i) + ".trd");
  List();
  EXPECT_EQ(panel_.entries.size(), expected.size() + 2000);
  EXPECT_EQ(panel_.entries.back().hostName, "g11999.trd");
}

// A file removed or changed after the directory was read and before it is
// examined: a file the directory told the kind of is listed and examined
// when first needed, and shows what it is then: its new size, or an unknown
// size ("?", and a selection total of "?") when it is gone or became a
// directory. A link is examined while listing: one left dangling is not
// listed. Reading again lists the directory as it is.
TEST_F(DirListTest, AFileChangedBetweenTheListingAndItsExaminationShowsWhatItIsThen) {
  for (const char* f : {"a.trd", "b.trd", "c.trd", "d.trd", "target"}) Touch(f, "1");
  std::filesystem::create_symlink("target", dir_ + "/link.trd");
  static std::string directory;
  directory = dir_;
  SetBeforeExamineHook([](std::string_view name) {
    if (name == "b.trd") std::filesystem::remove(directory + "/b.trd");
    if (name == "c.trd") std::filesystem::resize_file(directory + "/c.trd", 4096);
    if (name == "d.trd") {
      std::filesystem::remove(directory + "/d.trd");
      std::filesystem::create_directory(directory + "/d.trd");
    }
    if (name == "link.trd") std::filesystem::remove(directory + "/target");
  });
  List();
  std::vector<std::string> got;
  for (const PanelEntry& e : panel_.entries) got.push_back(e.hostName);
  const bool typed = panel_.entries.size() == 5;  // the file system tells the kinds of names
  if (typed) {
    EXPECT_EQ(got, (std::vector<std::string>{"..", "a.trd", "b.trd", "c.trd", "d.trd"}));
    const int64_t sizes[] = {1, -1, 4096, -1};
    for (int n = 2; n <= 5; ++n) EXPECT_EQ(GetEntry(panel_, n).size, sizes[n - 2]) << got[static_cast<size_t>(n - 1)];
    SetBeforeExamineHook(nullptr);
    SelectEntry(panel_, GetEntry(panel_, 2));
    EXPECT_EQ(panel_.selectedTotal, 1);
    SelectEntry(panel_, GetEntry(panel_, 3));
    EXPECT_EQ(panel_.selectedTotal, -1);
  } else {
    // Every name examined while listing.
    EXPECT_EQ(got, (std::vector<std::string>{"..", "a.trd", "c.trd"}));
    SetBeforeExamineHook(nullptr);
  }
  List();
  got.clear();
  for (const PanelEntry& e : panel_.entries) got.push_back(e.hostName);
  EXPECT_EQ(got, (std::vector<std::string>{"..", "d.trd", "a.trd", "c.trd"}));
  EXPECT_EQ(GetEntry(panel_, 4).size, 4096);
}

TEST_F(DirListTest, CursorPlacement) {
  for (int i = 1; i <= 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.trd", i);
    Touch(name);
  }
  MakeDir("Long Directory Name");
  // Entries: "..", the directory, then f001 .. f300 (f023 is entry 25).
  struct Case {
    const char* cursorName;
    int cursor;
    int top;
  };
  const Case cases[] = {
      {"", 1, 1},
      {"f023     trd", 25, 8},
      {"F023     TRD", 25, 8},  // case does not matter
      {"f017     trd", 19, 2},  // row 19 is past the first page
      {"f016     trd", 18, 1},
      {"f300     trd", 302, 285},  // every entry is reachable
      {"nothing    ", 1, 1},
      {"Long Directo", 2, 1},  // the padded host name, as a parent's last component gives it
      {"long di~    ", 2, 1},
  };
  for (const Case& c : cases) {
    List(c.cursorName);
    EXPECT_EQ(panel_.cursor, c.cursor) << c.cursorName;
    EXPECT_EQ(panel_.top, c.top) << c.cursorName;
  }
  EXPECT_EQ(panel_.entries.size(), 302u);
}

TEST_F(DirListTest, LeavingImageModeResetsThePanelAndReadsTheDirectoryBack) {
  MakeDir("Games");
  Touch("Games/a.trd");
  panel_.imageMode = true;
  panel_.directory = "C:\\SOMEWHERE";
  panel_.selectedCount = 3;
  panel_.selectedTotal = 999;
  panel_.entries.push_back(PseudoParentEntry());
  ASSERT_EQ(chdir((dir_ + "/Games").c_str()), 0);
  ReadDirectoryPanel(panel_, "");
  EXPECT_FALSE(panel_.imageMode);
  EXPECT_EQ(panel_.directory, dos_ + "\\Games");
  EXPECT_EQ(panel_.selectedCount, 0);
  EXPECT_EQ(panel_.selectedTotal, 0);
  ASSERT_EQ(panel_.entries.size(), 2u);
  EXPECT_EQ(panel_.entries[1].name, "a        trd");
  // The frame was redrawn with the directory headers.
  EXPECT_EQ(ScreenText(6, 2, 4), "Name");
  EXPECT_EQ(ScreenText(18, 2, 4), "Size");
}

TEST_F(DirListTest, TheRootHasNoParentEntry) {
  MakeDir("GAMES");
  Touch("a.trd");
  ScopedHostRoot root(dir_);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  panel_.directory = "C:\\";
  ReadDirectoryPanel(panel_, "");
  EXPECT_EQ(panel_.directory, "C:\\");
  ASSERT_EQ(panel_.entries.size(), 2u);
  EXPECT_EQ(panel_.entries[0].name, "GAMES       ");
  EXPECT_EQ(panel_.entries[1].name, "a        trd");
}

TEST_F(DirListTest, HugeFilesKeepTheirTrueSize) {
  Touch("big.trd");
  ASSERT_EQ(truncate((dir_ + "/big.trd").c_str(), 3LL << 30), 0);  // sparse
  List();
  ASSERT_EQ(panel_.entries.size(), 2u);
  EXPECT_EQ(GetEntry(panel_, 2).size, 3LL << 30);
}

// A directory that can be entered but not listed (execute permission only)
// still offers "..", and the user is told. Run as an unprivileged user in a
// child, since the superuser can list anything.
TEST_F(DirListTest, AnUnreadableDirectoryStillOffersTheWayOut) {
  MakeDir("locked");
  Touch("locked/game.trd");
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir_ + "/locked").c_str(), 0711), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    if (chdir((dir_ + "/locked").c_str()) != 0) _exit(91);
    HeadlessBackend& b = StartHeadless();
    b.Char(13);
    panel_.directory = dos_ + "\\locked";
    ReadDirectoryPanel(panel_, "");
    if (panel_.entries.size() != 1 || panel_.entries[0].hostName != "..") _exit(92);
    bool told = false;
    for (const ConsoleState& f : b.frames)
      told = told || ScreenText(f, 1, 12, 80).find("Directory cannot be read.") != std::string::npos;
    if (!told) _exit(93);
    if (!b.ScriptDone()) _exit(94);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  chmod((dir_ + "/locked").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "90 no user switch, 91 not entered, 92 no '..', 93 not told, 94 keys left";
}

// UTF-8 host names: sorted by character (code page 437's before the
// others), shown with their own letters, real names in the InfoLine when two
// shortened forms coincide.
TEST_F(DirListTest, Utf8NamesAreShownAsCharacters) {
  Touch("\xD0\x96uk.trd");             // Жuk.trd
  Touch("\xC3\x9C" "ber.trd");         // Über.trd
  Touch("abc.trd");
  Touch("Elite Collection.trd");
  Touch("elite colour.trd");
  List();
  std::vector<std::string> hosts;
  for (const PanelEntry& e : panel_.entries) hosts.push_back(e.hostName);
  EXPECT_EQ(hosts, (std::vector<std::string>{"..", "abc.trd", "Elite Collection.trd", "elite colour.trd",
                                             "\xC3\x9C" "ber.trd", "\xD0\x96uk.trd"}));
  SetWindow(1, 1, 80, 25);
  panel_.cursor = 6;
  DrawPanel(panel_);
  // Row 8 is entry 6: the Cyrillic letter in the first cell, code page 437
  // text after it; the InfoLine shows the dotted name with the same letter.
  EXPECT_EQ(ScreenText(3, 8, 11), "uk      trd");
  EXPECT_EQ(ScreenCell(2, 8).uni, u'Ж');
  EXPECT_EQ(ScreenCell(3, 8).uni, 0);
  EXPECT_EQ(ScreenText(3, 23, 6), "uk.trd");
  EXPECT_EQ(ScreenCell(2, 23).uni, u'Ж');
  EXPECT_EQ(ScreenText(2, 7, 12), "\x9A" "ber     trd");
  // Two names shortened alike: the InfoLine tells them apart.
  panel_.cursor = 3;
  DrawPanel(panel_);
  EXPECT_EQ(ScreenText(2, 5, 12), "elite c~ trd");
  EXPECT_EQ(ScreenText(2, 23, 38), "Elite Collection.trd                 0");
  panel_.cursor = 4;
  DrawPanel(panel_);
  EXPECT_EQ(ScreenText(2, 23, 38), "elite colour.trd                     0");
}

TEST_F(DirListTest, FileExistsReportsWhyNot) {
  MakeDir("Games");
  Touch("Games/Elite Collection.trd");
  Touch("locked.trd");
  ASSERT_EQ(chmod((dir_ + "/locked.trd").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo((dir_ + "/pipe.trd").c_str(), 0644), 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  struct Case {
    std::string path;
    bool exists;
    int error;
  };
  const Case cases[] = {
      {"GAMES\\ELITE COLLECTION.TRD", true, 0},
      {dos_ + "\\Games\\Elite Collection.trd", true, 0},
      {"missing.trd", false, ErrFileNotFound},
      {"nowhere\\missing.trd", false, ErrPathNotFound},
      {"locked.trd", false, ErrAccessDenied},  // read-only, even for the superuser
      {"games", false, ErrAccessDenied},        // a directory
      {"pipe.trd", false, ErrAccessDenied},     // never opened
      {"A:\\GAME.TRD", false, ErrNotReady},
      {"Q:\\GAME.TRD", false, ErrInvalidDrive},
  };
  for (const Case& c : cases) {
    LastFileError = -1;
    EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
    EXPECT_EQ(LastFileError, c.error) << c.path;
  }
  EXPECT_TRUE(FileExistsHost(dir_ + "/Games/Elite Collection.trd"));
  EXPECT_FALSE(FileExistsHost(dir_ + "/nowhere/x.trd"));
  EXPECT_EQ(LastFileError, ErrPathNotFound);
}

TEST_F(DirListTest, TempFileTakesTheFirstFreeNumberAndReplacesNothing) {
  Touch("$TE0.TMP", "keep");
  MakeDir("$TE1.TMP");
  ASSERT_TRUE(CreateTempFileIn(dir_));
  EXPECT_EQ(TempFileName, dir_ + "/$TE2.TMP");
  ASSERT_TRUE(TempFile.IsOpen());
  EXPECT_EQ(TempFile.Size(), 0u);
  EXPECT_EQ(TempFile.Write("abc", 3), 3u);
  TempFile.Close();
  std::ifstream kept(dir_ + "/$TE0.TMP");
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "keep");
  ASSERT_TRUE(CreateTempFileIn(dir_));
  EXPECT_EQ(TempFileName, dir_ + "/$TE3.TMP");
  EXPECT_FALSE(CreateTempFileIn(dir_ + "/missing"));
  EXPECT_FALSE(TempFile.IsOpen());
}

TEST_F(DirListTest, TempFileGoesToTheWorkDirectory) {
  ASSERT_TRUE(CreateTempFile());
  std::string made = TempFileName;
  TempFile.Close();
  EXPECT_EQ(std::filesystem::path(made).parent_path(), std::filesystem::path(WorkHostDirectory()));
  EXPECT_TRUE(FileExistsHost(made));
  std::remove(made.c_str());
}

}  // namespace

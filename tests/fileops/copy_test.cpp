// The copy commands on the headless screen: the question, the progress
// window, the messages, the selection and the panels afterwards.
#include "fileops/copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fileops/confirm.h"
#include "formats/image_fixture.h"
#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"

namespace {

// Runs the copy commands against real files in a temporary tree, with every key queued before the
// command starts. The command then runs to its end unattended, and the test judges it afterwards
// from three sources: the recorded screen frames, the bytes on the host, and the selection, cursor
// and entry counts of the two panels. The panels are program-wide state, so a test lists both
// directories before anything else, and opens images on top of that listing. Plain keys are queued
// with Char and the right arrow, an extended code, with Ext.
constexpr uint8_t kEnter = 13, kEsc = 27, kRight = 0x4D;

class CopyCommandTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  TempTree tree;
  // References to the program's own panels, not copies: what a test sets here is what the command
  // sees, and it outlasts the test until the next ListBoth.
  Panel& left = LeftPanelState;
  Panel& right = RightPanelState;
  std::string saved;

  void SetUp() override {
    // Listing panels moves the process's current directory into the temporary tree. TearDown puts
    // it back while the tree still exists, since members are destroyed only after TearDown.
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    tree.Dir("from");
    tree.Dir("to");
  }
  void TearDown() override { std::filesystem::current_path(saved); }

  // Each directory is made current before it is read. The left panel comes last, so the process
  // ends up in the directory of the active panel.
  void ListBoth(const std::string& l, const std::string& r) {
    SetUpPanel(left, LeftPanel, tree.Dos(l));
    SetUpPanel(right, RightPanel, tree.Dos(r));
    ActivePanel = LeftPanel;
    int err = 0;
    ChangeDirectory(right.directory, &err);
    ReadDirectoryPanel(right, "");
    ChangeDirectory(left.directory, &err);
    ReadDirectoryPanel(left, "");
  }
  // The image is opened by its bare name, so its directory must be current first. Tests open the
  // right panel before the left to finish in the source's directory. The assertion returns from
  // this helper only; the calling test carries on after a failure.
  void OpenImage(Panel& p, const std::string& dir, const std::string& name) {
    int err = 0;
    ChangeDirectory(tree.Dos(dir), &err);
    ASSERT_TRUE(OpenImagePanel(p, name));
  }
  // Positions count from 1, as GetEntry and the cursor do, while the vector counts from 0. A name
  // that is not listed gives 0.
  int IndexOf(const Panel& p, const std::string& hostName) {
    for (size_t i = 0; i < p.entries.size(); ++i)
      if (p.entries[i].hostName == hostName) return static_cast<int>(i) + 1;
    return 0;
  }
  // The name must be listed: a missing one would pass position 0 to GetEntry.
  void Select(Panel& p, const std::string& hostName) { SelectEntry(p, GetEntry(p, IndexOf(p, hostName))); }
  // The frames, in order, in which the text appears somewhere.
  std::vector<size_t> FramesShowing(const std::string& text) {
    // Rows are searched one at a time, so text broken over two rows is not found. The break keeps
    // a frame from being added once for each row that matches.
    std::vector<size_t> found;
    for (size_t i = 0; i < b->frames.size(); ++i)
      for (int r = 1; r <= 25; ++r)
        if (ScreenText(b->frames[i], 1, r, 80).find(text) != std::string::npos) {
          found.push_back(i);
          break;
        }
    return found;
  }
  // Looks through every frame recorded so far, so a negative check means the text never appeared,
  // not just that it is gone at the end.
  bool Shown(const std::string& text) { return !FramesShowing(text).empty(); }
};

TEST(BatchQuestionTest, TheWidthCountsShortLinesAsTheMinimum) {
  BatchQuestion copy{" Copy ", 2, "0123456789", "", 17, 19, "Copy", "Copy"};
  // Ten characters are below the threshold of 17, so the line counts as 19, and 19 + 8 = 27.
  EXPECT_EQ(BatchQuestionWidth(copy), 27);
  copy.line1 = std::string(17, 'x');  // 17 is not below 17: it counts as it is
  // 17 + 8 = 25, narrower than the box of the shorter line above. The empty second line is not
  // raised to 19, or this would be 27 as well.
  EXPECT_EQ(BatchQuestionWidth(copy), 25);
  BatchQuestion image{" Copy ", 2, std::string(18, 'x'), "", 19, 19, "Copy", "CopyTRD"};
  EXPECT_EQ(BatchQuestionWidth(image), 27);
  BatchQuestion write{" Write ", 3, std::string(19, 'x'), std::string(5, 'y'), 20, 20, "Write", "Write"};
  // 19 is below 20 and counts as 20, so 20 + 8 = 28; the second line of 5 does not widen the box.
  EXPECT_EQ(BatchQuestionWidth(write), 28);
}

TEST(BatchQuestionTest, LineOneNamesTheCountOrTheFile) {
  // A count above 0 gives the number, with the plural from 2 on; a count of 0 gives the quoted
  // name instead.
  EXPECT_EQ(BatchLine("Copy ", 3, ""), "Copy 3 selected files to");
  EXPECT_EQ(BatchLine("Copy ", 1, ""), "Copy 1 selected file to");
  EXPECT_EQ(BatchLine("Write ", 0, "game.scl"), "Write \"game.scl\" to");
}

TEST_F(CopyCommandTest, ThreeSelectedFilesAreAskedForCopiedAndDeselected) {
  // d.scl is never selected; it shows that only the selection is copied.
  for (const char* n : {"a.scl", "b.scl", "c.scl", "d.scl"}) tree.File(std::string("from/") + n, 300);
  ListBoth("from", "to");
  for (const char* n : {"a.scl", "b.scl", "c.scl"}) Select(left, n);
  b->Char(kEnter);
  CopyFiles();
  EXPECT_TRUE(b->ScriptDone());
  // The question: "Copy 3 selected files to" centred on row 3 of a box at row 8.
  const std::string line1 = "Copy 3 selected files to";
  const std::string line2 = AddBackslash(tree.Dos("to"));
  const int w = static_cast<int>(std::max(line1.size(), line2.size())) + 8;
  const int x = 41 - w / 2;
  ASSERT_TRUE(Shown(line1));
  const ConsoleState& q = b->frames[FramesShowing(line1).front()];
  EXPECT_EQ(ScreenText(q, x + w / 2 - static_cast<int>(line1.size()) / 2, 10, static_cast<int>(line1.size())),
            line1);
  EXPECT_EQ(ScreenText(q, x + w / 2 - 3, 8, 6), " Copy ");
  EXPECT_EQ(ScreenText(q, x + w / 2 - 9, 13, 8), "[ Copy ]");
  EXPECT_EQ(ScreenColour(q, x + w / 2 - 9, 13), 0x30);  // focused: black on cyan
  for (const char* n : {"a.scl", "b.scl", "c.scl"}) EXPECT_TRUE(FileThere(tree.Host(std::string("to/") + n)));
  EXPECT_FALSE(FileThere(tree.Host("to/d.scl")));
  EXPECT_EQ(left.selectedCount, 0);
  EXPECT_EQ(left.selectedTotal, 0);
  EXPECT_EQ(EntryCount(right), 4);  // ".." and the three copies
}

TEST_F(CopyCommandTest, OneSelectedFileIsCountedNotNamed) {
  tree.File("from/a.scl", 10);
  ListBoth("from", "to");
  Select(left, "a.scl");
  // Cancelling must leave the file both uncopied and selected.
  b->Char(kEsc);
  CopyFiles();
  EXPECT_TRUE(Shown("Copy 1 selected file to"));
  EXPECT_FALSE(FileThere(tree.Host("to/a.scl")));
  EXPECT_EQ(left.selectedCount, 1);
}

TEST_F(CopyCommandTest, AFileOf5000BytesShows41Then82Then100PerCent) {
  // The percentages follow from blocks of 2048 bytes: 2048 / 5000 is 40.96, shown as 41, 4096 /
  // 5000 is 81.92, shown as 82, and the last 904 bytes make 100.
  WriteBytes(tree.Host("from/big.scl"), Pattern(5000, 1));
  ListBoth("from", "to");
  left.cursor = IndexOf(left, "big.scl");
  b->Char(kEnter);
  CopyFiles();
  EXPECT_TRUE(Shown("Copy \"big.scl\" to"));
  // The space before the 0 matters: without it the text would also be found in "100% done".
  const std::vector<size_t> f0 = FramesShowing(" 0% done"), f41 = FramesShowing(" 41% done "),
                            f82 = FramesShowing(" 82% done "), f100 = FramesShowing(" 100% done ");
  // These must stop the test, because front and back on an empty vector are undefined.
  ASSERT_FALSE(f0.empty());
  ASSERT_FALSE(f41.empty());
  ASSERT_FALSE(f82.empty());
  ASSERT_FALSE(f100.empty());
  // The last frame of each percentage comes before the first of the next, so the display never
  // goes back.
  EXPECT_LT(f0.back(), f41.front());
  EXPECT_LT(f41.back(), f82.front());
  EXPECT_LT(f82.back(), f100.front());
  EXPECT_TRUE(Shown("Copying the file \"big.scl\""));
  EXPECT_EQ(ReadBytes(tree.Host("to/big.scl")), Pattern(5000, 1));
  // The cursor of the panel that was re-read stays where it was (on "..").
  EXPECT_EQ(right.cursor, 1);
}

TEST_F(CopyCommandTest, TheSameDirectoryIsRefusedEvenForTheCursorFile) {
  tree.File("from/a.scl", 10);
  ListBoth("from", "from");
  left.cursor = IndexOf(left, "a.scl");
  // This key answers the refusal. ScriptDone then shows that it was used up, and the last check
  // that no question came first.
  b->Char(kEnter);
  CopyFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(Shown("You can't copy a file to itself."));
  EXPECT_FALSE(Shown("Copy \"a.scl\" to"));
}

TEST_F(CopyCommandTest, TheCursorOnADirectoryDoesNothing) {
  tree.File("from/a.scl", 10);
  ListBoth("from", "to");
  left.cursor = 1;  // ".."
  // No key is queued, since no window is expected.
  CopyFiles();
  EXPECT_FALSE(Shown(" Copy "));
}

TEST_F(CopyCommandTest, ADeclinedOverwriteKeepsThatFileSelectedAndTheBatchGoesOn) {
  // Three different sizes and patterns tell the old target from either source, and leave a total
  // of 10 only if a.scl alone stays selected.
  WriteBytes(tree.Host("from/a.scl"), Pattern(10, 1));
  WriteBytes(tree.Host("from/b.scl"), Pattern(20, 2));
  WriteBytes(tree.Host("to/a.scl"), Pattern(30, 3));
  ListBoth("from", "to");
  Select(left, "a.scl");
  Select(left, "b.scl");
  b->Char(kEnter).Ext(kRight).Char(kEnter);  // Copy; then Cancel in the overwrite question
  CopyFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(Shown("already exists."));
  EXPECT_EQ(ReadBytes(tree.Host("to/a.scl")), Pattern(30, 3));
  EXPECT_EQ(ReadBytes(tree.Host("to/b.scl")), Pattern(20, 2));
  EXPECT_TRUE(GetEntry(left, IndexOf(left, "a.scl")).selected);
  EXPECT_FALSE(GetEntry(left, IndexOf(left, "b.scl")).selected);
  EXPECT_EQ(left.selectedCount, 1);
  EXPECT_EQ(left.selectedTotal, 10);
}

TEST_F(CopyCommandTest, AnAcceptedOverwriteReplacesTheOldFile) {
  WriteBytes(tree.Host("from/a.scl"), Pattern(10, 1));
  WriteBytes(tree.Host("to/a.scl"), Pattern(30, 3));
  ListBoth("from", "to");
  left.cursor = IndexOf(left, "a.scl");
  // The first Enter starts the copy, the second accepts the overwrite.
  b->Char(kEnter).Char(kEnter);
  CopyFiles();
  EXPECT_EQ(ReadBytes(tree.Host("to/a.scl")), Pattern(10, 1));
}

TEST_F(CopyCommandTest, AReadOnlySourceGivesAReadOnlyTarget) {
  WriteBytes(tree.Host("from/r.scl"), Pattern(10, 1));
  ::chmod(tree.Host("from/r.scl").c_str(), 0444);
  ListBoth("from", "to");
  left.cursor = IndexOf(left, "r.scl");
  b->Char(kEnter);
  {
    AsOrdinaryUser user;
    CopyFiles();
  }
  ASSERT_TRUE(FileThere(tree.Host("to/r.scl")));
  struct stat st;
  ASSERT_EQ(::stat(tree.Host("to/r.scl").c_str(), &st), 0);
  // No write bit may be set, whether for owner, group or others.
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

// Read-only goes by the source's write bits, not by who copies it: another
// user's 0644 file (the installed demo disk) gives a copy its copier may
// change.
TEST_F(CopyCommandTest, AnotherUsersWritableSourceGivesAWritableTarget) {
  WriteBytes(tree.Host("from/w.scl"), Pattern(10, 1));
  ::chmod(tree.Host("from/w.scl").c_str(), 0644);
  ListBoth("from", "to");
  left.cursor = IndexOf(left, "w.scl");
  b->Char(kEnter);
  {
    AsOrdinaryUser user;
    CopyFiles();
  }
  ASSERT_TRUE(FileThere(tree.Host("to/w.scl")));
  struct stat st;
  ASSERT_EQ(::stat(tree.Host("to/w.scl").c_str(), &st), 0);
  // Only the owner's bit is tested, the one write bit that 0644 has.
  EXPECT_NE(st.st_mode & 0200, 0u);
}

TEST_F(CopyCommandTest, AReadOnlyTargetIsNotReplacedAndIsNamed) {
  WriteBytes(tree.Host("from/a.scl"), Pattern(10, 1));
  WriteBytes(tree.Host("to/a.scl"), Pattern(30, 3));
  ::chmod(tree.Host("to/a.scl").c_str(), 0444);
  ListBoth("from", "to");
  left.cursor = IndexOf(left, "a.scl");
  b->Char(kEnter).Char(kEnter);
  {
    // Root passes over permission bits, so without the switch a run as root could write to the
    // 0444 target. The scope ends before the checks, which run as the original user.
    AsOrdinaryUser user;
    CopyFiles();
  }
  EXPECT_TRUE(Shown("Can't open the file"));
  EXPECT_EQ(ReadBytes(tree.Host("to/a.scl")), Pattern(30, 3));
}

TEST_F(CopyCommandTest, ADiskThatFillsStopsTheBatchKeepingTheOldFileAndTheRestSelected) {
  WriteBytes(tree.Host("from/a.scl"), Pattern(3000, 1));
  WriteBytes(tree.Host("from/b.scl"), Pattern(3000, 2));
  WriteBytes(tree.Host("from/c.scl"), Pattern(3000, 3));
  WriteBytes(tree.Host("to/b.scl"), Pattern(100, 9));
  ListBoth("from", "to");
  // With blocks of 2048, a.scl is written as 2048 + 952 bytes, so the third write, the first to
  // fail, belongs to the copy of b.scl. The batch ends there and c.scl is never begun.
  for (const char* n : {"a.scl", "b.scl", "c.scl"}) Select(left, n);
  b->Char(kEnter).Char(kEnter).Char(kEnter);  // Copy; overwrite b.scl; OK to the full disk
  {
    // a.scl takes two block writes; every write after them fails as on a full disk.
    ScopedHostFault full(HostOpWrite, 3, ErrDiskFull, true);
    CopyFiles();
  }
  EXPECT_TRUE(Shown("There isn't enough room to copy."));
  EXPECT_EQ(ReadBytes(tree.Host("to/a.scl")), Pattern(3000, 1));
  EXPECT_EQ(ReadBytes(tree.Host("to/b.scl")), Pattern(100, 9));
  EXPECT_FALSE(FileThere(tree.Host("to/c.scl")));
  EXPECT_FALSE(GetEntry(left, IndexOf(left, "a.scl")).selected);
  EXPECT_TRUE(GetEntry(left, IndexOf(left, "b.scl")).selected);
  EXPECT_TRUE(GetEntry(left, IndexOf(left, "c.scl")).selected);
  EXPECT_EQ(left.selectedCount, 2);
  // b.scl and c.scl remain, 3000 bytes each.
  EXPECT_EQ(left.selectedTotal, 6000);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tree.Host("to"))) names.push_back(e.path().filename());
  // A directory iterator gives names in no fixed order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.scl", "b.scl"}));  // no work file left
}

TEST_F(CopyCommandTest, AHostNameWithABackslashIsRefusedByName) {
  // The name holds a single backslash, an ordinary character to the host but a separator in a DOS
  // path. The target of the same name would show a copy that went through anyway.
  WriteBytes(tree.Host("from/a\\b.scl"), Pattern(10, 1));
  WriteBytes(tree.Host("to/a\\b.scl"), Pattern(30, 3));
  ListBoth("from", "to");
  ASSERT_NE(IndexOf(left, "a\\b.scl"), 0);
  left.cursor = IndexOf(left, "a\\b.scl");
  b->Char(kEnter).Char(kEnter);  // Copy; OK to the refusal
  CopyFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(Shown("Can't open the file"));
  EXPECT_EQ(ReadBytes(tree.Host("to/a\\b.scl")), Pattern(30, 3));
}

// ---- image to image ----

TEST_F(CopyCommandTest, ImageCopyOfTheCursorFileAsksWithItsLabelAndRereadsTheDestination) {
  ImageBuilder s, d;
  const Bytes data = s.AddFile({"elite", 'C', 0, 512, 2}, 4);
  s.Save(tree.Host("from/s.trd"));
  d.Save(tree.Host("to/d.trd"));
  ListBoth("from", "to");
  OpenImage(right, "to", "d.trd");
  OpenImage(left, "from", "s.trd");
  // Position 1 is the parent entry, so the first file of an image is at 2.
  left.cursor = 2;
  b->Char(kEnter);
  CopyImageFiles();
  EXPECT_TRUE(Shown("Copy \"elite   <C>\" to"));
  EXPECT_EQ(EntryCount(right), 2);
  // Names keep their padding to eight characters.
  EXPECT_EQ(GetEntry(right, 2).name, "elite   ");
  const Bytes out = ReadBytes(tree.Host("to/d.trd"));
  // The destination was blank, so its first file starts right after track 0: 16 sectors of 256
  // bytes, offset 4096.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 256 * 16));
}

TEST_F(CopyCommandTest, ImageCopyOnTheParentEntryOrADeletedFileDoesNothing) {
  ImageBuilder s, d;
  s.AddFile({"gone", 'C', 0, 256, 1}, 4);
  s.bytes[0] = 1;  // deleted
  s.Save(tree.Host("from/s.trd"));
  d.Save(tree.Host("to/d.trd"));
  ListBoth("from", "to");
  OpenImage(right, "to", "d.trd");
  OpenImage(left, "from", "s.trd");
  // 1 is the parent entry, 2 the deleted file. No key is queued for either.
  for (int cursor : {1, 2}) {
    left.cursor = cursor;
    CopyImageFiles();
  }
  EXPECT_FALSE(Shown(" Copy "));
}

TEST_F(CopyCommandTest, ImageCopyBatchStopsAtTheFullCatalogueLeavingTheRestSelected) {
  ImageBuilder s, d;
  s.AddFile({"one", 'C', 0, 256, 1}, 1);
  s.AddFile({"two", 'C', 0, 256, 1}, 2);
  s.AddFile({"three", 'C', 0, 256, 1}, 3);
  s.Save(tree.Host("from/s.trd"));
  // 127 files leave one free entry in a catalogue of 128. Each takes a single sector, so it is the
  // catalogue that fills and not the data area. "one" fits, "two" is refused and "three" is not
  // tried.
  for (int i = 0; i < 127; ++i) d.AddFile({"f" + std::to_string(i), 'C', 0, 256, 1}, 5);
  d.Save(tree.Host("to/d.trd"));
  ListBoth("from", "to");
  OpenImage(right, "to", "d.trd");
  OpenImage(left, "from", "s.trd");
  for (int p : {2, 3, 4}) SelectEntry(left, GetEntry(left, p));
  // Enter to the question, then Enter to the message.
  b->Char(kEnter).Char(kEnter);
  CopyImageFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(Shown("Directory full."));
  EXPECT_FALSE(GetEntry(left, 2).selected);
  EXPECT_TRUE(GetEntry(left, 3).selected);
  EXPECT_TRUE(GetEntry(left, 4).selected);
  EXPECT_EQ(left.selectedCount, 2);
  // The parent entry and 128 files: the copy made before the failure is listed too.
  EXPECT_EQ(EntryCount(right), 129);
}

TEST_F(CopyCommandTest, ImageCopyIntoTheSameImageRereadsBothAndKeepsTheActiveCursor) {
  ImageBuilder s;
  s.AddFile({"one", 'C', 0, 256, 1}, 1);
  s.AddFile({"two", 'C', 0, 256, 1}, 2);
  s.Save(tree.Host("from/s.trd"));
  ListBoth("from", "from");
  OpenImage(right, "from", "s.trd");
  OpenImage(left, "from", "s.trd");
  left.cursor = 3;
  b->Char(kEnter);
  CopyImageFiles();
  // The parent entry, "one", "two" and the new "two", which is added at the end. Unlike a host
  // file, an image file may be copied to where it came from, and both panels show the same image,
  // so both must count 4.
  EXPECT_EQ(EntryCount(left), 4);
  EXPECT_EQ(EntryCount(right), 4);
  EXPECT_EQ(left.cursor, 3);
  EXPECT_EQ(GetEntry(left, 4).name, "two     ");
}

TEST_F(CopyCommandTest, CancelWhenTheDestinationHasGoneStillNamesIt) {
  ImageBuilder s, d;
  s.AddFile({"one", 'C', 0, 256, 1}, 1);
  s.Save(tree.Host("from/s.trd"));
  d.Save(tree.Host("to/d.trd"));
  ListBoth("from", "to");
  OpenImage(right, "to", "d.trd");
  OpenImage(left, "from", "s.trd");
  // Removed only after both panels are open, so the right panel still names an image that is no
  // longer there.
  std::filesystem::remove(tree.Host("to/d.trd"));
  left.cursor = 2;
  // Esc declines the question and Enter closes the error message, which appears even though
  // nothing was going to be copied.
  b->Char(kEsc).Char(kEnter);
  CopyImageFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(Shown("Can't open the file \"" + AddBackslash(tree.Dos("to")) + "d.trd\"."));
}

}  // namespace

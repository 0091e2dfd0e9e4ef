// Writing host files into an image on the headless screen.
#include "fileops/write_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/image_fixture.h"
#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"

namespace {

constexpr uint8_t kWriteDialogEnter = 13, kWriteDialogEsc = 27;

// Each test fills dest and the src directory, calls Open(), queues its keys and only then calls
// WriteFiles(), which finds its answers already waiting.
class WriteFilesTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  TempTree tree;
  Panel& left = LeftPanelState;
  Panel& right = RightPanelState;
  std::string saved;
  // Lives in memory until Open() saves it as img/d.trd, so files and information bytes have to be
  // set before that call.
  ImageBuilder dest;

  void SetUp() override {
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    tree.Dir("src");
    tree.Dir("img");
  }
  void TearDown() override { std::filesystem::current_path(saved); }
  // The image has to be on disk first, and it is opened by its bare name, hence the change to the
  // right directory. The left directory comes last so that the left panel is read from it. A
  // failed ASSERT here returns from Open() only, not from the test.
  void Open() {
    dest.Save(tree.Host("img/d.trd"));
    SetUpPanel(left, LeftPanel, tree.Dos("src"));
    SetUpPanel(right, RightPanel, tree.Dos("img"));
    ActivePanel = LeftPanel;
    int err = 0;
    ChangeDirectory(right.directory, &err);
    ASSERT_TRUE(OpenImagePanel(right, "d.trd"));
    ChangeDirectory(left.directory, &err);
    ReadDirectoryPanel(left, "");
  }
  // Panel positions count from 1, so entries[0] gives 1, and 0 means that no entry has this host
  // name.
  int IndexOf(const std::string& hostName) {
    for (size_t i = 0; i < left.entries.size(); ++i)
      if (left.entries[i].hostName == hostName) return static_cast<int>(i) + 1;
    return 0;
  }
  // Counts appearances, not frames: a text that stays over several frames counts once, and again
  // only after a frame without it. Frames showing no, yes, yes, no, yes give 2. The text has to
  // fit within one 80-column row to be found.
  int CountShown(const std::string& text) {
    int n = 0;
    bool before = false;
    for (const ConsoleState& f : b->frames) {
      bool now = false;
      for (int r = 1; r <= 25; ++r)
        if (ScreenText(f, 1, r, 80).find(text) != std::string::npos) now = true;
      if (now && !before) ++n;
      before = now;
    }
    return n;
  }
  Bytes Image() { return ReadBytes(tree.Host("img/d.trd")); }
};

TEST_F(WriteFilesTest, AHoBetaFileBecomesOneEntryAtTheFirstFreeSector) {
  dest.AddFile({"first", 'C', 0, 0, 5}, 1);
  const Bytes data = Pattern(768, 7);
  WriteBytes(tree.Host("src/prog.$B"), HoBetaBytes({"prog", 'B', 120, 130, 3}, data));
  Open();
  left.cursor = IndexOf("prog.$B");
  b->Char(kWriteDialogEnter);
  WriteFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(CountShown("Write \"prog.$b\" to"), 1);
  const Bytes out = Image();
  const Bytes header = HeaderBytes({"prog", 'B', 120, 130, 3});
  EXPECT_TRUE(std::equal(header.begin(), header.end(), out.begin() + 16));
  EXPECT_EQ(out[16 + 14], 5);  // sector 5 of track 1: the first free sector
  EXPECT_EQ(out[16 + 15], 1);
  // The first file takes 5 sectors from sector 16, where track 1 begins, so the data lands at 16 +
  // 5 = 21.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 256 * 21));
  EXPECT_EQ(EntryCount(right), 3);  // the image panel was re-read
}

TEST_F(WriteFilesTest, AnArchiveThatNeedsMoreEntriesThanAreFreeWritesNothingOfIt) {
  // 124 of the 128 entries are used, leaving 4 for an archive of 5; sectors are plentiful, so only
  // the catalogue can be the reason for refusal.
  for (int i = 0; i < 124; ++i) dest.AddFile({"f" + std::to_string(i), 'C', 0, 256, 1}, 1);
  std::vector<FileSpec> files;
  std::vector<Bytes> data;
  for (int i = 0; i < 5; ++i) {
    files.push_back({"s" + std::to_string(i), 'C', 0, 256, 1});
    data.push_back(Pattern(256, static_cast<uint8_t>(i)));
  }
  WriteBytes(tree.Host("src/five.scl"), SclBytes(files, data));
  Open();
  const Bytes before = Image();
  left.cursor = IndexOf("five.scl");
  // One Enter is for the dialog and one for the error message.
  b->Char(kWriteDialogEnter).Char(kWriteDialogEnter);
  WriteFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(CountShown("Directory full."), 1);
  EXPECT_EQ(Image(), before);
}

TEST_F(WriteFilesTest, ATrdSourceGivesItsLiveFilesAndTheDeletedCountStays) {
  ImageBuilder source;
  for (int i = 0; i < 5; ++i) source.AddFile({"t" + std::to_string(i), 'C', 0, 256, 1}, static_cast<uint8_t>(i));
  // A first name byte of 1 marks an entry as deleted, so t1 and t3 drop out, and t0, t2 and t4
  // close up into slots 0 to 2.
  source.bytes[16 * 1] = 1;
  source.bytes[16 * 3] = 1;
  source.Info(0xF4) = 2;
  source.Save(tree.Host("src/five.trd"));
  dest.Info(0xF4) = 7;
  Open();
  left.cursor = IndexOf("five.trd");
  b->Char(kWriteDialogEnter);
  WriteFiles();
  const Bytes out = Image();
  EXPECT_EQ(out[2048 + 0xE4], 3);
  // The destination keeps its own 7; the source's 2 is neither copied nor added.
  EXPECT_EQ(out[2048 + 0xF4], 7);
  EXPECT_EQ(out[0], 't');
  EXPECT_EQ(out[1], '0');
  EXPECT_EQ(out[16 + 1], '2');
  EXPECT_EQ(out[32 + 1], '4');
  EXPECT_EQ(EntryCount(right), 4);
}

TEST_F(WriteFilesTest, ABatchPassesOverADamagedFileOnceAndLeavesItSelected) {
  WriteBytes(tree.Host("src/a.$C"), HoBetaBytes({"a", 'C', 0, 256, 1}, Pattern(256, 1)));
  Bytes bad = HoBetaBytes({"b", 'C', 0, 256, 1}, Pattern(256, 2));
  bad[15] ^= 0xFF;  // checksum
  WriteBytes(tree.Host("src/b.$C"), bad);
  WriteBytes(tree.Host("src/c.$C"), HoBetaBytes({"c", 'C', 0, 256, 1}, Pattern(256, 3)));
  WriteBytes(tree.Host("src/empty.scl"), SclBytes({}, {}));
  Open();
  for (const char* n : {"a.$C", "b.$C", "c.$C", "empty.scl"}) SelectEntry(left, GetEntry(left, IndexOf(n)));
  b->Char(kWriteDialogEnter).Char(kWriteDialogEnter);
  WriteFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(CountShown("Write 4 selected files to"), 1);
  EXPECT_EQ(CountShown("Wrong format of the HoBeta file."), 1);
  EXPECT_GE(CountShown("Writing 1 of 4: a.$c"), 1);
  // The selection shows what is still to be done: the written files and the empty archive lose
  // their mark, and the damaged one keeps it.
  EXPECT_FALSE(GetEntry(left, IndexOf("a.$C")).selected);
  EXPECT_TRUE(GetEntry(left, IndexOf("b.$C")).selected);
  EXPECT_FALSE(GetEntry(left, IndexOf("c.$C")).selected);
  EXPECT_FALSE(GetEntry(left, IndexOf("empty.scl")).selected);
  EXPECT_EQ(left.selectedCount, 1);
  const Bytes out = Image();
  EXPECT_EQ(out[2048 + 0xE4], 2);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[16], 'c');
}

TEST_F(WriteFilesTest, AReadOnlyHoBetaFileIsWritten) {
  WriteBytes(tree.Host("src/r.$C"), HoBetaBytes({"r", 'C', 0, 256, 1}, Pattern(256, 1)));
  // With only read permission left, asking for write access to the source would fail for an
  // ordinary user.
  std::filesystem::permissions(tree.Host("src/r.$C"), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  Open();
  left.cursor = IndexOf("r.$C");
  b->Char(kWriteDialogEnter);
  WriteFiles();
  EXPECT_EQ(Image()[2048 + 0xE4], 1);
}

TEST_F(WriteFilesTest, CancelWritesNothing) {
  WriteBytes(tree.Host("src/a.$C"), HoBetaBytes({"a", 'C', 0, 256, 1}, Pattern(256, 1)));
  Open();
  const Bytes before = Image();
  left.cursor = IndexOf("a.$C");
  b->Char(kWriteDialogEsc);
  WriteFiles();
  EXPECT_EQ(Image(), before);
}

TEST_F(WriteFilesTest, TheImageWrittenIntoItselfDoublesOnlyWhatItHeld) {
  dest.AddFile({"x", 'C', 0, 256, 2}, 1);
  dest.AddFile({"y", 'C', 0, 256, 3}, 2);
  Open();
  // Both panels now name the same directory, so the file under the left cursor is the very image
  // open on the right.
  SetUpPanel(left, LeftPanel, tree.Dos("img"));
  int err = 0;
  ChangeDirectory(left.directory, &err);
  ReadDirectoryPanel(left, "");
  left.cursor = 2;
  ASSERT_EQ(GetEntry(left, 2).hostName, "d.trd");
  b->Char(kWriteDialogEnter);
  WriteFiles();
  const Bytes out = Image();
  EXPECT_EQ(out[2048 + 0xE4], 4);
  // Slot 4 still holds the end mark: the walk covers the two files there at the start and not the
  // copies it appends.
  EXPECT_EQ(out[16 * 4], 0);
  EXPECT_TRUE(std::equal(out.begin() + 256 * 16, out.begin() + 256 * 21, out.begin() + 256 * 21));
}

}  // namespace

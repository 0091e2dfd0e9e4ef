// Copies cut off at every host file operation they make: the target (a
// host file or an image) is always whole, as before or as after (an image:
// its old files plus whole copied ones), and no work file is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fileops/copy_core.h"
#include "fileops/extract_dialog.h"
#include "fileops/make_dialog.h"
#include "formats/image_checks.h"
#include "formats/image_fixture.h"
#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"

namespace {

// Every kind but erasing: an erase that fails is the one step that cannot
// take its own work file away (the next run over the same target does).
constexpr unsigned kCutKinds = HostOpOpen | HostOpRead | HostOpWrite | HostOpFlush | HostOpRename;

std::vector<std::string> CopySafetyNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CopyHostFileFaults, AnOverwriteCutOffAnywhereKeepsTheOldFileOrGivesTheNewOne) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("to"));
  const Bytes oldBytes = Pattern(7000, 1), newBytes = Pattern(5000, 2);
  WriteBytes(dir.File("g.scl"), newBytes);
  uint32_t total = 0;
  {
    WriteBytes(dir.File("to/g.scl"), oldBytes);
    ScopedHostFault count(kCutKinds, 0, ErrDiskFull);
    ASSERT_TRUE(CopyHostFile(dir.File("g.scl"), dir.File("to/g.scl"), false, nullptr, nullptr));
    total = HostFaultCount();
  }
  ASSERT_GT(total, 5u);
  for (int error : {static_cast<int>(ErrDiskFull), static_cast<int>(ErrWriteFault)}) {
    for (uint32_t n = 1; n <= total; ++n) {
      WriteBytes(dir.File("to/g.scl"), oldBytes);
      bool copied;
      {
        ScopedHostFault cut(kCutKinds, n, error);
        copied = CopyHostFile(dir.File("g.scl"), dir.File("to/g.scl"), false, nullptr, nullptr);
        EXPECT_TRUE(HostFaultFired()) << n;
      }
      const Bytes now = ReadBytes(dir.File("to/g.scl"));
      // A failed flush of the directory after the rename is reported, the
      // new file in place.
      EXPECT_TRUE(copied ? now == newBytes : (now == oldBytes || now == newBytes))
          << "operation " << n << " failed with " << error;
      EXPECT_EQ(CopySafetyNames(dir.File("to")), std::vector<std::string>{"g.scl"}) << n;
      EXPECT_EQ(ReadBytes(dir.File("g.scl")), newBytes) << n;
    }
  }
}

TEST(CopyHostFileFaults, AFullDiskReportsNoRoomAndErasesThePartialCopy) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("to"));
  WriteBytes(dir.File("g.scl"), Pattern(9000, 2));
  ScopedHostFault full(HostOpWrite, 3, ErrDiskFull, true);
  CoreMessage m;
  EXPECT_FALSE(CopyHostFile(dir.File("g.scl"), dir.File("to/g.scl"), false, nullptr, &m));
  EXPECT_EQ(m.kind, MessageKind::NoRoomToCopy);
  EXPECT_TRUE(CopySafetyNames(dir.File("to")).empty());
}

// The image batch as the copy command runs it: each selected file in turn,
// stopping at the first that fails.
bool CopyBatch(const std::string& src, const std::string& dst, const std::vector<int>& indices) {
  HostFile source, dest;
  if (!source.Open(src, HostFile::Mode::ReadOnly) || !dest.Open(dst, HostFile::Mode::ReadWrite)) return false;
  Catalogue catalogue;
  WriteBatch batch;
  if (!ReadCatalogue(source, catalogue) || !StartWriteBatch(dest, batch)) return false;
  for (int index : indices)
    if (!CopyImageEntry(source, catalogue, index, dest, batch, nullptr)) return false;
  return true;
}

TEST(CopyImageFaults, ABatchCutOffAnywhereLeavesTheOldFilesPlusWholeCopies) {
  ScratchDir dir;
  ImageBuilder s, d;
  std::vector<Bytes> data;
  std::vector<FileSpec> files = {{"one", 'C', 0, 768, 3}, {"two", 'B', 10, 10, 1}, {"three", 'C', 0, 1280, 5}};
  for (size_t i = 0; i < files.size(); ++i) data.push_back(s.AddFile(files[i], static_cast<uint8_t>(10 + i)));
  s.Save(dir.File("s.trd"));
  const Bytes kept = d.AddFile({"kept", 'C', 0, 512, 2}, 1);
  d.Save(dir.File("d.trd"));
  const std::vector<int> all = {0, 1, 2};
  uint32_t total = 0;
  {
    ScopedHostFault count(kCutKinds, 0, ErrWriteFault);
    ASSERT_TRUE(CopyBatch(dir.File("s.trd"), dir.File("d.trd"), all));
    total = HostFaultCount();
  }
  ASSERT_GT(total, 10u);
  for (uint32_t n = 1; n <= total; ++n) {
    d.Save(dir.File("d.trd"));
    {
      ScopedHostFault cut(kCutKinds, n, ErrWriteFault);
      CopyBatch(dir.File("s.trd"), dir.File("d.trd"), all);
    }
    const std::string problems = ImageProblems(dir.File("d.trd"));
    EXPECT_EQ(problems, "") << "operation " << n;
    const Bytes out = ReadBytes(dir.File("d.trd"));
    Catalogue c;
    std::copy_n(out.begin(), c.size(), c.begin());
    const int end = CatalogueEnd(c);
    ASSERT_GE(end, 1) << n;
    ASSERT_LE(end, 4) << n;
    EXPECT_EQ(EntryAt(c, 0).name[0], 'k') << n;
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), out.begin() + 256 * FirstLogicalSector(EntryAt(c, 0))));
    // Every entry that is visible is a whole copy, in the order named.
    for (int i = 1; i < end; ++i) {
      const CatalogueEntry e = EntryAt(c, i);
      const Bytes header = HeaderBytes(files[static_cast<size_t>(i - 1)]);
      EXPECT_TRUE(std::equal(header.begin(), header.end(), out.begin() + 16 * i)) << n << " entry " << i;
      const Bytes& want = data[static_cast<size_t>(i - 1)];
      EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin() + 256 * FirstLogicalSector(e)))
          << n << " entry " << i;
    }
    // The disk-information sector is written before the entry that makes a
    // file visible, so it may count one file more: unused space, no loss.
    EXPECT_GE(out[2048 + 0xE4], end) << n;
    EXPECT_LE(out[2048 + 0xE4], end + 1) << n;
  }
}

// ---- dialogs that replace a host file ----

class ReplaceFaultTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::string saved;
  void SetUp() override {
    saved = std::filesystem::current_path();
    tree.Dir("img");
    tree.Dir("out");
  }
  void TearDown() override { std::filesystem::current_path(saved); }
  void Panels(const std::string& l, const std::string& r) {
    SetUpPanel(LeftPanelState, LeftPanel, tree.Dos(l));
    SetUpPanel(RightPanelState, RightPanel, tree.Dos(r));
    ActivePanel = LeftPanel;
    int err = 0;
    ChangeDirectory(RightPanelState.directory, &err);
    ReadDirectoryPanel(RightPanelState, "");
    ChangeDirectory(LeftPanelState.directory, &err);
    ReadDirectoryPanel(LeftPanelState, "");
  }
};

TEST_F(ReplaceFaultTest, AnExtractionOverAnArchiveCutOffAnywhereKeepsTheOldArchiveOrGivesTheNewOne) {
  ImageBuilder image;
  const Bytes data = image.AddFile({"game", 'C', 0, 1024, 4}, 3);
  image.Save(tree.Host("img/s.trd"));
  const Bytes oldBytes = Pattern(3000, 7);
  const Bytes newBytes = SclBytes({{"game", 'C', 0, 1024, 4}}, {data});
  auto run = [&](uint32_t failAt, uint32_t* count) {
    WriteBytes(tree.Host("out/game.scl"), oldBytes);
    Panels("img", "out");
    ASSERT_TRUE(OpenImagePanel(LeftPanelState, "s.trd"));
    LeftPanelState.cursor = 2;
    HeadlessBackend& b = StartHeadless();
    b.Char(13).Char(13);  // the name as offered; overwrite
    if (failAt) b.Char(13);  // OK to the message of the cut
    ScopedHostFault cut(kCutKinds, failAt, ErrDiskFull);
    ExtractFiles(ExtractForm::Scl);
    if (count) *count = HostFaultCount();
  };
  uint32_t total = 0;
  run(0, &total);
  ASSERT_EQ(ReadBytes(tree.Host("out/game.scl")), newBytes);
  ASSERT_GT(total, 5u);
  for (uint32_t n = 1; n <= total; ++n) {
    run(n, nullptr);
    const Bytes now = ReadBytes(tree.Host("out/game.scl"));
    EXPECT_TRUE(now == oldBytes || now == newBytes) << "operation " << n;
    EXPECT_EQ(CopySafetyNames(tree.Host("out")), std::vector<std::string>{"game.scl"}) << n;
  }
}

TEST_F(ReplaceFaultTest, MakingAnImageOverAnOldOneCutOffAnywhereKeepsTheOldOneOrGivesABlankOne) {
  ImageBuilder full;
  full.AddFile({"keep", 'C', 0, 256, 4}, 3);
  ImageBuilder blank;
  blank.SetTitle("Title");
  auto run = [&](unsigned kinds, uint32_t failAt, uint32_t* count) {
    full.Save(tree.Host("out/old.trd"));
    Panels("out", "img");
    HeadlessBackend& b = StartHeadless();
    b.Text("old").Char(13).Char(13);
    if (failAt) b.Char(13);  // OK to the message of the cut
    ScopedHostFault cut(kinds, failAt, ErrDiskFull);
    MakeImage();
    if (count) *count = HostFaultCount();
  };
  // Every operation, each in turn: the blank image is written in one.
  std::vector<std::pair<unsigned, uint32_t>> cuts;
  uint32_t others = 0, writes = 0;
  run(kCutKinds & ~HostOpWrite, 0, &others);
  run(HostOpWrite, 0, &writes);
  ASSERT_EQ(ReadBytes(tree.Host("out/old.trd")), blank.bytes);
  ASSERT_GE(others, 3u);  // the work file made, flushed, renamed
  ASSERT_EQ(writes, 1u);
  for (uint32_t n = 1; n <= others; ++n) cuts.emplace_back(kCutKinds & ~HostOpWrite, n);
  for (uint32_t n = 1; n <= writes; ++n) cuts.emplace_back(HostOpWrite, n);
  for (const auto& [kinds, n] : cuts) {
    run(kinds, n, nullptr);
    const Bytes now = ReadBytes(tree.Host("out/old.trd"));
    EXPECT_TRUE(now == full.bytes || now == blank.bytes) << "operation " << n;
    EXPECT_EQ(CopySafetyNames(tree.Host("out")), std::vector<std::string>{"old.trd"}) << n;
  }
}

}  // namespace

/*
 * Copies whole host files, and single catalogue entries from one disk image to another, then reads
 * the results back byte by byte. The host tests also list the target directory, because a copy
 * goes through a work file beside the target that must be gone at the end. The image tests build
 * both images first, open them together with the source's catalogue and a write batch, and then
 * copy entries by index. Where a copy is refused, the target image must equal its earlier bytes.
 */
#include "fileops/copy_core.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "fileops/beside_core.h"
#include "formats/image_fixture.h"

namespace {

// Sorted, because directory iteration has no fixed order and the callers compare whole lists.
std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CopyHostFile, CopiesEveryByteAndReportsEachBlockThenTheEmptyRead) {
  ScratchDir dir;
  const Bytes data = Pattern(5000, 3);
  WriteBytes(dir.File("a.scl"), data);
  std::filesystem::create_directory(dir.File("to"));
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  CoreMessage m;
  ASSERT_TRUE(CopyHostFile(dir.File("a.scl"), dir.File("to/a.scl"), false,
                           [&](uint32_t done, uint32_t size) { calls.emplace_back(done, size); }, &m));
  EXPECT_EQ(ReadBytes(dir.File("to/a.scl")), data);
  // 5000 bytes go as 2048, 2048 and 904. The read that finds nothing more reports the full count
  // again, hence four calls.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {2048, 5000}, {4096, 5000}, {5000, 5000}, {5000, 5000}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(DirectoryNames(dir.File("to")), std::vector<std::string>{"a.scl"});
}

TEST(CopyHostFile, AnEmptyFileGivesAnEmptyTarget) {
  ScratchDir dir;
  WriteBytes(dir.File("e.$b"), {});
  std::filesystem::create_directory(dir.File("to"));
  int calls = 0;
  ASSERT_TRUE(CopyHostFile(dir.File("e.$b"), dir.File("to/e.$b"), false, [&](uint32_t, uint32_t) { ++calls; },
                           nullptr));
  EXPECT_TRUE(FileThere(dir.File("to/e.$b")));
  EXPECT_TRUE(ReadBytes(dir.File("to/e.$b")).empty());
  // With no data there is still the one read that finds the end, and it reports too.
  EXPECT_EQ(calls, 1);
}

TEST(CopyHostFile, ReplacesAnExistingTargetWhole) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("to"));
  WriteBytes(dir.File("g.trd"), Pattern(3000, 1));
  // The old target is longer than the new one, so a copy that wrote over it without cutting it off
  // would leave 6000 old bytes at the end.
  WriteBytes(dir.File("to/g.trd"), Pattern(9000, 2));
  ASSERT_TRUE(CopyHostFile(dir.File("g.trd"), dir.File("to/g.trd"), false, nullptr, nullptr));
  EXPECT_EQ(ReadBytes(dir.File("to/g.trd")), Pattern(3000, 1));
  EXPECT_EQ(DirectoryNames(dir.File("to")), std::vector<std::string>{"g.trd"});
}

TEST(CopyHostFile, AReadOnlySourceGivesAReadOnlyTargetWhenAsked) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("to"));
  WriteBytes(dir.File("r.scl"), Pattern(100, 1));
  // The source is not made read-only here; the third argument alone asks for it. The mask 0222
  // covers the write bits of owner, group and others.
  ASSERT_TRUE(CopyHostFile(dir.File("r.scl"), dir.File("to/r.scl"), true, nullptr, nullptr));
  struct stat st;
  ASSERT_EQ(::stat(dir.File("to/r.scl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST(CopyHostFile, RefusesTheSameFileAndADirectoryTarget) {
  ScratchDir dir;
  WriteBytes(dir.File("s.scl"), Pattern(100, 1));
  std::filesystem::create_directory(dir.File("sub"));
  std::filesystem::create_directory(dir.File("sub/s.scl"));
  CoreMessage m;
  // The two paths differ as text but lead to the same file, so comparing the strings as given
  // would not catch it. Opening such a target for writing could destroy the source, which is why
  // its bytes are checked at the end.
  EXPECT_FALSE(CopyHostFile(dir.File("s.scl"), dir.File("./s.scl"), false, nullptr, &m));
  EXPECT_EQ(m.kind, MessageKind::CopyItself);
  EXPECT_FALSE(CopyHostFile(dir.File("s.scl"), dir.File("sub/s.scl"), false, nullptr, &m));
  EXPECT_EQ(m.kind, MessageKind::CantOpenFile);
  EXPECT_EQ(ReadBytes(dir.File("s.scl")), Pattern(100, 1));
}

TEST(CopyHostFile, AMissingSourceIsNamedAndNothingIsCreated) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("to"));
  CoreMessage m;
  EXPECT_FALSE(CopyHostFile(dir.File("none.scl"), dir.File("to/none.scl"), false, nullptr, &m));
  EXPECT_EQ(m.kind, MessageKind::CantOpenFile);
  // The message must carry the source path, not the target's.
  EXPECT_EQ(m.first, dir.File("none.scl"));
  EXPECT_TRUE(DirectoryNames(dir.File("to")).empty());
}

TEST(CopyHostFile, AWorkFileLeftByACutOffRunIsReplacedAndGone) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("to"));
  WriteBytes(dir.File("k.scl"), Pattern(700, 4));
  // Stands in for a run that was cut off: 50 bytes of another pattern under the very name the copy
  // will use for its work file.
  WriteBytes(BesideWorkPath(dir.File("to/k.scl")), Pattern(50, 9));
  ASSERT_TRUE(CopyHostFile(dir.File("k.scl"), dir.File("to/k.scl"), false, nullptr, nullptr));
  EXPECT_EQ(ReadBytes(dir.File("to/k.scl")), Pattern(700, 4));
  EXPECT_EQ(DirectoryNames(dir.File("to")), std::vector<std::string>{"k.scl"});
}

// ---- image to image ----

struct TwoImages {
  ScratchDir dir;
  // Both paths are built from dir, so dir has to be declared before them.
  std::string src = dir.File("src.trd"), dst = dir.File("dst.trd");
  HostFile source, dest;
  Catalogue catalogue{};
  WriteBatch batch;
  // Call this after both images are saved, as it reads the source's catalogue and starts the batch
  // from the target as they are on disk.
  void Open() {
    ASSERT_TRUE(source.Open(src, HostFile::Mode::ReadOnly));
    ASSERT_TRUE(dest.Open(dst, HostFile::Mode::ReadWrite));
    ASSERT_TRUE(ReadCatalogue(source, catalogue));
    ASSERT_TRUE(StartWriteBatch(dest, batch));
  }
};

TEST(CopyImageEntry, AppendsAtTheFirstFreeSectorAndNamesAreNotCompared) {
  TwoImages t;
  ImageBuilder s, d;
  const Bytes data = s.AddFile({"prog", 'B', 300, 290, 2}, 5);
  s.Save(t.src);
  d.AddFile({"prog", 'B', 1, 1, 3}, 6);
  d.Save(t.dst);
  t.Open();
  CoreMessage m;
  ASSERT_TRUE(CopyImageEntry(t.source, t.catalogue, 0, t.dest, t.batch, &m));
  t.dest.Close();
  // The target's own file takes sectors 16 to 18, after the 16 sectors of track 0. The copy takes
  // 19 and 20, which makes 21 the next free one: track 1, sector 5.
  const Bytes out = ReadBytes(t.dst);
  // Entry 1: the same 14 bytes, placed at logical sector 19 (track 1, sector 3).
  const Bytes header = HeaderBytes({"prog", 'B', 300, 290, 2});
  EXPECT_TRUE(std::equal(header.begin(), header.end(), out.begin() + 16));
  // The last two bytes of an entry are its first sector and then its track. They are the part of
  // the entry that a copy has to change.
  EXPECT_EQ(out[16 + 14], 3);
  EXPECT_EQ(out[16 + 15], 1);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 256 * 19));
  EXPECT_EQ(out[2048 + 0xE4], 2);                       // file count
  // The free count is stored low byte first. An image has 160 * 16 = 2560 sectors, of which 21 are
  // now in use.
  EXPECT_EQ(out[2048 + 0xE5] | out[2048 + 0xE6] << 8, 2560 - 21);
  EXPECT_EQ(out[2048 + 0xE1], 5);
  EXPECT_EQ(out[2048 + 0xE2], 1);
}

TEST(CopyImageEntry, AFullCatalogueIsRefusedBeforeAnySectorIsWritten) {
  TwoImages t;
  ImageBuilder s, d;
  s.AddFile({"one", 'C', 0, 256, 1}, 1);
  s.Save(t.src);
  // 128 entries fill the catalogue, yet they use only 16 + 128 = 144 of the 2560 sectors. The
  // refusal can therefore come only from the lack of an entry.
  for (int i = 0; i < 128; ++i) d.AddFile({"f" + std::to_string(i), 'C', 0, 256, 1}, 2);
  d.Save(t.dst);
  const Bytes before = ReadBytes(t.dst);
  t.Open();
  CoreMessage m;
  EXPECT_FALSE(CopyImageEntry(t.source, t.catalogue, 0, t.dest, t.batch, &m));
  EXPECT_EQ(m.kind, MessageKind::DirectoryFull);
  EXPECT_EQ(ReadBytes(t.dst), before);
}

TEST(CopyImageEntry, TenFreeSectorsTakeTenButNotTwenty) {
  TwoImages t;
  ImageBuilder s, d;
  s.AddFile({"big", 'C', 0, 0, 20}, 1);
  const Bytes small = s.AddFile({"small", 'C', 0, 0, 10}, 2);
  s.Save(t.src);
  // First free: track 159, sector 6, so 10 sectors are left.
  d.Info(0xE1) = 6;
  d.Info(0xE2) = 159;
  d.SetFreeSectors(10);
  d.PutEntry(0, {"filler", 'C', 0, 0, 255}, 1, 0);
  d.Info(0xE4) = 1;
  d.Save(t.dst);
  const Bytes before = ReadBytes(t.dst);
  t.Open();
  CoreMessage m;
  EXPECT_FALSE(CopyImageEntry(t.source, t.catalogue, 0, t.dest, t.batch, &m));
  EXPECT_EQ(m.kind, MessageKind::NoRoomToCopy);
  EXPECT_EQ(ReadBytes(t.dst), before);
  // The same batch is used again, so a refused copy must leave it fit for the next one.
  ASSERT_TRUE(CopyImageEntry(t.source, t.catalogue, 1, t.dest, t.batch, &m));
  t.dest.Close();
  const Bytes out = ReadBytes(t.dst);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), out.end() - 2560));  // ends on the last sector
  EXPECT_EQ(out[2048 + 0xE5] | out[2048 + 0xE6] << 8, 0);
  // The disk is exactly full, so the next free place is track 160, sector 0, one past the last
  // track.
  EXPECT_EQ(out[2048 + 0xE2], 160);
  EXPECT_EQ(out[2048 + 0xE1], 0);
}

TEST(CopyImageEntry, AnEntryRunningPastTheImageIsNamedNotRead) {
  TwoImages t;
  ImageBuilder s, d;
  // Starts at sector 159 * 16 = 2544 and claims 40, so it would end at 2584, beyond the 2560 of
  // the image.
  s.PutEntry(0, {"broken", 'C', 0, 0, 40}, 159, 0);
  s.Info(0xE4) = 1;
  s.Save(t.src);
  d.Save(t.dst);
  const Bytes before = ReadBytes(t.dst);
  t.Open();
  CoreMessage m;
  EXPECT_FALSE(CopyImageEntry(t.source, t.catalogue, 0, t.dest, t.batch, &m));
  EXPECT_EQ(m.kind, MessageKind::BadAllocation);
  EXPECT_EQ(ReadBytes(t.dst), before);
}

TEST(CopyImageEntry, CopyingIntoTheSameImageAppendsADuplicate) {
  TwoImages t;
  ImageBuilder s;
  const Bytes data = s.AddFile({"twice", 'C', 0, 512, 2}, 8);
  s.Save(t.src);
  // Must come before Open, so that the read-only source and the writable target become two handles
  // on one file.
  t.dst = t.src;
  t.Open();
  CoreMessage m;
  ASSERT_TRUE(CopyImageEntry(t.source, t.catalogue, 0, t.dest, t.batch, &m));
  t.dest.Close();
  const Bytes out = ReadBytes(t.src);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 14, out.begin() + 16));
  // The original holds sectors 16 and 17, so the duplicate begins at 18.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 256 * 18));
  EXPECT_EQ(out[2048 + 0xE4], 2);
}

}  // namespace

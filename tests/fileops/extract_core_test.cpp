/*
 * Tests copying entries out of a disk image into SCL archives and HoBeta files. Results are
 * compared with bytes built independently from the same file specs, and two tests also write the
 * extracted file back into a blank image to compare the full round trip. The refusal tests check
 * that an existing target keeps its bytes and that a missing one is not created.
 */
#include "fileops/extract_core.h"

#include <gtest/gtest.h>

#include "fileops/write_source_core.h"
#include "formats/image_fixture.h"

// An image of four files, the third of them deleted. The specs and data vectors run in parallel:
// data[i] holds the sectors of specs[i], each filled from a different seed so that mixed-up files
// would be noticed.
struct Sample {
  ImageBuilder image;
  std::vector<FileSpec> specs = {{"boot", 'B', 120, 120, 1}, {"code", 'C', 32768, 6912, 27},
                                 {"\x01" "old", 'C', 1, 2, 2}, {"text", 'W', 0, 700, 3}};
  std::vector<Bytes> data;
  Sample() {
    image.SetTitle("sample");
    for (size_t i = 0; i < specs.size(); ++i) data.push_back(image.AddFile(specs[i], static_cast<uint8_t>(i + 1)));
    image.Info(0xF4) = 1;
  }
};

// Uses EXPECT because an ASSERT can't be used in a function that returns a value. A failed open is
// recorded, but the calling test carries on with the unopened file.
static HostFile OpenRo(const std::string& path) {
  HostFile f;
  EXPECT_TRUE(f.Open(path, HostFile::Mode::ReadOnly)) << path;
  return f;
}

TEST(ExtractToScl, WritesTheChosenEntriesInTheGivenOrder) {
  ScratchDir dir;
  Sample s;
  s.image.Save(dir.File("s.trd"));
  HostFile image = OpenRo(dir.File("s.trd"));
  const int chosen[] = {1, 2, 3};
  ASSERT_TRUE(ExtractToScl(image, chosen, dir.File("out.scl"), nullptr));
  // The deleted entry keeps its byte 1 in the record.
  EXPECT_EQ(ReadBytes(dir.File("out.scl")),
            SclBytes({s.specs[1], s.specs[2], s.specs[3]}, {s.data[1], s.data[2], s.data[3]}));
}

TEST(ExtractToScl, RoundTripThroughAnArchiveIsByteExact) {
  ScratchDir dir;
  ImageBuilder original;
  original.SetTitle("round");
  original.AddFile({"one", 'B', 5, 6, 1}, 1);
  original.AddFile({"two", 'C', 7, 8, 16}, 2);
  original.AddFile({"three", '#', 9, 10, 250}, 3);
  original.Save(dir.File("o.trd"));
  HostFile image = OpenRo(dir.File("o.trd"));
  const int all[] = {0, 1, 2};
  ASSERT_TRUE(ExtractToScl(image, all, dir.File("o.scl"), nullptr));

  // The title is given again here because an SCL archive carries none. Start positions are not in
  // the archive either; they match since the original files lie one after another from the first
  // data sector, in the same order.
  ASSERT_TRUE(FormatBlank(dir.File("copy.trd"), "round", nullptr));
  HostFile copy;
  ASSERT_TRUE(copy.Open(dir.File("copy.trd"), HostFile::Mode::ReadWrite));
  WriteBatch batch;
  ASSERT_TRUE(StartWriteBatch(copy, batch));
  ASSERT_TRUE(WriteSource(dir.File("o.scl"), copy, batch, nullptr));
  copy.Close();
  EXPECT_EQ(ReadBytes(dir.File("copy.trd")), original.bytes);
}

TEST(ExtractToHoBeta, WritesHeaderAndSectorsAndRoundTrips) {
  ScratchDir dir;
  Sample s;
  s.image.Save(dir.File("s.trd"));
  HostFile image = OpenRo(dir.File("s.trd"));
  ASSERT_TRUE(ExtractToHoBeta(image, 1, dir.File("code.$c"), nullptr));
  const Bytes hob = ReadBytes(dir.File("code.$c"));
  EXPECT_EQ(hob.size(), 17u + 256 * 27);
  EXPECT_EQ(hob, HoBetaBytes(s.specs[1], s.data[1]));

  ASSERT_TRUE(FormatBlank(dir.File("copy.trd"), "", nullptr));
  HostFile copy;
  ASSERT_TRUE(copy.Open(dir.File("copy.trd"), HostFile::Mode::ReadWrite));
  WriteBatch batch;
  ASSERT_TRUE(StartWriteBatch(copy, batch));
  ASSERT_TRUE(WriteSource(dir.File("code.$c"), copy, batch, nullptr));
  copy.Close();
  // AddFile supplies the directory entry and the disk information, but its seed 0 filler is not
  // the extracted data. FillSectors then puts the real sectors in place, from sector 16, the first
  // one after track 0.
  ImageBuilder expected;
  expected.AddFile(s.specs[1], 0);
  expected.FillSectors(16, 27, s.data[1]);
  EXPECT_EQ(ReadBytes(dir.File("copy.trd")), expected.bytes);
}

TEST(Extract, RefusesEntriesOffTheImageAndNeverTouchesTheTarget) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"ok", 'C', 0, 0, 1}, 1);
  b.PutEntry(1, {"far", 'C', 0, 0, 20}, 159, 0);  // runs past sector 2559
  b.Save(dir.File("b.trd"));
  WriteBytes(dir.File("keep.scl"), Bytes{1, 2, 3});
  HostFile image = OpenRo(dir.File("b.trd"));
  // The good entry comes first, so a failure found at the second must still leave the target
  // alone.
  const int both[] = {0, 1};
  CoreMessage m;
  EXPECT_FALSE(ExtractToScl(image, both, dir.File("keep.scl"), &m));
  EXPECT_EQ(MessageText(m), "Bad allocation of file \"far     <C>\".");
  EXPECT_EQ(ReadBytes(dir.File("keep.scl")), (Bytes{1, 2, 3}));
  EXPECT_FALSE(ExtractToHoBeta(image, 1, dir.File("far.$c"), &m));
  EXPECT_FALSE(FileThere(dir.File("far.$c")));
  const int outside[] = {2};
  EXPECT_FALSE(ExtractToScl(image, outside, dir.File("x.scl"), &m));
  EXPECT_FALSE(FileThere(dir.File("x.scl")));
}

TEST(Extract, RefusesToWriteOverTheImageItReads) {
  ScratchDir dir;
  Sample s;
  s.image.Save(dir.File("s.trd"));
  HostFile image = OpenRo(dir.File("s.trd"));
  const int one[] = {0};
  CoreMessage m;
  EXPECT_FALSE(ExtractToScl(image, one, dir.File("s.trd"), &m));
  EXPECT_EQ(MessageText(m), "You can't copy a file to itself.");
  // The same file under another spelling of its path: comparing the path strings would miss it.
  EXPECT_FALSE(ExtractToHoBeta(image, 0, dir.File("./s.trd"), &m));
  EXPECT_EQ(ReadBytes(dir.File("s.trd")), s.image.bytes);
}

TEST(ExtractToScl, AnArchiveOfNoFilesIsTheEmptyArchive) {
  ScratchDir dir;
  ImageBuilder().Save(dir.File("e.trd"));
  HostFile image = OpenRo(dir.File("e.trd"));
  ASSERT_TRUE(ExtractToScl(image, {}, dir.File("e.scl"), nullptr));
  // The signature, a file count of 0, then the sum of all bytes before it as four bytes, low byte
  // first: the letters add up to 597, which is 0x0255.
  EXPECT_EQ(ReadBytes(dir.File("e.scl")), (Bytes{'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', 0, 0x55, 0x02, 0, 0}));
}

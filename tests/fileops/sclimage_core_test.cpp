// An SCL archive laid out as an image in memory: the image an independent
// converter makes of it, sealed against every writer, and the archive's
// damage refused as Write refuses it.
#include "fileops/sclimage_core.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/image_fixture.h"
#include "platform/hostfile.h"
#include "shell/panel_fixture.h"

namespace {

// Checks the laying out of an archive as a disk image: its contents against another converter, its
// resistance to writing, and its refusal of damaged input. The good archive built here serves all
// three tests, and the refused cases are mostly made by altering a copy of it. A file's data gets
// its own pattern start (1, 8, 15, 22), so data placed under the wrong file shows up. The result
// is held by a StagedFile and read back through its path, as any file on the disk would be.
std::vector<FileSpec> SclimageCoreSomeFiles(std::vector<Bytes>& data) {
  const std::vector<FileSpec> files = {{"boot", 'B', 100, 300, 2}, {"screen", 'C', 16384, 6912, 27},
                                       {"code", 'C', 32768, 1000, 4}, {"words", 'W', 0, 135, 1}};
  for (size_t i = 0; i < files.size(); ++i) data.push_back(Pattern(256 * files[i].sectors, static_cast<uint8_t>(7 * i + 1)));
  return files;
}

TEST(SclImageCore, TheLaidOutImageIsTheOneScl2trdMakes) {
  ASSERT_EQ(std::system("command -v scl2trd >/dev/null 2>&1"), 0) << "scl2trd is missing: install fuse-emulator-utils";
  TempTree tree;
  std::vector<Bytes> data;
  WriteBytes(tree.Host("game.scl"), SclBytes(SclimageCoreSomeFiles(data), data));
  ASSERT_EQ(std::system(("scl2trd " + tree.Host("game.scl") + " " + tree.Host("ref.trd") + " >/dev/null").c_str()), 0);
  StagedFile image;
  CoreMessage m;
  ASSERT_TRUE(LaySclOutAsImage(tree.Host("game.scl"), image, &m)) << MessageText(m);
  const Bytes ref = ReadBytes(tree.Host("ref.trd")), mine = ReadBytes(image.Path());
  ASSERT_EQ(ref.size(), mine.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    // The title and the converter's signature after the disk-info sector differ.
    if ((i >= 0x8F5 && i <= 0x8FC) || i == 0x900 || i == 0x901) continue;
    ASSERT_EQ(ref[i], mine[i]) << "offset " << i;
  }
  // The staged file's own path maps back to the archive's name.
  EXPECT_EQ(StagedFileName(image.Path()), "game.scl");
}

TEST(SclImageCore, NoWriterChangesTheLaidOutImageNotEvenTheSuperuser) {
  TempTree tree;
  std::vector<Bytes> data;
  WriteBytes(tree.Host("game.scl"), SclBytes(SclimageCoreSomeFiles(data), data));
  StagedFile image;
  ASSERT_TRUE(LaySclOutAsImage(tree.Host("game.scl"), image, nullptr));
  const Bytes before = ReadBytes(image.Path());
  EXPECT_FALSE(HostFileWritable(image.Path()));
  HostFile f;
  if (f.Open(image.Path(), HostFile::Mode::ReadWrite)) {  // only the superuser gets this far
    const uint8_t byte = 0x55;
    EXPECT_FALSE(f.WriteAt(0, &byte, 1));
    // Changing the length is tried as well as changing a byte, since a file can be damaged either
    // way.
    EXPECT_FALSE(f.Truncate(10));
  }
  f.Close();
  // Creating a file at the path would empty the one already there, so this must fail too.
  EXPECT_FALSE(f.Create(image.Path()));
  EXPECT_EQ(ReadBytes(image.Path()), before);
}

TEST(SclImageCore, ADamagedArchiveIsRefusedWithTheMessageWriteGives) {
  std::vector<Bytes> data;
  const std::vector<FileSpec> files = SclimageCoreSomeFiles(data);
  const Bytes good = SclBytes(files, data);
  struct Case {
    const char* what;
    Bytes bytes;
    MessageKind kind;
  };
  Bytes badSum = good;
  // Flips one bit of the stored sum and leaves the files as they were, so only the sum can give
  // the archive away.
  badSum[badSum.size() - 1] ^= 1;
  Bytes moreFiles = good;
  moreFiles[8] = 5;  // a count the records and the size do not bear out
  std::vector<FileSpec> empty = files;
  empty[1].sectors = 0;
  std::vector<Bytes> emptyData = data;
  // The data is emptied along with the count, so size and sum agree with the records and the zero
  // count is the only thing wrong.
  emptyData[1].clear();
  // The 300 bytes cut off are the 4 of the checksum, the 256 of "words" and the last 40 of "code".
  Bytes truncated(good.begin(), good.end() - 300);
  // The archive itself is well formed, but 20 * 255 = 5100 sectors are more than the 2544 a disk
  // has after track 0. That is why the message expected is a different one.
  std::vector<FileSpec> many(20, FileSpec{"big", 'C', 0, 65280, 255});
  std::vector<Bytes> manyData(20, Bytes(255 * 256, 0));
  const Case cases[] = {
      {"a wrong checksum", badSum, MessageKind::WrongScl},
      {"a file count that lies", moreFiles, MessageKind::WrongScl},
      {"a file of no sectors", SclBytes(empty, emptyData), MessageKind::WrongScl},
      {"a cut-off archive", truncated, MessageKind::WrongScl},
      {"more sectors than a disk holds", SclBytes(many, manyData), MessageKind::NoRoomToCopy},
  };
  TempTree tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(tree.Host("bad.scl"), c.bytes);
    StagedFile image;
    CoreMessage m;
    EXPECT_FALSE(LaySclOutAsImage(tree.Host("bad.scl"), image, &m));
    EXPECT_EQ(m.kind, c.kind);
    // A refusal must also leave the caller's StagedFile closed, with no half-made image in it.
    EXPECT_FALSE(image.IsOpen());
  }
}

}  // namespace

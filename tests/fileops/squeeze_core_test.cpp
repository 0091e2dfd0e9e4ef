/*
 * Tests squeezing, which closes the gaps between files and drops deleted entries, and cleaning,
 * which zeroes sectors that no entry uses and moves nothing. The images are built in memory,
 * saved, processed, and compared whole with an expected copy, so a stray change to any byte fails
 * the test. A position is given as track and sector or as one number, 16 * track + sector, with
 * files starting at 16 and the disk ending at 2560. Refusals must leave the image as it was and no
 * work file beside it.
 */
#include "fileops/squeeze_core.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "formats/image_fixture.h"
#include "platform/filereplace.h"

TEST(Squeeze, APackedImageIsAlreadySqueezed) {
  ScratchDir dir;
  ImageBuilder blank;
  blank.Save(dir.File("blank.trd"));
  ImageBuilder packed;
  packed.AddFile({"a", 'C', 0, 0, 3}, 1);
  packed.AddFile({"b", 'C', 0, 0, 2}, 2);
  packed.Save(dir.File("packed.trd"));
  for (const char* name : {"blank.trd", "packed.trd"}) {
    CoreMessage m;
    EXPECT_FALSE(CheckSqueeze(dir.File(name), &m)) << name;
    EXPECT_EQ(MessageText(m), "Disk already squeezed.") << name;
    EXPECT_EQ(MessageTopic(m.kind), "DiskSqueezed");
    // SqueezeImage makes the check again itself, so it refuses a packed image even if the caller
    // did not ask CheckSqueeze first.
    EXPECT_FALSE(SqueezeImage(dir.File(name), &m)) << name;
    EXPECT_EQ(m.kind, MessageKind::DiskSqueezed);
    EXPECT_FALSE(FileThere(ReplaceWorkPath(dir.File(name))));
  }
  EXPECT_EQ(ReadBytes(dir.File("packed.trd")), packed.bytes);
}

TEST(Squeeze, DropsDeletedEntriesAndPacksInCatalogueOrder) {
  ScratchDir dir;
  ImageBuilder b;
  b.SetTitle("keepme");
  // Entry 0 lies at track 5, entry 1 at track 1, entry 2 is deleted, and
  // entry 3 follows a gap.
  const Bytes d0 = Pattern(256 * 3, 1), d1 = Pattern(256 * 2, 2), d2 = Pattern(256, 3), d3 = Pattern(256 * 4, 4);
  // Placed at 5 * 16 = 80 but first in the catalogue, so it moves to 16, where "one" still has its
  // data. Copying in catalogue order within a single image would overwrite "one" before it was
  // moved.
  b.PutEntry(0, {"zero", 'B', 10, 11, 3}, 5, 0);
  b.FillSectors(80, 3, d0);
  b.PutEntry(1, {"one", 'C', 12, 13, 2}, 1, 0);
  b.FillSectors(16, 2, d1);
  // A first name byte of 1 marks the entry as deleted.
  b.PutEntry(2, {"\x01" "two", 'C', 0, 0, 1}, 1, 2);
  b.FillSectors(18, 1, d2);
  b.PutEntry(3, {"three", 'D', 14, 15, 4}, 9, 9);
  b.FillSectors(153, 4, d3);
  // The first free sector follows "three": 153 + 4 = 157, which is track 9, sector 13. The file
  // count of 4 below includes the deleted entry.
  b.Info(0xE2) = 9;
  b.Info(0xE1) = 13;
  b.Info(0xE4) = 4;
  b.Info(0xF4) = 1;
  b.SetFreeSectors(2560 - 157);
  b.Save(dir.File("d.trd"));

  CoreMessage m;
  ASSERT_TRUE(CheckSqueeze(dir.File("d.trd"), &m));
  ASSERT_TRUE(SqueezeImage(dir.File("d.trd"), &m)) << MessageText(m);
  EXPECT_FALSE(FileThere(ReplaceWorkPath(dir.File("d.trd"))));

  ImageBuilder expected = b;  // the sectors after the new end keep their old contents
  // Clears the four 16-byte entries. Only three are put back, so the fourth slot stays zero and
  // ends the catalogue.
  for (int i = 0; i < 64; ++i) expected.bytes[i] = 0;
  expected.PutEntry(0, {"zero", 'B', 10, 11, 3}, 1, 0);
  expected.FillSectors(16, 3, d0);
  expected.PutEntry(1, {"one", 'C', 12, 13, 2}, 1, 3);
  expected.FillSectors(19, 2, d1);
  expected.PutEntry(2, {"three", 'D', 14, 15, 4}, 1, 5);
  expected.FillSectors(21, 4, d3);
  // The live files take 3 + 2 + 4 = 9 sectors from 16 on, so the first free one is 25: track 1,
  // sector 9.
  expected.Info(0xE1) = 9;
  expected.Info(0xE2) = 1;
  expected.Info(0xE4) = 3;
  expected.Info(0xF4) = 0;
  expected.SetFreeSectors(2560 - 25);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);
}

TEST(Squeeze, HundredSectorsEndAtTrack7Sector4) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"\x01" "gone", 'C', 0, 0, 10}, 1);
  b.AddFile({"a", 'C', 0, 0, 60}, 2);
  b.AddFile({"b", 'C', 0, 0, 40}, 3);
  b.Save(dir.File("d.trd"));
  WriteBytes(dir.File("w"), {});
  ASSERT_TRUE(SqueezeImage(dir.File("d.trd"), nullptr));
  const Bytes after = ReadBytes(dir.File("d.trd"));
  EXPECT_EQ(after.size(), 655360u);
  // 16 + 60 + 40 = 116 = 7 * 16 + 4. The free count, stored low byte first, is 2560 - 116 = 2444.
  EXPECT_EQ(after[2048 + 0xE2], 7);
  EXPECT_EQ(after[2048 + 0xE1], 4);
  EXPECT_EQ(after[2048 + 0xE5] | (after[2048 + 0xE6] << 8), 2444);
  EXPECT_EQ(after[2048 + 0xE4], 2);
}

TEST(Squeeze, RefusesBadCataloguesWithoutTouchingAnything) {
  ScratchDir dir;
  ImageBuilder badAllocation;
  badAllocation.AddFile({"ok", 'C', 0, 0, 1}, 1);
  // Starts at 159 * 16 = 2544 and would end at 2564, four sectors past the end of the disk.
  badAllocation.PutEntry(1, {"far", 'C', 0, 0, 20}, 159, 0);
  ImageBuilder overlap;
  overlap.PutEntry(0, {"a", 'C', 0, 0, 4}, 1, 0);
  // Covers sectors 18 to 21 while "a" covers 16 to 19, so they share 18 and 19.
  overlap.PutEntry(1, {"b", 'C', 0, 0, 4}, 1, 2);
  struct Case {
    const char* name;
    const ImageBuilder* image;
    const char* text;
  } cases[] = {
      {"alloc.trd", &badAllocation, "Bad allocation of file \"far     <C>\"."},
      {"overlap.trd", &overlap, "Files \"a       <C>\" and \"b       <C>\" has same sectors."},
  };
  for (const Case& c : cases) {
    c.image->Save(dir.File(c.name));
    CoreMessage m;
    EXPECT_FALSE(CheckSqueeze(dir.File(c.name), &m)) << c.name;
    EXPECT_EQ(MessageText(m), c.text);
    EXPECT_FALSE(SqueezeImage(dir.File(c.name), &m));
    EXPECT_EQ(MessageText(m), c.text);
    EXPECT_FALSE(CleanImage(dir.File(c.name), &m));
    EXPECT_EQ(MessageText(m), c.text);
    EXPECT_EQ(ReadBytes(dir.File(c.name)), c.image->bytes);
  }
  CoreMessage m;
  EXPECT_FALSE(CheckSqueeze(dir.File("none.trd"), &m));
  EXPECT_EQ(MessageText(m), "Can't open the file \"" + dir.File("none.trd") + "\".");
}

TEST(Squeeze, AFullWorkDiskLeavesTheImageUntouched) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"\x01" "gone", 'C', 0, 0, 1}, 1);
  b.AddFile({"big", 'C', 0, 0, 100}, 2);
  b.Save(dir.File("d.trd"));

  // Files may grow to 8 KiB only: the work file runs out of room after
  // track 0 and a few sectors. The image is not written before that.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit tight = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards. The image was
  // saved before this, as it could not be written under the limit.
  tight.rlim_cur = 8192;
  // Passing the limit raises SIGXFSZ, which by default ends the process; once ignored, the write
  // fails with an error that the code can report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  CoreMessage m;
  const bool ok = SqueezeImage(dir.File("d.trd"), &m);
  // Restored before the expectations, so that a failing one cannot leave the limit on later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(MessageText(m), "There isn't enough room to create temporary file.");
  EXPECT_EQ(MessageTopic(m.kind), "NoRoomToTMP");
  EXPECT_FALSE(FileThere(ReplaceWorkPath(dir.File("d.trd"))));
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes);
}

TEST(Clean, WipesOnlyWhatNoEntryUses) {
  ScratchDir dir;
  ImageBuilder b;
  b.bytes.assign(655360, 0x5A);  // old contents everywhere
  ImageBuilder fresh;
  // The disk-info sector comes from a blank image, since the fill above has overwritten it and the
  // file must still pass for a valid image.
  std::copy(fresh.bytes.begin() + 2048, fresh.bytes.begin() + 2304, b.bytes.begin() + 2048);
  b.PutEntry(0, {"live", 'C', 0, 0, 2}, 1, 0);
  // Takes sectors 20 to 22, which must survive although the entry is deleted. The name is split in
  // two literals because "dea" would otherwise be read as more digits of the hex escape.
  b.PutEntry(1, {"\x01" "dead", 'C', 0, 0, 3}, 1, 4);  // a gap at 18, 19
  b.PutEntry(2, {"end", 'C', 0, 0, 1}, 2, 0);
  b.bytes[48] = 0;  // end mark at entry 3; the rest of its slot keeps old bytes
  b.Save(dir.File("d.trd"));

  ASSERT_TRUE(CleanImage(dir.File("d.trd"), nullptr));
  Bytes expected = b.bytes;
  std::fill(expected.begin() + 48, expected.begin() + 2048, 0);  // the end mark's slot and all after it
  // Zeroes the sectors from the first number up to but not including the second.
  auto zero = [&](int from, int to) { std::fill(expected.begin() + 256 * from, expected.begin() + 256 * to, 0); };
  zero(18, 20);
  zero(23, 32);
  zero(33, 2560);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected);  // track 0 after the catalogue untouched
}

TEST(Clean, ADeletedRunLeavingTheDataAreaKeepsOnlyItsPartInside) {
  ScratchDir dir;
  ImageBuilder b;
  b.bytes.assign(655360, 0x33);
  ImageBuilder fresh;
  std::copy(fresh.bytes.begin() + 2048, fresh.bytes.begin() + 2304, b.bytes.begin() + 2048);
  // Only 16 to 19 lie in the data area, so the wiping starts at 20.
  b.PutEntry(0, {"\x01" "low", 'C', 0, 0, 20}, 0, 0);    // sectors 0..19
  // The disk ends at 2560, so only 2550 to 2559 are kept and the run's other 20 sectors count for
  // nothing.
  b.PutEntry(1, {"\x01" "high", 'C', 0, 0, 30}, 159, 6);  // 2550..2579
  // Sector 255 * 16 + 255 = 4335 is past the end of the disk, so this entry keeps nothing at all.
  b.PutEntry(2, {"\x01" "void", 'C', 0, 0, 255}, 255, 255);
  // The rest of the catalogue is zero beforehand, which leaves the data sectors as the only change
  // to expect.
  std::fill(b.bytes.begin() + 48, b.bytes.begin() + 2048, 0);
  b.Save(dir.File("d.trd"));
  ASSERT_TRUE(CleanImage(dir.File("d.trd"), nullptr));
  Bytes expected = b.bytes;
  std::fill(expected.begin() + 256 * 20, expected.begin() + 256 * 2550, 0);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected);
}

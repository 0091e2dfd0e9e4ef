/*
 * Tests deleting and undeleting directory entries in a disk image, and the choice of a default
 * image name. The image tests build an image in memory, save it to a scratch directory, open it
 * read-write and run one core call. They then compare the whole file with an expected copy in
 * which just the changed bytes were patched, so a stray write anywhere shows up. Refused calls
 * must leave the file byte for byte as it was.
 */
#include "fileops/delete_core.h"

#include <gtest/gtest.h>

#include <set>

#include "fileops/make_core.h"
#include "formats/image_fixture.h"

TEST(DeleteImageEntries, MarksEachEntryOnceAndKeepsTheSpace) {
  ScratchDir dir;
  ImageBuilder b;
  for (int i = 0; i < 4; ++i) b.AddFile({"f" + std::to_string(i), 'C', 0, 0, 2}, 1);
  b.Save(dir.File("d.trd"));
  HostFile image;
  ASSERT_TRUE(image.Open(dir.File("d.trd"), HostFile::Mode::ReadWrite));
  // Entry 3 is given twice but must count once. Entries are 16 bytes long, so entries 1 and 3 have
  // their first name byte at 16 and 48, and the deleted count at 0xF4 becomes 2, not 3.
  const int chosen[] = {1, 3, 3};
  ASSERT_TRUE(DeleteImageEntries(image, chosen, nullptr));
  ImageBuilder expected = b;
  expected.bytes[16] = 1;
  expected.bytes[48] = 1;
  expected.Info(0xF4) = 2;
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);

  // An already deleted entry or one past the end: nothing is written.
  const int again[] = {0, 1};
  EXPECT_FALSE(DeleteImageEntries(image, again, nullptr));
  const int past[] = {0, 4};
  EXPECT_FALSE(DeleteImageEntries(image, past, nullptr));
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);
}

TEST(UndeleteImageEntry, OnlyDeletedEntriesAreRestored) {
  ScratchDir dir;
  ImageBuilder b;
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the "a"
  // would become part of the escape.
  b.AddFile({"\x01" "ame", 'B', 0, 0, 1}, 1);
  b.AddFile({"live", 'C', 0, 0, 1}, 2);
  b.Info(0xF4) = 1;
  b.Save(dir.File("d.trd"));
  HostFile image;
  ASSERT_TRUE(image.Open(dir.File("d.trd"), HostFile::Mode::ReadWrite));
  EXPECT_FALSE(UndeleteImageEntry(image, 1, 'x', nullptr));
  EXPECT_FALSE(UndeleteImageEntry(image, 2, 'x', nullptr));
  EXPECT_FALSE(UndeleteImageEntry(image, 0, 0, nullptr));
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes);
  ASSERT_TRUE(UndeleteImageEntry(image, 0, 'n', nullptr));
  ImageBuilder expected = b;
  expected.bytes[0] = 'n';
  expected.Info(0xF4) = 0;
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);
}

// An entry whose run does not lie on the disk (first track 0 or past 159,
// first sector past 15, no sectors, or sectors past the last one) stays
// deleted: live, it would be a bad entry. The last sector of the disk is on it.
TEST(UndeleteImageEntry, AnEntryOffTheDiskIsRefusedAndNamed) {
  struct Case {
    int track, sector, sectors;
    bool restored;
  };
  // A run starts at track * 16 + sector and must end by 2560. 159:15 is sector 2559, so one sector
  // fits and two do not; 150:0 is 2400, and 160 sectors end exactly at 2560.
  const Case cases[] = {
      {0, 9, 1, false},    {160, 0, 1, false}, {1, 16, 1, false},  {5, 0, 0, false},
      {159, 15, 2, false}, {159, 15, 1, true}, {150, 0, 160, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.track) + ":" + std::to_string(c.sector) + " x" + std::to_string(c.sectors));
    ScratchDir dir;
    ImageBuilder b;
    b.PutEntry(0, {"\x01" "ame", 'B', 0, 0, static_cast<uint8_t>(c.sectors)}, c.track, c.sector);
    b.Info(0xE4) = 1;
    b.Info(0xF4) = 1;
    b.Save(dir.File("d.trd"));
    HostFile image;
    ASSERT_TRUE(image.Open(dir.File("d.trd"), HostFile::Mode::ReadWrite));
    CoreMessage m;
    EXPECT_EQ(UndeleteImageEntry(image, 0, 'n', &m), c.restored);
    ImageBuilder expected = b;
    if (c.restored) {
      expected.bytes[0] = 'n';
      expected.Info(0xF4) = 0;
    } else {
      EXPECT_EQ(MessageText(m), "Bad allocation of file \"?ame    <B>\".");
    }
    EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);
  }
}

TEST(DefaultImageName, TakesTheFirstFreeNumber) {
  const std::set<std::string> taken = {"Disk1.trd", "Disk2.trd"};
  // The callback is asked about names with the extension, though the result comes without it. When
  // every name is taken the search gives up with an empty string.
  EXPECT_EQ(DefaultImageName([&](const std::string& n) { return taken.count(n) > 0; }), "Disk3");
  EXPECT_EQ(DefaultImageName([](const std::string&) { return false; }), "Disk1");
  EXPECT_EQ(DefaultImageName([](const std::string&) { return true; }), "");
  EXPECT_EQ(ImageFileName("Disk3"), "disk3.trd");
}

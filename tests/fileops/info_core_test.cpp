/*
 * Checks the editable values of the disk information sector: how typed text is accepted into
 * DiskInfoValues, and how those values go back into the sector's bytes. Text passes through
 * TakeInfoField, which changes its field only when the text is good. InfoValuesOf and
 * PutInfoValues convert between the values and a 256-byte sector, which must keep the bytes that
 * belong to no field.
 */
#include "fileops/info_core.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"

namespace {

TEST(TakeInfoField, RangesOfTheNumbers) {
  // Every value starts at 7; a good text sets its field to `after`, a bad
  // one leaves it at 7.
  struct Case {
    InfoField field;
    const char* text;
    bool good;
    int after;
  } cases[] = {
      {InfoField::FreeSectors, "2544", true, 2544}, {InfoField::FreeSectors, "0", true, 0},
      {InfoField::FreeSectors, "2545", false, 7},   {InfoField::FreeSectors, "12a", false, 7},
      {InfoField::FreeSectors, "", false, 7},       {InfoField::FreeSectors, "-1", false, 7},
      {InfoField::FreeSectors, " 12", false, 7},    {InfoField::FreeSectors, "0012", true, 12},
      {InfoField::FileCount, "128", true, 128},     {InfoField::FileCount, "129", false, 7},
      {InfoField::DeletedCount, "0", true, 0},      {InfoField::DeletedCount, "129", false, 7},
      {InfoField::FirstFreeTrack, "0", false, 7},   {InfoField::FirstFreeTrack, "1", true, 1},
      {InfoField::FirstFreeTrack, "161", false, 7}, {InfoField::FirstFreeSector, "15", true, 15},
      {InfoField::FirstFreeSector, "16", false, 7},
  };
  for (const Case& c : cases) {
    DiskInfoValues v;
    v.title = "T";
    v.freeSectors = 7;
    v.fileCount = 7;
    v.deletedCount = 7;
    v.firstFreeTrack = 7;
    v.firstFreeSector = 7;
    DiskInfoValues expected = v;
    // Indexed by the numeric value of InfoField, so the order here must follow the enum. Slot 0 is
    // the title, which has no number; a Title case in the table would dereference the null
    // pointer.
    int* const fields[] = {nullptr, &expected.freeSectors, &expected.fileCount, &expected.deletedCount,
                           &expected.firstFreeTrack, &expected.firstFreeSector};
    *fields[static_cast<int>(c.field)] = c.after;
    EXPECT_EQ(TakeInfoField(c.field, c.text, v), c.good) << c.text;
    // All fields are compared, not just the one set, so a value stored in the wrong field is
    // noticed too.
    EXPECT_EQ(v.title, expected.title) << c.text;
    EXPECT_EQ(v.freeSectors, expected.freeSectors) << c.text;
    EXPECT_EQ(v.fileCount, expected.fileCount) << c.text;
    EXPECT_EQ(v.deletedCount, expected.deletedCount) << c.text;
    EXPECT_EQ(v.firstFreeTrack, expected.firstFreeTrack) << c.text;
    EXPECT_EQ(v.firstFreeSector, expected.firstFreeSector) << c.text;
  }
}

// The rule looks at the sector value already held in v, so the order of calls matters: with sector
// 5 track 160 is refused, and once the sector is 0 the same text is taken.
TEST(TakeInfoField, Track160OnlyWhileTheFirstFreeSectorIsZero) {
  DiskInfoValues v;
  v.firstFreeTrack = 5;
  v.firstFreeSector = 5;
  EXPECT_FALSE(TakeInfoField(InfoField::FirstFreeTrack, "160", v));
  EXPECT_EQ(v.firstFreeTrack, 5);
  EXPECT_TRUE(TakeInfoField(InfoField::FirstFreeSector, "0", v));
  EXPECT_TRUE(TakeInfoField(InfoField::FirstFreeTrack, "160", v));
  EXPECT_EQ(v.firstFreeTrack, 160);
  // The sector field itself is not held back by the track.
  EXPECT_TRUE(TakeInfoField(InfoField::FirstFreeSector, "5", v));
  EXPECT_EQ(v.firstFreeSector, 5);
}

TEST(PutInfoValues, TheTitleIsPaddedAndTheOtherBytesStay) {
  Sector sector;
  // Since 13 is odd, the 256 values are all different, so a byte that was moved or overwritten is
  // very likely to show up in the comparison.
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(i * 13 + 5);
  const Sector before = sector;
  DiskInfoValues v = InfoValuesOf(sector);
  ASSERT_TRUE(TakeInfoField(InfoField::Title, "AB", v));
  // The two bytes differ on purpose: the low byte 2 belongs at 0xE5 and the high byte 1 at 0xE6,
  // so swapped bytes would be seen.
  v.freeSectors = 0x0102;
  v.fileCount = 3;
  v.deletedCount = 4;
  v.firstFreeTrack = 5;
  v.firstFreeSector = 6;
  PutInfoValues(v, sector);
  for (int i = 0; i < 256; ++i) {
    // Offsets the edit may change. 0xE3, between the first free track and the file count, is not
    // among them and must stay as it was.
    const bool field = i == 0xE1 || i == 0xE2 || i == 0xE4 || i == 0xE5 || i == 0xE6 || i == 0xF4 || i >= 0xF5;
    if (!field) {
      EXPECT_EQ(sector[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(std::string(sector.begin() + 0xF5, sector.begin() + 0xFD), "AB      ");
  EXPECT_EQ(sector[0xE5], 2);
  EXPECT_EQ(sector[0xE6], 1);
  EXPECT_EQ(sector[0xE4], 3);
  EXPECT_EQ(sector[0xF4], 4);
  EXPECT_EQ(sector[0xE2], 5);
  EXPECT_EQ(sector[0xE1], 6);
  // A title cleared completely is stored as eight spaces.
  ASSERT_TRUE(TakeInfoField(InfoField::Title, "", v));
  PutInfoValues(v, sector);
  EXPECT_EQ(std::string(sector.begin() + 0xF5, sector.begin() + 0xFD), "        ");
}

}  // namespace

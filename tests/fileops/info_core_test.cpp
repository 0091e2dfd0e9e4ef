#include "fileops/info_core.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"

namespace {

TEST(TakeInfoField, RangesOfTheNumbers) {
  struct Case {
    InfoField field;
    const char* text;
    bool good;
  } cases[] = {
      {InfoField::FreeSectors, "2544", true}, {InfoField::FreeSectors, "0", true},
      {InfoField::FreeSectors, "2545", false}, {InfoField::FreeSectors, "12a", false},
      {InfoField::FreeSectors, "", false},     {InfoField::FreeSectors, "-1", false},
      {InfoField::FreeSectors, " 12", false},  {InfoField::FileCount, "128", true},
      {InfoField::FileCount, "129", false},    {InfoField::DeletedCount, "0", true},
      {InfoField::DeletedCount, "129", false}, {InfoField::FirstFreeTrack, "0", false},
      {InfoField::FirstFreeTrack, "1", true},  {InfoField::FirstFreeTrack, "161", false},
      {InfoField::FirstFreeSector, "15", true}, {InfoField::FirstFreeSector, "16", false},
  };
  for (const Case& c : cases) {
    DiskInfoValues v;
    v.freeSectors = 7;
    v.fileCount = 7;
    v.deletedCount = 7;
    v.firstFreeTrack = 7;
    v.firstFreeSector = 7;
    const DiskInfoValues before = v;
    EXPECT_EQ(TakeInfoField(c.field, c.text, v), c.good) << c.text;
    const std::string expected = c.good ? std::to_string(std::stoi(c.text)) : InfoFieldText(before, c.field);
    EXPECT_EQ(InfoFieldText(v, c.field), expected) << c.text;
  }
}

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
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(i * 13 + 5);
  const Sector before = sector;
  DiskInfoValues v = InfoValuesOf(sector);
  ASSERT_TRUE(TakeInfoField(InfoField::Title, "AB", v));
  v.freeSectors = 0x0102;
  v.fileCount = 3;
  v.deletedCount = 4;
  v.firstFreeTrack = 5;
  v.firstFreeSector = 6;
  PutInfoValues(v, sector);
  for (int i = 0; i < 256; ++i) {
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

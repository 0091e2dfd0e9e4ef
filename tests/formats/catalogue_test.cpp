#include "formats/catalogue.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"

static Catalogue CatalogueOf(const ImageBuilder& image) {
  Catalogue c;
  std::copy(image.bytes.begin(), image.bytes.begin() + 2048, c.begin());
  return c;
}

TEST(ListCatalogue, StopsAtTheEndMarkOrAfter128Entries) {
  ImageBuilder empty;
  EXPECT_TRUE(ListCatalogue(CatalogueOf(empty)).empty());

  ImageBuilder full;
  for (int i = 0; i < 128; ++i) full.AddFile({"f", 'C', 0, 0, 1}, 1);
  full.bytes[2048] = 'x';  // byte 2048 is not a 129th entry
  full.bytes[16 * 5] = 1;  // deleted entries are listed too
  const auto files = ListCatalogue(CatalogueOf(full));
  ASSERT_EQ(files.size(), 128u);
  EXPECT_TRUE(files[5].deleted);
  EXPECT_EQ(files[127].index, 127);
}

TEST(ListCatalogue, ShownValuesByType) {
  ImageBuilder b;
  b.PutEntry(0, {"code", '#', 0x1234, 0x9999, 5}, 1, 0);
  b.PutEntry(1, {"prog", 'B', 300, 400, 2}, 1, 5);
  b.PutEntry(2, {"data", 'C', 300, 400, 2}, 1, 7);
  const auto files = ListCatalogue(CatalogueOf(b));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].start, 0x34);
  EXPECT_EQ(files[0].length, 1280);
  EXPECT_EQ(files[0].size, 1280);
  EXPECT_EQ(files[1].size, 300);
  EXPECT_EQ(files[2].size, 400);
  EXPECT_EQ(EntryShownSize(files[0].entry), 1280u);
  EXPECT_EQ(EntryShownSize(files[1].entry), 300u);
  EXPECT_EQ(EntryLabel(files[1].entry), "prog    <B>");
}

TEST(ReadImageListing, FindsAutostartLines) {
  ScratchDir dir;
  ImageBuilder b;
  // With trailer: program of 100 bytes on track 1, sector 0; line 10.
  b.PutEntry(0, {"auto", 'B', 100, 100, 1}, 1, 0);
  b.bytes[4096 + 100] = 0x80;
  b.bytes[4096 + 101] = 0xAA;
  b.bytes[4096 + 102] = 10;
  b.bytes[4096 + 103] = 0;
  // Without trailer.
  b.PutEntry(1, {"plain", 'B', 50, 50, 1}, 1, 1);
  // Deleted, still examined: line 0x1234.
  b.PutEntry(2, {"\x01" "del", 'B', 0, 0, 1}, 1, 2);
  b.bytes[4096 + 512] = 0x80;
  b.bytes[4096 + 513] = 0xAA;
  b.bytes[4096 + 514] = 0x34;
  b.bytes[4096 + 515] = 0x12;
  // On track 0: unknown without reading.
  b.PutEntry(3, {"track0", 'B', 0, 0, 1}, 0, 3);
  // Trailer position past 0x9FFFC: not looked for.
  b.PutEntry(4, {"far", 'B', 0xFFFF, 0, 1}, 159, 15);
  // A code file with the marker bytes is no BASIC program.
  b.PutEntry(5, {"code", 'C', 100, 100, 1}, 1, 0);
  // The trailer in the last four bytes of the image, at 0x9FFFC: line 9999;
  // one byte further it is not looked for.
  b.PutEntry(6, {"last", 'B', 0xFC, 0xFC, 1}, 159, 15);
  b.PutEntry(7, {"over", 'B', 0xFD, 0xFD, 1}, 159, 15);
  const Bytes tail = {0x80, 0xAA, 0x0F, 0x27};
  std::copy(tail.begin(), tail.end(), b.bytes.end() - 4);
  b.Save(dir.File("a.trd"));

  HostFile image;
  ASSERT_TRUE(image.Open(dir.File("a.trd"), HostFile::Mode::ReadOnly));
  std::vector<ListedFile> files;
  ASSERT_TRUE(ReadImageListing(image, files));
  ASSERT_EQ(files.size(), 8u);
  EXPECT_EQ(files[0].autostartLine, 10);
  EXPECT_FALSE(files[0].autostartUnknown);
  EXPECT_TRUE(files[1].autostartUnknown);
  EXPECT_EQ(files[1].autostartLine, 0);
  EXPECT_EQ(files[2].autostartLine, 0x1234);
  EXPECT_TRUE(files[3].autostartUnknown);
  EXPECT_FALSE(files[4].autostartUnknown);
  EXPECT_EQ(files[4].autostartLine, 0);
  EXPECT_FALSE(files[5].autostartUnknown);
  EXPECT_EQ(files[6].autostartLine, 9999);
  EXPECT_FALSE(files[6].autostartUnknown);
  EXPECT_EQ(files[7].autostartLine, 0);
  EXPECT_FALSE(files[7].autostartUnknown);

  // The track-0 file is judged without any read: a closed file would fail.
  HostFile closed;
  uint16_t line = 1;
  bool unknown = false;
  EXPECT_TRUE(ReadAutostartLine(closed, files[3].entry, line, unknown));
  EXPECT_TRUE(unknown);
  uint32_t position = 0;
  EXPECT_EQ(LocateAutostart(files[0].entry, position), AutostartPlace::Inside);
  EXPECT_EQ(position, 4196u);
}

TEST(FindCatalogueEntry, ByNameAndTypeOrByIndex) {
  ImageBuilder b;
  b.AddFile({"boot", 'B', 0, 0, 1}, 1);
  b.AddFile({"a.b", 'C', 0, 0, 1}, 2);
  b.AddFile({"#tag", 'C', 0, 0, 1}, 3);
  b.AddFile({"boot", 'B', 0, 0, 1}, 4);
  b.AddFile({"two word", 'D', 0, 0, 1}, 5);
  const Catalogue c = CatalogueOf(b);
  struct Case {
    const char* text;
    int index;
  } cases[] = {
      {"boot.B", 0},  {"a.b.C", 1},  {"#tag.C", 2},  {"two word.D", 4}, {"#3", 3},
      {"#0", 0},      {"#5", -1},    {"boot.b", -1}, {"boot", -1},      {"#", -1},
      {"#-1", -1},    {"boot .B", -1}, {"#1x", -1},
  };
  for (const Case& k : cases) EXPECT_EQ(FindCatalogueEntry(c, k.text), k.index) << k.text;
}

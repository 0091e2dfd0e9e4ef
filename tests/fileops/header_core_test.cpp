/*
 * Exercises header editing first on values in memory and then on a disk image on the host. The
 * early tests check that number, line and name texts are accepted or refused at the edges of their
 * ranges. The HeaderLineTest cases store an autostart trailer, read a HeaderEdit, write it back
 * through a newly opened file and compare bytes on disk. A HeaderEdit carries the state read from
 * the image, so it must be read again whenever the image is saved anew.
 */
#include "fileops/header_core.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"

namespace {

TEST(TakeHeaderNumber, Ranges) {
  struct Case {
    HeaderField field;
    const char* text;
    bool good;
  } cases[] = {
      {HeaderField::Start, "65535", true},     {HeaderField::Start, "65536", false},
      {HeaderField::Length, "0", true},        {HeaderField::Length, "x", false},
      {HeaderField::Sectors, "0", false},      {HeaderField::Sectors, "255", true},
      {HeaderField::Sectors, "256", false},    {HeaderField::FirstSector, "15", true},
      {HeaderField::FirstSector, "16", false}, {HeaderField::FirstTrack, "0", false},
      {HeaderField::FirstTrack, "1", true},    {HeaderField::FirstTrack, "159", true},
      {HeaderField::FirstTrack, "160", false},
  };
  // The 7 is a legal value for every field and no case uses it as input, so finding 7 afterwards
  // shows that a refused text changed nothing, while an accepted "159" must read back as 159.
  for (const Case& c : cases) {
    CatalogueEntry e;
    e.start = 7;
    e.length = 7;
    e.sectorCount = 7;
    e.firstSector = 7;
    e.firstTrack = 7;
    EXPECT_EQ(TakeHeaderNumber(c.field, c.text, e), c.good) << c.text;
    EXPECT_EQ(HeaderNumber(c.field, e), c.good ? std::stoi(c.text) : 7) << c.text;
  }
}

TEST(ParseLine, DashesOrANumberUpTo9999) {
  // Starts at 1, which no accepted text here gives, so each successful parse has to store its own
  // result.
  uint16_t line = 1;
  EXPECT_TRUE(ParseLine("---", line));
  EXPECT_EQ(line, NoAutostartLine);
  EXPECT_TRUE(ParseLine("9999", line));
  EXPECT_EQ(line, 9999);
  EXPECT_FALSE(ParseLine("-1", line));
  EXPECT_FALSE(ParseLine("", line));
  EXPECT_EQ(LineText(10000), "-");
  EXPECT_EQ(LineText(10), "10");
}

TEST(NameBytes, UntypableBytesAndTheControlsReplaced) {
  CatalogueEntry e;
  PutName("ab", e);
  e.type = 'B';
  EXPECT_FALSE(HasUntypableNameBytes(e));
  e.name[0] = 1;
  EXPECT_TRUE(HasUntypableNameBytes(e));
  e.name[1] = 13;
  e.name[2] = 7;
  // 200 is outside the typable range too but is no control code, so the replacement leaves it,
  // unlike 13 and 7.
  e.name[3] = 200;
  ReplaceControlNameBytes(e);
  EXPECT_EQ(e.name[0], 1);  // a deleted entry keeps its mark
  EXPECT_EQ(e.name[1], '?');
  EXPECT_EQ(e.name[2], '?');
  EXPECT_EQ(e.name[3], 200);
}

class HeaderLineTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  ImageBuilder b;
  std::string path = dir.File("d.trd");
  void SetUp() override {
    b.AddFile({"prog", 'B', 100, 100, 1}, 1);
    b.AddFile({"code", 'C', 100, 100, 1}, 2);
  }
  // The first file's data begins at 256 * 16 = 4096 and is 100 bytes long, so the marker sits at
  // 4196 and the line at 4198, low byte first: 0x8000 is stored as 0x00, 0x80.
  void Trailer(uint16_t line) {
    const int at = 256 * 16 + 100;
    b.bytes[at] = 0x80;
    b.bytes[at + 1] = 0xAA;
    b.bytes[at + 2] = line & 0xFF;
    b.bytes[at + 3] = line >> 8;
    b.Save(path);
  }
  HeaderEdit Read(int index) {
    HostFile image;
    HeaderEdit edit;
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that has
    // a result.
    EXPECT_TRUE(image.Open(path, HostFile::Mode::ReadWrite));
    EXPECT_TRUE(ReadHeaderEdit(image, index, edit, nullptr));
    return edit;
  }
  void Write(const HeaderEdit& edit, const CatalogueEntry& e, uint16_t line) {
    HostFile image;
    ASSERT_TRUE(image.Open(path, HostFile::Mode::ReadWrite));
    ASSERT_TRUE(WriteHeaderEdit(image, edit, e, line, nullptr));
  }
  uint16_t LineOnDisk() {
    const Bytes now = ReadBytes(path);
    return static_cast<uint16_t>(now[256 * 16 + 102] | (now[256 * 16 + 103] << 8));
  }
};

TEST_F(HeaderLineTest, AStoredZeroReadsAsNoLineAndIsWrittenBackAsZero) {
  Trailer(0);
  HeaderEdit edit = Read(0);
  ASSERT_TRUE(edit.lineFound);
  EXPECT_EQ(LineText(edit.line), "-");
  Write(edit, DecodeEntry(edit.stored), edit.line);
  EXPECT_EQ(ReadBytes(path), b.bytes);
}

TEST_F(HeaderLineTest, ANewLineIsWrittenAfterTheMarker) {
  Trailer(0);
  HeaderEdit edit = Read(0);
  Write(edit, DecodeEntry(edit.stored), 10);
  EXPECT_EQ(LineOnDisk(), 10);
}

TEST_F(HeaderLineTest, MovingTheStartLeavesTheLineBytesAlone) {
  Trailer(5);
  HeaderEdit edit = Read(0);
  CatalogueEntry e = DecodeEntry(edit.stored);
  e.start = 101;
  Write(edit, e, 10);
  EXPECT_EQ(LineOnDisk(), 5);
  EXPECT_EQ(ReadBytes(path)[9], 101);
}

TEST_F(HeaderLineTest, AProgramMadeAnotherTypeKeepsTheLineBytes) {
  Trailer(5);
  HeaderEdit edit = Read(0);
  CatalogueEntry e = DecodeEntry(edit.stored);
  e.type = 'C';
  Write(edit, e, 10);
  Bytes expected = b.bytes;
  expected[8] = 'C';
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(HeaderLineTest, NoAutostartAbove9999IsKeptWhenTheFieldIsUntouched) {
  // 0x8000 says "no autostart" to the ROM; the dialog shows "-" for it and
  // an untouched field does not turn it into line 0.
  Trailer(0x8000);
  HeaderEdit edit = Read(0);
  EXPECT_EQ(LineText(edit.line), "-");
  Write(edit, DecodeEntry(edit.stored), NoAutostartLine);
  EXPECT_EQ(LineOnDisk(), 0x8000);
  // Typed "-" over a real line: written as 0.
  Trailer(10);
  edit = Read(0);
  // The same value as in the first write gives another result because the line read differs:
  // 0x8000 was already no line and is kept, 10 is a real change and becomes 0.
  Write(edit, DecodeEntry(edit.stored), NoAutostartLine);
  EXPECT_EQ(LineOnDisk(), 0);
}

TEST_F(HeaderLineTest, OnlyBasicFilesWithTheMarkerHaveALine) {
  Trailer(10);
  EXPECT_TRUE(Read(0).lineFound);
  EXPECT_FALSE(Read(1).lineFound);
  // Cleared directly and saved, since Trailer() would put the marker back.
  b.bytes[256 * 16 + 100] = 0;  // no marker
  b.Save(path);
  EXPECT_FALSE(Read(0).lineFound);
}

}  // namespace

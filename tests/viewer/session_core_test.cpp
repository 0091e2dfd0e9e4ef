#include "viewer/session_core.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"
#include "platform/hostfile.h"

namespace {

CatalogueEntry Entry(char type, uint16_t start, uint16_t length, uint8_t sectors, uint8_t track = 1,
                     uint8_t sector = 0) {
  CatalogueEntry e;
  e.type = static_cast<uint8_t>(type);
  e.start = start;
  e.length = length;
  e.sectorCount = sectors;
  e.firstTrack = track;
  e.firstSector = sector;
  return e;
}

struct ViewableCase {
  const char* what;
  CatalogueEntry entry;
  ViewCheck expected;
};

TEST(ViewCheckTest, LengthMustNeedExactlyItsSectorsUnlessBasicOrMemoryImage) {
  const ViewableCase cases[] = {
      {"code of 256 bytes in 1 sector", Entry('C', 0, 256, 1), ViewCheck::Viewable},
      {"code of 257 bytes in 2 sectors", Entry('C', 0, 257, 2), ViewCheck::Viewable},
      {"code of 256 bytes in 2 sectors", Entry('C', 0, 256, 2), ViewCheck::LengthMismatch},
      {"empty code in 0 sectors", Entry('C', 0, 0, 0), ViewCheck::Viewable},
      {"data of 300 bytes in 1 sector", Entry('D', 0, 300, 1), ViewCheck::LengthMismatch},
      {"memory image whatever its length", Entry('C', 0, 7, 192), ViewCheck::Viewable},
      {"BASIC whose Start does not fit", Entry('B', 9000, 100, 1), ViewCheck::Viewable},
      {"sector above 15", Entry('C', 0, 256, 1, 1, 16), ViewCheck::BadAllocation},
      {"track above 159", Entry('C', 0, 256, 1, 160, 0), ViewCheck::BadAllocation},
      {"last sector of the disk: offset + length reaches 655360", Entry('C', 0, 256, 1, 159, 15),
       ViewCheck::BadAllocation},
      {"one byte short of the end", Entry('C', 0, 255, 1, 159, 15), ViewCheck::Viewable},
      {"memory image running past the image", Entry('C', 0, 0, 192, 150, 0), ViewCheck::BadAllocation},
      {"memory image that just fits", Entry('C', 0, 0, 192, 148, 0), ViewCheck::Viewable},
  };
  for (const ViewableCase& c : cases) EXPECT_EQ(CheckViewable(c.entry), c.expected) << c.what;
}

TEST(ViewCheckTest, PreselectedView) {
  EXPECT_EQ(PreselectedView(Entry('B', 100, 100, 1)), ViewBasic);
  EXPECT_EQ(PreselectedView(Entry('W', 0, 100, 1)), ViewZxWord);
  EXPECT_EQ(PreselectedView(Entry('C', 0, 6912, 27)), ViewScreen);
  EXPECT_EQ(PreselectedView(Entry('C', 16384, 6913, 28)), ViewScreen);
  EXPECT_EQ(PreselectedView(Entry('C', 16384, 6912 - 1, 27)), ViewHexDump);
  EXPECT_EQ(PreselectedView(Entry('C', 0, 100, 192)), ViewScreen);
  EXPECT_EQ(PreselectedView(Entry('C', 32768, 7000, 28)), ViewHexDump);
  EXPECT_EQ(PreselectedView(Entry('D', 0, 6912, 27)), ViewHexDump);
}

TEST(ViewCheckTest, LengthAndOrigin) {
  EXPECT_EQ(ViewFileLength(Entry('C', 5, 100, 192)), 49152);
  EXPECT_EQ(ViewOrigin(Entry('C', 5, 100, 192)), 16384);
  EXPECT_EQ(ViewFileLength(Entry('C', 32768, 300, 2)), 300);
  EXPECT_EQ(ViewOrigin(Entry('C', 32768, 300, 2)), 32768);
  // BASIC: the program without its variables, from 23867.
  EXPECT_EQ(ViewFileLength(Entry('B', 400, 300, 2)), 300);
  EXPECT_EQ(ViewOrigin(Entry('B', 400, 300, 2)), 23867);
  EXPECT_EQ(ViewOrigin(Entry('D', 400, 300, 2)), 0);
  EXPECT_EQ(ViewOrigin(Entry('#', 400, 512, 2)), 0);
  // A BASIC entry whose Length reaches past its one sector shows (and can
  // write back) that sector only.
  EXPECT_EQ(ViewFileLength(Entry('B', 9000, 9000, 1)), 256);
}

class ViewedBytesTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string path = dir.File("img.trd");
  Bytes original = Pattern(655360, 3);
  void SetUp() override { WriteBytes(path, original); }
};

TEST_F(ViewedBytesTest, ReadsAndWritesOnlyTheGivenBytes) {
  std::vector<uint8_t> got(300);
  int error = -1;
  ASSERT_TRUE(ReadViewedBytes(path, 4096, got, &error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), original.begin() + 4096));
  const Bytes fresh(300, 0xAB);
  EXPECT_EQ(WriteViewedBytes(path, 4096, fresh, &error), SaveResult::Saved);
  Bytes expected = original;
  std::copy(fresh.begin(), fresh.end(), expected.begin() + 4096);
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ViewedBytesTest, ReadingPastAShortImageFails) {
  WriteBytes(path, Bytes(5000, 1));
  std::vector<uint8_t> got(300);
  int error = 0;
  EXPECT_FALSE(ReadViewedBytes(path, 4096 + 800, got, &error));
  EXPECT_EQ(error, ErrReadFault);
  EXPECT_FALSE(ReadViewedBytes(dir.File("none.trd"), 0, got, &error));
  EXPECT_EQ(error, ErrFileNotFound);
}

TEST_F(ViewedBytesTest, EveryFailingStepLeavesTheImageAsItWas) {
  const Bytes fresh(49152, 0x5A);
  struct Fault {
    const char* what;
    unsigned kinds;
    uint32_t at;
    bool sticky;
    SaveResult expected;
  };
  const Fault faults[] = {
      {"open", HostOpOpen, 1, false, SaveResult::CantOpen},
      {"reading the bytes there before", HostOpRead, 1, false, SaveResult::WriteFailed},
      {"the write", HostOpWrite, 1, false, SaveResult::WriteFailed},
      {"every write (the undo too)", HostOpWrite, 1, true, SaveResult::WriteFailed},
      // The bytes are written, then the flush fails: the undo puts the old
      // bytes back.
      {"the flush", HostOpFlush, 1, false, SaveResult::WriteFailed},
  };
  for (const Fault& f : faults) {
    WriteBytes(path, original);
    int error = 0;
    SaveResult r;
    {
      ScopedHostFault fault(f.kinds, f.at, ErrWriteFault, f.sticky);
      r = WriteViewedBytes(path, 16 * 4096, fresh, &error);
      EXPECT_TRUE(HostFaultFired()) << f.what;
    }
    EXPECT_EQ(r, f.expected) << f.what;
    EXPECT_NE(error, 0) << f.what;
    EXPECT_TRUE(ReadBytes(path) == original) << f.what;
  }
}

TEST_F(ViewedBytesTest, AReadOnlyImageIsReportedAsSuch) {
  int error = 0;
  ScopedHostFault fault(HostOpOpen, 1, ErrAccessDenied);
  EXPECT_EQ(WriteViewedBytes(path, 0, Bytes(10, 1), &error), SaveResult::ReadOnly);
  EXPECT_EQ(error, ErrAccessDenied);
}

}  // namespace

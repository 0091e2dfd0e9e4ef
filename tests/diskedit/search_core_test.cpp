#include "diskedit/search_core.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"
#include "formats/trd.h"
#include "platform/hostfile.h"

namespace {

class ImageSearchTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string image = dir.File("disk.trd");
  Bytes bytes = Bytes(TrdImageSize, 0);
  void Put(uint32_t at, const Bytes& b) { std::copy(b.begin(), b.end(), bytes.begin() + at); }
  void Save() { WriteBytes(image, bytes); }
};

TEST_F(ImageSearchTest, FindsAcrossWindowsAndTracks) {
  // A match that straddles the first window's end and a track boundary.
  Put(4094, {0xDE, 0xAD, 0xBE, 0xEF});
  Put(300000, {0xDE, 0xAD, 0xBE, 0xEF});
  Save();
  const Bytes seq = {0xDE, 0xAD, 0xBE, 0xEF};
  uint32_t pos = 0;
  int error = 0;
  ASSERT_EQ(SearchImage(image, pos, seq, false, nullptr, error), ImageSearchResult::Found);
  EXPECT_EQ(pos, 4094u);
  pos = 4095;
  ASSERT_EQ(SearchImage(image, pos, seq, false, nullptr, error), ImageSearchResult::Found);
  EXPECT_EQ(pos, 300000u);
  pos = 300001;
  EXPECT_EQ(SearchImage(image, pos, seq, false, nullptr, error), ImageSearchResult::NotFound);
  EXPECT_EQ(pos, TrdImageSize - 4);  // the last position examined
}

TEST_F(ImageSearchTest, TheLastTwoBytesOfTheImage) {
  Put(TrdImageSize - 2, {0x12, 0x34});
  Save();
  const Bytes seq = {0x12, 0x34};
  uint32_t pos = TrdImageSize - 2;
  int error = 0;
  ASSERT_EQ(SearchImage(image, pos, seq, false, nullptr, error), ImageSearchResult::Found);
  EXPECT_EQ(pos, TrdImageSize - 2);
  pos = TrdImageSize - 1;  // Search next: not even one position left
  EXPECT_EQ(SearchImage(image, pos, seq, false, nullptr, error), ImageSearchResult::NotFound);
  EXPECT_EQ(pos, TrdImageSize - 1);
}

TEST_F(ImageSearchTest, OverlappingMatchesAndTheMask) {
  Put(5000, {0xAA, 0xAA, 0xAA});
  Put(9000, {0xC1});
  Put(9001, {0x41});
  Put(9002, {0x61});
  Put(9003, {0xE1});
  Save();
  uint32_t pos = 0;
  int error = 0;
  const Bytes aa = {0xAA};
  for (uint32_t want : {5000u, 5001u, 5002u}) {
    ASSERT_EQ(SearchImage(image, pos, aa, false, nullptr, error), ImageSearchResult::Found);
    EXPECT_EQ(pos, want);
    ++pos;
  }
  const Bytes a = {'a'};
  pos = 0;
  ASSERT_EQ(SearchImage(image, pos, a, false, nullptr, error), ImageSearchResult::Found);
  EXPECT_EQ(pos, 9002u);
  pos = 0;
  for (uint32_t want : {9000u, 9001u, 9002u, 9003u}) {
    ASSERT_EQ(SearchImage(image, pos, a, true, nullptr, error), ImageSearchResult::Found);
    EXPECT_EQ(pos, want);
    ++pos;
  }
  // With the mask, 0xAA (bit 7 off: 0x2A, "*") is found by "*".
  pos = 0;
  ASSERT_EQ(SearchImage(image, pos, Bytes{'*'}, true, nullptr, error), ImageSearchResult::Found);
  EXPECT_EQ(pos, 5000u);
}

bool AlwaysStop() { return true; }

TEST_F(ImageSearchTest, StopTestEndsTheSearchWithoutAMatch) {
  Put(600000, {0x99});
  Save();
  uint32_t pos = 0;
  int error = 0;
  EXPECT_EQ(SearchImage(image, pos, Bytes{0x99}, false, AlwaysStop, error), ImageSearchResult::Stopped);
  EXPECT_GT(pos, 0u);
  EXPECT_LT(pos, 600000u);
}

TEST_F(ImageSearchTest, ReadsTheImageAboutOnce) {
  Save();
  uint32_t pos = 0;
  int error = 0;
  ScopedHostFault count(HostOpRead, 0, 0);
  EXPECT_EQ(SearchImage(image, pos, Bytes{1, 2, 3}, false, nullptr, error), ImageSearchResult::NotFound);
  // Windows of 4096 bytes that overlap by two bytes: 161 reads, not one per position.
  EXPECT_LE(HostFaultCount(), 161u);
}

TEST_F(ImageSearchTest, MissingImage) {
  uint32_t pos = 0;
  int error = 0;
  EXPECT_EQ(SearchImage(dir.File("none.trd"), pos, Bytes{1}, false, nullptr, error), ImageSearchResult::CantOpen);
  EXPECT_EQ(error, ErrFileNotFound);
}

}  // namespace

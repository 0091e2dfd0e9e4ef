/*
 * Plants byte sequences in a blank or pseudo-random disk image, writes it to a scratch file and
 * searches that file from a given position. The position goes in as the starting point and comes
 * back as the match, or as the place where the search ended. Tests that look for several matches
 * add one to it between calls. Results are checked against the planted places or against a plain
 * search of the same bytes in memory, and the number of host reads is limited too.
 */
#include "diskedit/search_core.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"
#include "formats/trd.h"
#include "platform/hostfile.h"
#include "viewer/findseq_core.h"

namespace {

class ImageSearchTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string image = dir.File("disk.trd");
  Bytes bytes = Bytes(TrdImageSize, 0);
  // Changes the bytes in memory alone, so Save must follow before a search can see them. There is
  // no bounds check: at plus the length of b must stay within TrdImageSize.
  void Put(uint32_t at, const Bytes& b) { std::copy(b.begin(), b.end(), bytes.begin() + at); }
  void Save() { WriteBytes(image, bytes); }
};

TEST_F(ImageSearchTest, FindsAcrossWindowsAndTracks) {
  // Matches that straddle a track boundary and a window's end.
  const Bytes seq = {0xDE, 0xAD, 0xBE, 0xEF};
  // The places must ascend, because one position runs forward through them all. The first match
  // takes bytes 4094 to 4097, two on either side of the track boundary at 4096.
  const uint32_t places[] = {4094, SearchWindowSize - 2, 300000};
  for (uint32_t at : places) Put(at, seq);
  Save();
  uint32_t pos = 0;
  int error = 0;
  for (uint32_t want : places) {
    ASSERT_EQ(SearchImage(image, pos, seq, false, nullptr, error), ImageSearchResult::Found);
    EXPECT_EQ(pos, want);
    // The start position itself is examined, so without this step the same match would be found
    // again.
    ++pos;
  }
  EXPECT_EQ(SearchImage(image, pos, seq, false, nullptr, error), ImageSearchResult::NotFound);
  EXPECT_EQ(pos, TrdImageSize - 4);  // the last position examined
}

// Every match, with and without the mask, as the viewer's plain search
// finds them in the same bytes: letters, their bit-7 forms and the
// neighbours of letters that differ from them only in bit 5.
TEST_F(ImageSearchTest, FindsWhatThePlainSearchFinds) {
  // A fixed seed gives the same image on each run. The top byte is used because the low bits of
  // such a generator repeat quickly. The first step from 7 gives 3429651764, whose top byte is
  // 0xCC.
  uint32_t x = 7;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  Save();
  const Bytes sequences[] = {{'a', 'Z'}, {'Q', '@'}, {'[', '{'}, {0xC1, 'b'}, {'m', 0x80}, {0x00, 0xFF, 0x10}};
  for (const Bytes& seq : sequences) {
    for (bool mask : {false, true}) {
      SCOPED_TRACE(testing::Message() << "first byte " << int{seq[0]} << " mask " << mask);
      uint32_t pos = 0;
      int error = 0;
      size_t from = 0;
      for (;;) {
        const long want = FindSequence(bytes, from, seq, mask);
        const ImageSearchResult r = SearchImage(image, pos, seq, mask, nullptr, error);
        if (want < 0) {
          EXPECT_EQ(r, ImageSearchResult::NotFound);
          break;
        }
        ASSERT_EQ(r, ImageSearchResult::Found);
        ASSERT_EQ(pos, static_cast<uint32_t>(want));
        // Both searches resume one past the match, so they stay in step and overlapping matches
        // count too.
        from = static_cast<size_t>(want) + 1;
        pos = static_cast<uint32_t>(from);
      }
    }
  }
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
  // The mask drops bit 7 and ignores letter case: 0xC1 becomes 0x41, "A", and 0xE1 becomes 0x61,
  // "a".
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
  // Used here as a counter: with these arguments no read fails, and the search still runs to its
  // end.
  ScopedHostFault count(HostOpRead, 0, 0);
  EXPECT_EQ(SearchImage(image, pos, Bytes{1, 2, 3}, false, nullptr, error), ImageSearchResult::NotFound);
  // Windows of 64 KB that overlap by two bytes: 11 reads, not one per position.
  EXPECT_LE(HostFaultCount(), 11u);
}

TEST_F(ImageSearchTest, MissingImage) {
  uint32_t pos = 0;
  int error = 0;
  EXPECT_EQ(SearchImage(dir.File("none.trd"), pos, Bytes{1}, false, nullptr, error), ImageSearchResult::CantOpen);
  EXPECT_EQ(error, ErrFileNotFound);
}

}  // namespace

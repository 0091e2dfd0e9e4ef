/*
 * Checks cursor arithmetic on a disk of 160 tracks, each of 16 sectors of 256 bytes, and the
 * reading and writing of single 4096-byte tracks in an image file. The cursor tests are pure
 * calculation: a table of moves, conversion to and from a byte offset in the image, and the
 * scrolling of a page within a track. The file tests start from a patterned image and compare the
 * file afterwards, so that a write outside the chosen track, or a failed call that changes
 * something, shows up.
 */
#include "diskedit/track_core.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"
#include "platform/hostfile.h"
#include "shell/panel_fixture.h"

namespace {

using P = DiskPosition;

// Lets the table of cases name a move as plain data; Apply turns the name into the call.
enum class Move { RowUp, RowDown, PrevByte, NextByte, PrevSector, NextSector };

// One row of the table: the position before and after, and the result expected from Apply. The
// text is printed when a check fails, to tell which row it was.
struct MoveCase {
  const char* what;
  Move move;
  P from;
  P to;
  bool moved;
};

// Moves p in place. The sector moves give no result to pass on, so they count as moved even at the
// edge of the disk, where they may still change the row.
bool Apply(Move m, P& p) {
  switch (m) {
    case Move::RowUp: return RowUp(p);
    case Move::RowDown: return RowDown(p);
    case Move::PrevByte: return PreviousByte(p);
    case Move::NextByte: return NextByte(p);
    case Move::PrevSector: PreviousSector(p); return true;
    case Move::NextSector: NextSector(p); return true;
  }
  return false;
}

TEST(DiskPositionTest, MovesAtTheEdges) {
  // Positions are track, sector, byte, and a row is 16 bytes. Going up from {6, 0, 0x0A} means
  // offset 24586 - 16 = 24570, which is track 5, sector 15, byte 0xFA. A row or byte move that
  // would leave the disk returns false and must leave the position as it was.
  const MoveCase cases[] = {
      {"row up inside a sector", Move::RowUp, {3, 4, 0x25}, {3, 4, 0x15}, true},
      {"row up into the previous sector", Move::RowUp, {3, 4, 0x05}, {3, 3, 0xF5}, true},
      {"row up into the previous track", Move::RowUp, {6, 0, 0x0A}, {5, 15, 0xFA}, true},
      {"row up at the first row of the disk", Move::RowUp, {0, 0, 0x0A}, {0, 0, 0x0A}, false},
      {"row down into the next track", Move::RowDown, {5, 15, 0xF3}, {6, 0, 0x03}, true},
      {"row down at the last row of the disk", Move::RowDown, {159, 15, 0xF3}, {159, 15, 0xF3}, false},
      {"row down from the last row of a sector", Move::RowDown, {159, 14, 0xF0}, {159, 15, 0x00}, true},
      {"previous byte across a track", Move::PrevByte, {1, 0, 0}, {0, 15, 255}, true},
      {"previous byte at the first byte", Move::PrevByte, {0, 0, 0}, {0, 0, 0}, false},
      {"next byte across a track", Move::NextByte, {0, 15, 255}, {1, 0, 0}, true},
      {"next byte at the last byte", Move::NextByte, {159, 15, 255}, {159, 15, 255}, false},
      {"PgUp to the previous track", Move::PrevSector, {4, 0, 0x37}, {3, 15, 0x37}, true},
      {"PgUp at the first sector keeps the column", Move::PrevSector, {0, 0, 0xA7}, {0, 0, 0x07}, true},
      {"PgDn to the next track", Move::NextSector, {4, 15, 0x37}, {5, 0, 0x37}, true},
      {"PgDn at the last sector goes to the last row", Move::NextSector, {159, 15, 0x23}, {159, 15, 0xF3}, true},
  };
  for (const MoveCase& c : cases) {
    P p = c.from;
    EXPECT_EQ(Apply(c.move, p), c.moved) << c.what;
    EXPECT_EQ(p, c.to) << c.what;
  }
}

TEST(DiskPositionTest, ImagePositionsBothWays) {
  // 159 * 4096 + 15 * 256 + 255 = 655359, the last byte of the image.
  EXPECT_EQ(ImagePosition({159, 15, 255}), 655359u);
  EXPECT_EQ(ImagePosition({1, 2, 3}), 4096u + 512u + 3u);
  EXPECT_EQ(PositionAt(655358), (P{159, 15, 254}));
  EXPECT_EQ(PositionAt(4096 + 0xF10), (P{1, 15, 0x10}));
}

TEST(DiskPositionTest, ScrollKeepsTheCursorOnThePage) {
  // On the page: no change.
  EXPECT_EQ(ScrollTopLine(0, 0), 0);
  // A page holds 23 rows of 16 bytes, 368 in all, so offset 367 is the last one visible from top
  // 0.
  EXPECT_EQ(ScrollTopLine(0, 367), 0);
  // One row below the page: the cursor's row becomes the bottom row.
  EXPECT_EQ(ScrollTopLine(0, 368), 16);
  // Above the page: the cursor's row goes on top.
  EXPECT_EQ(ScrollTopLine(0x200, 0x1F5), 0x1F0);
  // The last row of the track at the bottom puts TopLine at 3728.
  EXPECT_EQ(ScrollTopLine(0, 4095), LastTopLine);
  EXPECT_EQ(LastTopLine, 14 * 256 + 0x90);
}

class TrackIoTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string image = dir.File("disk.trd");
  Bytes original = Pattern(TrdImageSize, 3);
  // Runs before each test of the fixture, so a test may damage the image freely.
  void SetUp() override { WriteBytes(image, original); }
};

TEST_F(TrackIoTest, ReadsAndWritesExactlyOneTrack) {
  TrackData t{};
  int error = 0;
  ASSERT_EQ(ReadImageTrack(image, 7, t, error), ImageStatus::Ok);
  EXPECT_TRUE(std::equal(t.begin(), t.end(), original.begin() + 7 * 4096));
  t.fill(0xE5);
  ASSERT_EQ(WriteImageTrack(image, 7, t, error), ImageStatus::Ok);
  Bytes after = ReadBytes(image);
  Bytes expected = original;
  std::fill(expected.begin() + 7 * 4096, expected.begin() + 8 * 4096, 0xE5);
  // The whole image is compared, so a write that spills into a neighbouring track fails here.
  EXPECT_EQ(after, expected);
}

TEST_F(TrackIoTest, WrongSizeAndMissingFile) {
  // Track 0 is still complete in this file. The refusal therefore comes from the size of the whole
  // image, not from a short read.
  Bytes shorter(original.begin(), original.end() - 1);
  WriteBytes(image, shorter);
  TrackData t{};
  t.fill(1);
  int error = 0;
  EXPECT_EQ(ReadImageTrack(image, 0, t, error), ImageStatus::WrongSize);
  EXPECT_EQ(WriteImageTrack(image, 0, t, error), ImageStatus::WrongSize);
  EXPECT_EQ(ReadBytes(image), shorter);
  EXPECT_EQ(t[0], 1);  // untouched by a failed read
  EXPECT_EQ(ReadImageTrack(dir.File("none.trd"), 0, t, error), ImageStatus::CantOpen);
  EXPECT_EQ(error, ErrFileNotFound);
}

TEST(TrackIoReadOnlyTest, ReadOnlyImageIsReadButNotWritten) {
  TempTree tree;  // open to every user, so an ordinary user reaches it
  const std::string image = tree.Host("disk.trd");
  WriteBytes(image, Pattern(TrdImageSize, 5));
  std::filesystem::permissions(image, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  // Permission bits do not hold back root, so the write would succeed if the tests ran as root.
  // The image is created and its permissions are set before the switch of user.
  AsOrdinaryUser user;
  TrackData t{};
  int error = 0;
  EXPECT_EQ(ReadImageTrack(image, 1, t, error), ImageStatus::Ok);
  EXPECT_EQ(WriteImageTrack(image, 1, t, error), ImageStatus::CantOpen);
  EXPECT_EQ(error, ErrAccessDenied);
}

TEST_F(TrackIoTest, FailedWriteLeavesTheTrackWhole) {
  TrackData t{};
  t.fill(0x77);
  int error = 0;
  {
    // Makes the first write fail. The block ends the fault before the second save, which has to
    // reach the file.
    ScopedHostFault fault(HostOpWrite, 1, ErrWriteFault);
    EXPECT_EQ(WriteImageTrack(image, 9, t, error), ImageStatus::WriteFailed);
    EXPECT_TRUE(HostFaultFired());
    // One write for the whole track.
    EXPECT_EQ(HostFaultCount(), 1u);
  }
  EXPECT_EQ(error, ErrWriteFault);
  EXPECT_EQ(ReadBytes(image), original);
  // The user can save again.
  EXPECT_EQ(WriteImageTrack(image, 9, t, error), ImageStatus::Ok);
  Bytes after = ReadBytes(image);
  EXPECT_TRUE(std::all_of(after.begin() + 9 * 4096, after.begin() + 10 * 4096, [](uint8_t b) { return b == 0x77; }));
}

}  // namespace

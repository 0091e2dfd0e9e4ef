/*
 * Tests the chunk functions without the editor: the length limit, the number parser, copying bytes
 * from a disk image into a HoBeta file, and copying a HoBeta file's data back into the image. The
 * file tests share a fixture that writes a fresh patterned image, and they compare results with
 * that pattern. Failures come from a fault scoped around the call; in the fixture's tests the old
 * bytes must then still be there. The last test makes the directory read-only, so that the input
 * has to go through a journal.
 */
#include "diskedit/chunk_core.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"
#include "formats/trd.h"
#include "platform/filereplace.h"
#include "platform/hostfile.h"
#include "platform/state_home_fixture.h"
#include "shell/panel_fixture.h"

namespace {

// The limit is the smaller of 65280 (255 sectors of 256 bytes) and the bytes left before 655360.
// At 655360 - 65280 both are equal; one byte further on the image end takes over with 65279.
TEST(ChunkLimitTest, SmallerOfTheHoBetaLimitAndTheImageEnd) {
  EXPECT_EQ(ChunkLimit(0), 65280u);
  EXPECT_EQ(ChunkLimit(655359), 1u);
  EXPECT_EQ(ChunkLimit(655360 - 65280), 65280u);
  EXPECT_EQ(ChunkLimit(655360 - 65279), 65279u);
}

// value is compared only in rows with ok set, cursor only in refused ones; the other field is a
// filler.
struct NumberCase {
  const char* text;
  uint32_t limit;
  bool ok;
  uint32_t value;
  int cursor;
};

// Plain digits are hexadecimal and a leading + means decimal, so "12C" and "+300" are both 300. On
// a bad character the cursor lands just past it: the G of "12G4" is at index 2, giving 3. A number
// over the limit puts it at the end of the text. Zero is accepted here, so callers have to deal
// with it.
TEST(ChunkNumberTest, Table) {
  const NumberCase cases[] = {
      {"1000", 65280, true, 4096, 0},
      {"FF00", 65280, true, 65280, 0},
      {"FF01", 65280, false, 0, 4},
      {"+65280", 65280, true, 65280, 0},
      {"+65281", 65280, false, 0, 6},
      {"+0", 65280, true, 0, 0},
      {"0", 65280, true, 0, 0},
      {"", 65280, false, 0, 0},
      {"+", 65280, false, 0, 1},
      {"12G4", 65280, false, 0, 3},
      {"+1A", 65280, false, 0, 3},
      {"2", 1, false, 0, 1},
      {"1", 1, true, 1, 0},
      {"12C", 300, true, 300, 0},
      {"+300", 299, false, 0, 4},
      {"+30x", 299, false, 0, 4},
      {"1 0", 65280, false, 0, 2},
  };
  for (const NumberCase& c : cases) {
    // No row expects 99 or -1, so an output the parser failed to set shows up as a mismatch.
    uint32_t value = 99;
    int cursor = -1;
    EXPECT_EQ(ParseChunkNumber(c.text, c.limit, value, cursor), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(value, c.value) << c.text;
    else
      EXPECT_EQ(cursor, c.cursor) << c.text;
  }
}

class ChunkFileTest : public ::testing::Test {
 protected:
  // Has to be declared before image, whose initialiser builds its path from it.
  ScratchDir dir;
  std::string image = dir.File("disk.trd");
  Bytes original = Pattern(TrdImageSize, 9);
  void SetUp() override { WriteBytes(image, original); }
};

TEST_F(ChunkFileTest, ExtractOf300BytesIsTwoSectorsPaddedWithZeros) {
  int error = 0;
  // The offset is 16328 and track 4 starts at 16384, so 56 bytes come from track 3 and 244 from
  // track 4.
  const uint32_t at = 4096 * 3 + 256 * 15 + 200;  // runs on into track 4
  ASSERT_EQ(ExtractChunk(image, at, 300, "chunk1", dir.File("chunk1.$C"), error), ChunkResult::Done);
  const Bytes file = ReadBytes(dir.File("chunk1.$C"));
  ASSERT_EQ(file.size(), 17u + 512u);
  FileSpec fileSpec{"chunk1  ", 'C', 0, 300, 2};
  const Bytes header = HoBetaBytes(fileSpec, {});
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 17), header);
  EXPECT_EQ(Bytes(file.begin() + 17, file.begin() + 317), Bytes(original.begin() + at, original.begin() + at + 300));
  // Two sectors hold 512 bytes, so the 212 after the 300 wanted must be zeros and not the image
  // bytes that follow them.
  EXPECT_TRUE(std::all_of(file.begin() + 317, file.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(ReadBytes(image), original);
  // No work file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST_F(ChunkFileTest, FailedExtractLeavesNoPartFileAndKeepsTheOldOne) {
  const std::string target = dir.File("chunk1.$C");
  const Bytes old = {1, 2, 3};
  // Failing from the first write and then from the second covers a work file that is still empty
  // and one already begun. The second round also relies on the extract making at least two writes.
  for (uint32_t failAt : {1u, 2u}) {
    WriteBytes(target, old);
    int error = 0;
    {
      ScopedHostFault fault(HostOpWrite, failAt, ErrDiskFull, true);
      EXPECT_EQ(ExtractChunk(image, 0, 1000, "chunk1", target, error), ChunkResult::WriteFailed) << failAt;
    }
    EXPECT_EQ(ReadBytes(target), old) << failAt;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2) << failAt;  // the image and the old chunk, no work file
  }
  // A failing rename leaves the old file and no work file either.
  int error = 0;
  {
    // By the time of the rename the writes have succeeded, so this is the last point at which the
    // old chunk can still be kept.
    ScopedHostFault fault(HostOpRename, 1, ErrAccessDenied);
    EXPECT_EQ(ExtractChunk(image, 0, 1000, "chunk1", target, error), ChunkResult::WriteFailed);
  }
  EXPECT_EQ(ReadBytes(target), old);
}

TEST_F(ChunkFileTest, ExtractAtTheLastByte) {
  int error = 0;
  // One byte still fills a whole sector in the file, though the image has nothing after it to
  // read.
  ASSERT_EQ(ExtractChunk(image, TrdImageSize - 1, 1, "last", dir.File("last.$C"), error), ChunkResult::Done);
  const Bytes file = ReadBytes(dir.File("last.$C"));
  ASSERT_EQ(file.size(), 17u + 256u);
  EXPECT_EQ(file[17], original.back());
}

TEST_F(ChunkFileTest, InputTakesTheSmallerOfLengthAndMaximum) {
  const Bytes data = Pattern(1024, 77);
  // The header's length is 1000 while the sectors hold 1024 bytes; the 24 bytes of padding must
  // never reach the image.
  WriteBytes(dir.File("code.$C"), HoBetaBytes({"code", 'C', 0, 1000, 4}, data));
  struct {
    uint32_t maximum, expect;
  } cases[] = {{100, 100}, {4096, 1000}};
  for (const auto& c : cases) {
    WriteBytes(image, original);
    uint32_t written = 0;
    int error = 0;
    // The offset is 12160, 128 bytes before track 3. The 100-byte case therefore ends inside track
    // 2, and the 1000-byte case puts 872 bytes into track 3.
    const uint32_t at = 4096 * 2 + 256 * 15 + 128;  // runs on into track 3
    ASSERT_EQ(InputChunk(image, at, c.maximum, dir.File("code.$C"), written, error), ChunkResult::Done);
    EXPECT_EQ(written, c.expect);
    Bytes expected = original;
    std::copy(data.begin(), data.begin() + c.expect, expected.begin() + at);
    EXPECT_EQ(ReadBytes(image), expected) << c.maximum;
  }
}

TEST_F(ChunkFileTest, InputRefusesOtherTypesAndBadFiles) {
  WriteBytes(dir.File("prog.$C"), HoBetaBytes({"prog", 'B', 10, 100, 1}, Pattern(256, 1)));
  // Type and length are acceptable here, so only the flipped checksum bit can cause the refusal.
  Bytes broken = HoBetaBytes({"code", 'C', 0, 100, 1}, Pattern(256, 1));
  broken[15] ^= 1;  // checksum
  WriteBytes(dir.File("bad.$C"), broken);
  uint32_t written = 0;
  int error = 0;
  EXPECT_EQ(InputChunk(image, 0, 100, dir.File("prog.$C"), written, error), ChunkResult::NotCode);
  EXPECT_EQ(InputChunk(image, 0, 100, dir.File("bad.$C"), written, error), ChunkResult::WrongHoBeta);
  EXPECT_EQ(InputChunk(image, 0, 100, dir.File("none.$C"), written, error), ChunkResult::CantOpenSource);
  EXPECT_EQ(ReadBytes(image), original);
}

TEST_F(ChunkFileTest, InputNeverReadsPastTheDataOrWritesPastTheImage) {
  // The header says 1000 bytes but the file holds one sector.
  const Bytes data = Pattern(256, 5);
  WriteBytes(dir.File("short.$C"), HoBetaBytes({"short", 'C', 0, 1000, 1}, data));
  uint32_t written = 0;
  int error = 0;
  // Neither the maximum nor the header's 1000 sets the count here, but the 256 bytes the file
  // really holds.
  ASSERT_EQ(InputChunk(image, 0x10000, 65280, dir.File("short.$C"), written, error), ChunkResult::Done);
  EXPECT_EQ(written, 256u);
  // At the image's last 10 bytes a maximum beyond them is cut to them.
  WriteBytes(image, original);
  ASSERT_EQ(InputChunk(image, TrdImageSize - 10, 65280, dir.File("short.$C"), written, error), ChunkResult::Done);
  EXPECT_EQ(written, 10u);
  const Bytes after = ReadBytes(image);
  // The size is checked first: a write past the end would make the file longer and move the last
  // 10 bytes.
  ASSERT_EQ(after.size(), TrdImageSize);
  EXPECT_EQ(Bytes(after.end() - 10, after.end()), Bytes(data.begin(), data.begin() + 10));
}

int RegularFiles(const std::string& dir) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
  return files;
}

TEST_F(ChunkFileTest, EveryFailedStepOfAnInputLeavesTheImageAsItWas) {
  WriteBytes(dir.File("code.$C"), HoBetaBytes({"code", 'C', 0, 5000, 20}, Pattern(20 * 256, 3)));
  // failAt counts operations of the given kind from 1; sticky keeps later ones failing too.
  struct Case {
    const char* what;
    unsigned kinds;
    uint32_t failAt;
    bool sticky;
  } cases[] = {
      {"the image's write", HostOpWrite, 1, false},
      {"every write", HostOpWrite, 1, true},
      {"the flush", HostOpFlush, 1, false},
      {"the rename", HostOpRename, 1, false},
      {"the image's read", HostOpRead, 3, false},
  };
  for (const Case& c : cases) {
    uint32_t written = 0;
    int error = 0;
    ChunkResult r;
    {
      ScopedHostFault fault(c.kinds, c.failAt, ErrWriteFault, c.sticky);
      // Bytes 4000 to 8999 touch three tracks (96, 4096 and 808 bytes), so a partial write would
      // have several places to show.
      r = InputChunk(image, 4000, 5000, dir.File("code.$C"), written, error);
      // Shows that the planned step was reached, and that the input did not fail earlier for some
      // other reason.
      EXPECT_TRUE(HostFaultFired()) << c.what;
    }
    EXPECT_NE(r, ChunkResult::Done) << c.what;
    EXPECT_EQ(written, 0u) << c.what;
    EXPECT_EQ(ReadBytes(image), original) << c.what;
    EXPECT_EQ(RegularFiles(dir.Path()), 2) << c.what;  // no work file left
  }
  {
    // The image cannot be opened for writing.
    uint32_t written = 0;
    int error = 0;
    // The first open is the source file's and the second the image's, as the result CantOpenImage
    // confirms.
    ScopedHostFault fault(HostOpOpen, 2, ErrAccessDenied);
    EXPECT_EQ(InputChunk(image, 4000, 5000, dir.File("code.$C"), written, error), ChunkResult::CantOpenImage);
    EXPECT_EQ(error, ErrAccessDenied);
  }
  EXPECT_EQ(ReadBytes(image), original);
}

// A directory that takes no new file: the bytes go in place under a
// journal in the user's private state directory; a cut in-place write
// leaves the image for the next writing command to finish from it.
TEST(ChunkInPlaceTest, WithoutRoomBesideTheBytesGoInPlaceUnderAJournalInThePrivateStateDirectory) {
  TempTree tree;
  const std::string image = tree.Host("disk.trd");
  const Bytes original = Pattern(TrdImageSize, 4);
  WriteBytes(image, original);
  const Bytes data = Pattern(512, 8);
  WriteBytes(tree.Host("code.$C"), HoBetaBytes({"code", 'C', 0, 512, 2}, data));
  // The calls below run under another user id when the test is started by root, so both files are
  // opened up to everyone.
  std::filesystem::permissions(image, std::filesystem::perms::all);
  std::filesystem::permissions(tree.Host("code.$C"), std::filesystem::perms::all);
  ScopedStateHome state(geteuid() == 0 ? 65534 : geteuid());
  // The directory takes no new file.
  std::filesystem::permissions(tree.Root(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
  Bytes expected = original;
  std::copy(data.begin(), data.end(), expected.begin() + 100);
  {
    // Root is not held back by directory permissions; only as an ordinary user does creating a
    // file beside the image fail.
    AsOrdinaryUser as;
    uint32_t written = 0;
    int error = 0;
    {
      ScopedHostFault fault(HostOpWrite, 1, ErrWriteFault);  // the journal
      EXPECT_EQ(InputChunk(image, 100, 512, tree.Host("code.$C"), written, error), ChunkResult::ImageWriteFailed);
    }
    EXPECT_EQ(ReadBytes(image), original);
    {
      ScopedHostFault fault(HostOpWrite, 2, ErrWriteFault);  // the image in place
      EXPECT_EQ(InputChunk(image, 100, 512, tree.Host("code.$C"), written, error), ChunkResult::ImageWriteFailed);
    }
    // The journal was complete before the image was touched, so the cut write can be finished from
    // it.
    ASSERT_EQ(FindPendingRecovery(image).kind, PendingKind::Pending);
    EXPECT_EQ(std::filesystem::path(FindPendingRecovery(image).journal).parent_path(),
              std::filesystem::path(state.Journals()));
    // Recovery goes forward: the image ends up with the new bytes, not the old ones.
    EXPECT_EQ(FinishPendingRecovery(image).result, RecoveryResult::Finished);
    EXPECT_EQ(ReadBytes(image), expected);
    // Puts the old bytes back, since otherwise the last input would pass without writing anything.
    WriteBytes(image, original);
    ASSERT_EQ(InputChunk(image, 100, 512, tree.Host("code.$C"), written, error), ChunkResult::Done);
  }
  const Bytes after = ReadBytes(image);
  // Must stop the test on a difference, because std::mismatch below is given no end for expected.
  ASSERT_EQ(after.size(), expected.size());
  EXPECT_TRUE(after == expected) << std::mismatch(after.begin(), after.end(), expected.begin()).first - after.begin();
  struct stat st;
  ASSERT_EQ(stat(state.Journals().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Neither the failed journal write, the finished recovery nor the good input may leave a journal
  // behind.
  EXPECT_TRUE(std::filesystem::is_empty(state.Journals()));
}

}  // namespace

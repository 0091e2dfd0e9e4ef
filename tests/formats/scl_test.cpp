/*
 * Checks the SCL code from the bottom up: the running byte sum that the checksum rests on, then
 * the validity check on sound and damaged archives, then the reading of the file records. Archives
 * come from the fixture, which computes its own checksum, and reach the code through scratch
 * files. The validity cases go through one helper that also requires the open-file check and the
 * by-path check to agree.
 */
#include "formats/scl.h"

#include <gtest/gtest.h>

#include <numeric>

#include "formats/image_fixture.h"

// The reason may be null, which the accepting cases use; the refusing ones pass a string to see
// that it is filled.
static bool SclValid(const Bytes& archive, std::string* reason = nullptr) {
  ScratchDir dir;
  WriteBytes(dir.File("a.scl"), archive);
  HostFile f;
  EXPECT_TRUE(f.Open(dir.File("a.scl"), HostFile::Mode::ReadOnly));
  const bool byFile = CheckSclFile(f, reason);
  EXPECT_EQ(byFile, IsValidScl(dir.File("a.scl")));
  return byFile;
}

// The running byte sum, however long the run and wherever it starts in
// memory: lengths about the 16-byte blocks the sum may take at a time, runs
// of 0xFF, and a start that wraps past 32 bits.
TEST(AddByteSum, IsTheSumOfTheBytesModulo2To32) {
  Bytes bytes = Pattern(70000, 7);
  // The last 30,000 bytes are 0xFF, so the run from 40000 adds 255 each time, 7,650,000 in all,
  // while the one from 39990 crosses from the pattern into them.
  std::fill(bytes.begin() + 40000, bytes.end(), 0xFF);
  const struct {
    size_t from, count;
    uint32_t start;
  } cases[] = {{0, 0, 5},        {0, 1, 0},      {3, 15, 0},     {1, 16, 0},         {5, 17, 0},
               {0, 31, 9},       {7, 33, 0},     {0, 4096, 0},   {11, 65536, 0},     {40000, 30000, 0},
               {2, 69998, 0xFFFFFF00u}, {39990, 29, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    const std::span<const uint8_t> run(bytes.data() + c.from, c.count);
    // The type of c.start makes the accumulator 32 bits wide, so the expected value wraps just as
    // the tested one must.
    const uint32_t expected = std::accumulate(run.begin(), run.end(), c.start,
                                              [](uint32_t sum, uint8_t b) { return sum + b; });
    EXPECT_EQ(AddByteSum(c.start, run), expected) << c.from << " + " << c.count;
  }
}

TEST(IsValidScl, AcceptsWellFormedArchives) {
  // The smallest archive: 8 bytes of magic, a count of 0 and a 4-byte sum, low byte first. The
  // letters add up to 597, which is 0x0255.
  EXPECT_TRUE(SclValid({'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', 0, 0x55, 0x02, 0x00, 0x00}));
  const Bytes two = SclBytes({{"a", 'C', 1, 2, 2}}, {Pattern(512, 1)});
  // 9 bytes of magic and count, one 14-byte record, 512 of data and 4 of checksum.
  EXPECT_EQ(two.size(), 539u);
  EXPECT_TRUE(SclValid(two));
  // Sums above 16 bits: many full sectors of 0xFF.
  EXPECT_TRUE(SclValid(SclBytes({{"ff", 'C', 0, 0, 200}}, {Bytes(256 * 200, 0xFF)})));
  // A record of 0 sectors does not fail the test by itself.
  const Bytes zeroAndTwo = SclBytes({{"z", 'C', 0, 0, 0}, {"t", 'C', 0, 0, 2}}, {Bytes{}, Pattern(512, 2)});
  // The empty file still costs its record: 9 + 2 * 14 + 512 + 4 = 553.
  EXPECT_EQ(zeroAndTwo.size(), 553u);
  EXPECT_TRUE(SclValid(zeroAndTwo));
}

TEST(IsValidScl, RefusesDamagedArchives) {
  const Bytes good = SclBytes({{"a", 'C', 1, 2, 2}}, {Pattern(512, 1)});
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than 13 bytes", Bytes(good.begin(), good.begin() + 12)});
  Bytes lower = good;
  lower[0] = 's';
  cases.push_back({"magic in lower case", lower});
  Bytes extra = good;
  extra.push_back(0);
  cases.push_back({"one extra byte", extra});
  Bytes data = good;
  // Skips the 9 leading bytes and the one record to reach byte 100 of the data; the stored sum is
  // left stale.
  data[9 + 14 + 100] ^= 1;
  cases.push_back({"a data byte changed", data});
  Bytes sum = good;
  // The sum is stored low byte first, so the last byte is its top one. A check that compared only
  // the lower bits would miss this change.
  sum.back() ^= 0x80;
  cases.push_back({"checksum's high byte changed", sum});
  Bytes count = Bytes(13 + 270 * 129, 0);
  std::copy(good.begin(), good.begin() + 8, count.begin());
  count[8] = 129;
  cases.push_back({"129 files", count});
  // Two files of one sector each would take 13 + 2 * 270 = 553 bytes, and this archive has 539.
  Bytes tooShort = good;
  tooShort[8] = 2;  // claims 2 files in a file too short for them
  cases.push_back({"count beyond the size", tooShort});
  for (const Case& c : cases) {
    // Fresh for each case, so a text left by the previous one cannot satisfy the check below.
    std::string reason;
    EXPECT_FALSE(SclValid(c.bytes, &reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

// 128 files, every one a sector: the most an archive may hold, in exactly
// the size the quick bound allows.
TEST(IsValidScl, HoldsAtMost128Files) {
  std::vector<FileSpec> files;
  std::vector<Bytes> data;
  for (int i = 0; i < 129; ++i) {
    files.push_back({"f" + std::to_string(i), 'C', 0, 256, 1});
    data.push_back(Pattern(256, static_cast<uint8_t>(i)));
  }
  // Built with a correct checksum and full data, so the count of 129 is all that sets it apart
  // from the accepted archive. Both lists are then shortened together, since the fixture takes the
  // records from one and the data from the other.
  const Bytes over = SclBytes(files, data);
  files.pop_back();
  data.pop_back();
  const Bytes most = SclBytes(files, data);
  // Each file takes 270 bytes, a 14-byte record and a 256-byte sector, on top of the 13 fixed
  // ones.
  EXPECT_EQ(most.size(), 13u + 270u * 128u);
  EXPECT_TRUE(SclValid(most));
  EXPECT_FALSE(SclValid(over));

  ScratchDir dir;
  WriteBytes(dir.File("a.scl"), most);
  HostFile f;
  ASSERT_TRUE(f.Open(dir.File("a.scl"), HostFile::Mode::ReadOnly));
  std::array<SclEntry, SclMaxFiles> records;
  int count = 0;
  ASSERT_TRUE(ReadSclRecords(f, count, records));
  // Stops the test on a wrong count, since the last record is looked at next and would otherwise
  // be compared unfilled.
  ASSERT_EQ(count, 128);
  const Bytes last = HeaderBytes(files.back());
  EXPECT_TRUE(std::equal(last.begin(), last.end(), records[127].begin()));
}

TEST(ReadSclRecords, GivesTheRecordsInOrder) {
  ScratchDir dir;
  WriteBytes(dir.File("a.scl"), SclBytes({{"one", 'B', 10, 20, 1}, {"two", 'C', 30, 40, 2}},
                                         {Pattern(256, 1), Pattern(512, 2)}));
  HostFile f;
  ASSERT_TRUE(f.Open(dir.File("a.scl"), HostFile::Mode::ReadOnly));
  std::array<SclEntry, SclMaxFiles> records;
  int count = 0;
  ASSERT_TRUE(ReadSclRecords(f, count, records));
  ASSERT_EQ(count, 2);
  // Only the second record is compared: it begins 14 bytes after the first, so a wrong stride or
  // order shows here.
  const Bytes second = HeaderBytes({"two", 'C', 30, 40, 2});
  EXPECT_TRUE(std::equal(second.begin(), second.end(), records[1].begin()));
}

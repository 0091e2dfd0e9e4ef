#include "formats/scl.h"

#include <algorithm>
#include <array>
#include <cstring>

uint32_t AddByteSum(uint32_t sum, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) sum += b;
  return sum;
}

bool CheckSclFile(HostFile& file, std::string* reason) {
  auto fail = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  const uint32_t size = file.Size();
  if (size < SclHeaderSize + SclChecksumSize)
    return fail("the file is " + std::to_string(size) + " bytes long, shorter than 13");
  uint8_t head[SclHeaderSize];
  if (!file.ReadAt(0, head, sizeof head)) return fail("the file cannot be read");
  if (std::memcmp(head, "SINCLAIR", 8) != 0) return fail("it does not begin with \"SINCLAIR\"");
  const uint32_t count = head[8];
  if (count > SclMaxFiles) return fail("it claims " + std::to_string(count) + " files, more than 128");
  // At least one sector per file: a quick bound before the records are read.
  if (SclHeaderSize + SclChecksumSize + 270u * count > size)
    return fail("it is too short for " + std::to_string(count) + " files");

  uint32_t sum = SclMagicSum + count;
  uint8_t records[SclRecordSize * SclMaxFiles];
  if (!file.ReadAt(SclHeaderSize, records, SclRecordSize * count))
    return fail("the records cannot be read");
  sum = AddByteSum(sum, std::span<const uint8_t>(records, SclRecordSize * count));
  uint32_t sectors = 0;
  for (uint32_t i = 0; i < count; ++i) sectors += records[SclRecordSize * i + 13];

  const uint32_t expected = SclHeaderSize + SclRecordSize * count + SectorSize * sectors + SclChecksumSize;
  if (size != expected)
    return fail("the file is " + std::to_string(size) + " bytes long, its records need " +
                std::to_string(expected));

  // The data in blocks of 64 sectors: a few reads for a whole archive.
  std::array<uint8_t, SectorSize * 64> block;
  uint32_t at = SclHeaderSize + SclRecordSize * count;
  for (uint32_t left = SectorSize * sectors; left > 0;) {
    const uint32_t want = std::min<uint32_t>(block.size(), left);
    if (!file.ReadAt(at, block.data(), want)) return fail("the data cannot be read");
    sum = AddByteSum(sum, std::span<const uint8_t>(block.data(), want));
    at += want;
    left -= want;
  }
  uint8_t stored[SclChecksumSize];
  if (!file.ReadAt(at, stored, sizeof stored)) return fail("the checksum cannot be read");
  const uint32_t checksum = stored[0] | (stored[1] << 8) | (stored[2] << 16) |
                            (static_cast<uint32_t>(stored[3]) << 24);
  if (checksum != sum)
    return fail("the checksum is " + std::to_string(checksum) + ", the bytes add up to " +
                std::to_string(sum));
  return true;
}

bool IsValidScl(const std::string& path) {
  HostFile file;
  return file.Open(path, HostFile::Mode::ReadOnly) && CheckSclFile(file);
}

bool ReadSclRecords(HostFile& file, int& count, std::array<SclEntry, SclMaxFiles>& records) {
  uint8_t n;
  if (!file.ReadAt(8, &n, 1) || n > SclMaxFiles) return false;
  count = n;
  // The records follow each other after the header: one read for all.
  std::array<uint8_t, SclRecordSize * SclMaxFiles> bytes;
  if (!file.ReadAt(SclHeaderSize, bytes.data(), SclRecordSize * static_cast<size_t>(count))) return false;
  for (int i = 0; i < count; ++i)
    std::copy_n(bytes.begin() + SclRecordSize * i, SclRecordSize, records[i].begin());
  return true;
}

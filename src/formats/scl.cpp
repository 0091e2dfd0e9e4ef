#include "formats/scl.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

uint32_t AddByteSum(uint32_t sum, std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
#if defined(__SSE2__) && defined(__x86_64__)
  // Sixteen bytes at a time (an archive is checked whole before it is
  // written): the sums of absolute differences from zero of a block are the
  // byte sums of its two halves, added up in 64-bit lanes.
  const __m128i zero = _mm_setzero_si128();
  auto block = [zero](const uint8_t* at) {
    return _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), zero);
  };
  __m128i lanes = zero, more = zero;
  for (; n >= 64; n -= 64, p += 64) {
    lanes = _mm_add_epi64(lanes, _mm_add_epi64(block(p), block(p + 16)));
    more = _mm_add_epi64(more, _mm_add_epi64(block(p + 32), block(p + 48)));
  }
  for (; n >= 16; n -= 16, p += 16) lanes = _mm_add_epi64(lanes, block(p));
  lanes = _mm_add_epi64(lanes, more);
  sum += static_cast<uint32_t>(_mm_cvtsi128_si64(lanes)) +
         static_cast<uint32_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
  for (; n > 0; --n) sum += *p++;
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

  // The data in blocks of 64 sectors (forty reads for a full disk's
  // archive) through a block that stays in the processor's cache: a larger
  // one costs more in the first touch of each of its pages than it saves in
  // reads.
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

#include "viewer/findseq_core.h"

#include <bit>
#include <cstring>

std::string FindText;
std::vector<uint8_t> SearchSequence;
bool UseMask = false;

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseSequence(std::string_view text, std::vector<uint8_t>& bytes, int& errorPosition) {
  bytes.clear();
  errorPosition = 0;
  const size_t n = text.size();
  size_t i = 0;
  auto fail = [&](size_t position) {
    bytes.clear();
    errorPosition = static_cast<int>(position);
    return false;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < n && text[j] != c) bytes.push_back(static_cast<uint8_t>(text[j++]));
      i = j < n ? j + 1 : n;
    } else if (c == ' ') {
      ++i;
    } else if (c == '+') {
      if (i + 1 >= n) return fail(n + 1);
      if (!IsDecimal(text[i + 1])) return fail(i + 2 + 1);
      unsigned value = 0;
      size_t j = i + 1;
      for (; j < n && IsDecimal(text[j]); ++j) {
        value = value * 10 + static_cast<unsigned>(text[j] - '0');
        if (value > 255) return fail(j + 1);
      }
      bytes.push_back(static_cast<uint8_t>(value));
      i = j;
    } else if (HexValue(c) >= 0) {
      unsigned value = 0;
      size_t j = i;
      for (; j < n && HexValue(text[j]) >= 0; ++j) {
        value = value * 16 + static_cast<unsigned>(HexValue(text[j]));
        if (value > 255) return fail(j + 1);
      }
      bytes.push_back(static_cast<uint8_t>(value));
      i = j;
    } else {
      return fail(i + 1);
    }
  }
  if (bytes.size() > SearchSequenceMaxLength) bytes.resize(SearchSequenceMaxLength);
  return true;
}

bool SequenceMatchesAt(std::span<const uint8_t> data, std::span<const uint8_t> sequence, bool useMask) {
  if (data.size() < sequence.size()) return false;
  if (!useMask) {
    for (size_t i = 0; i < sequence.size(); ++i)
      if (data[i] != sequence[i]) return false;
    return true;
  }
  for (size_t i = 0; i < sequence.size(); ++i)
    if (UpperLetter(sequence[i]) != UpperLetter(static_cast<uint8_t>(data[i] & 0x7F))) return false;
  return true;
}

namespace {

// Sixteen bytes at a time (a vector type of GCC and Clang): a position is
// a candidate when the sequence's first and last bytes are there, and only
// candidates are compared in full.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

inline Bytes16 Load16(const uint8_t* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// With the mask, a data byte can match the sequence byte s only when it
// equals s once bit 7 (and for a letter, the case bit 5) is set on both
// sides: one OR and one compare per 16 bytes pick the candidates, which are
// then compared in full.
constexpr uint8_t CandidateBits(uint8_t s) { return (s >= 'A' && s <= 'Z') ? 0xA0 : 0x80; }

// The first index i <= size - n at which the whole sequence matches, or -1.
long ScanWindow(const uint8_t* data, size_t size, std::span<const uint8_t> sequence, bool useMask) {
  const size_t n = sequence.size();
  const size_t last = size - n;
  const uint8_t firstUpper = UpperLetter(sequence[0]), lastUpper = UpperLetter(sequence[n - 1]);
  const uint8_t firstBits = useMask ? CandidateBits(firstUpper) : 0;
  const uint8_t lastBits = useMask ? CandidateBits(lastUpper) : 0;
  const uint8_t first = useMask ? static_cast<uint8_t>(firstUpper | firstBits) : sequence[0];
  const uint8_t lastByte = useMask ? static_cast<uint8_t>(lastUpper | lastBits) : sequence[n - 1];
  auto matchesAt = [&](size_t i) { return SequenceMatchesAt(std::span(data + i, n), sequence, useMask); };
  auto hitsAt = [&](size_t at) {
    const Bytes16 a = Load16(data + at) | firstBits, b = Load16(data + at + n - 1) | lastBits;
    return reinterpret_cast<Bytes16>(a == first) & reinterpret_cast<Bytes16>(b == lastByte);
  };
  // The candidates of one block of 16 positions, each lane a byte of ones.
  auto checkBlock = [&](size_t at, Bytes16 hits) -> long {
    uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    for (int h = 0; h < 2; ++h) {
      for (uint64_t m = halves[h]; m != 0;) {
        const int bit = std::countr_zero(m);
        const size_t j = at + 8 * static_cast<size_t>(h) + static_cast<size_t>(bit / 8);
        if (matchesAt(j)) return static_cast<long>(j);
        m &= ~(uint64_t{0xFF} << (bit & ~7));
      }
    }
    return -1;
  };
  auto anySet = [](Bytes16 v) {
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  };
  size_t i = 0;
  // 64 positions per step; a step with no candidate at all costs one test.
  for (; i + 64 <= last + 1; i += 64) {
    const Bytes16 h0 = hitsAt(i), h1 = hitsAt(i + 16), h2 = hitsAt(i + 32), h3 = hitsAt(i + 48);
    if (!anySet(h0 | h1 | h2 | h3)) continue;
    const Bytes16 blocks[4] = {h0, h1, h2, h3};
    for (size_t k = 0; k < 4; ++k)
      if (long j = checkBlock(i + 16 * k, blocks[k]); j >= 0) return j;
  }
  for (; i + 16 <= last + 1; i += 16)
    if (long j = checkBlock(i, hitsAt(i)); j >= 0) return j;
  for (; i <= last; ++i)
    if (matchesAt(i)) return static_cast<long>(i);
  return -1;
}

}  // namespace

long FindSequence(std::span<const uint8_t> data, size_t from, std::span<const uint8_t> sequence,
                  bool useMask) {
  const size_t n = sequence.size();
  if (n == 0 || from > data.size() || n > data.size() - from) return -1;
  const long hit = ScanWindow(data.data() + from, data.size() - from, sequence, useMask);
  return hit < 0 ? -1 : hit + static_cast<long>(from);
}

#include "viewer/findseq_core.h"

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

long FindSequence(std::span<const uint8_t> data, size_t from, std::span<const uint8_t> sequence,
                  bool useMask) {
  const size_t n = sequence.size();
  if (n == 0 || n > data.size()) return -1;
  for (size_t p = from; p + n <= data.size(); ++p)
    if (SequenceMatchesAt(data.subspan(p, n), sequence, useMask)) return static_cast<long>(p);
  return -1;
}

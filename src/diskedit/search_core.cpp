#include "diskedit/search_core.h"

#include <array>
#include <cstring>
#include <vector>

#include "formats/trd.h"
#include "platform/hostfile.h"
#include "viewer/findseq_core.h"

namespace {

// The data bytes that a sequence byte matches, with or without the mask.
std::array<bool, 256> MatchingBytes(uint8_t sequenceByte, bool useMask) {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const uint8_t d = static_cast<uint8_t>(b);
    table[static_cast<size_t>(b)] =
        useMask ? UpperLetter(sequenceByte) == UpperLetter(static_cast<uint8_t>(d & 0x7F)) : d == sequenceByte;
  }
  return table;
}

// The first index in [from, last] where the whole sequence matches, or -1.
// Candidates are found by their first byte (memchr without the mask).
long ScanWindow(const uint8_t* data, size_t from, size_t last, std::span<const uint8_t> sequence, bool useMask,
                const std::array<bool, 256>& firstMatches) {
  const size_t n = sequence.size();
  size_t i = from;
  while (i <= last) {
    if (!useMask) {
      const void* hit = std::memchr(data + i, sequence[0], last - i + 1);
      if (!hit) return -1;
      i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    } else {
      while (i <= last && !firstMatches[data[i]]) ++i;
      if (i > last) return -1;
    }
    if (SequenceMatchesAt(std::span<const uint8_t>(data + i, n), sequence, useMask)) return static_cast<long>(i);
    ++i;
  }
  return -1;
}

}  // namespace

ImageSearchResult SearchImage(const std::string& path, uint32_t& position, std::span<const uint8_t> sequence,
                              bool useMask, bool (*stopRequested)(), int& error) {
  error = ErrNone;
  const uint32_t n = static_cast<uint32_t>(sequence.size());
  if (n == 0 || position + n > TrdImageSize) return ImageSearchResult::NotFound;
  HostFile image;
  if (!image.Open(path, HostFile::Mode::ReadOnly)) {
    error = image.Error();
    return ImageSearchResult::CantOpen;
  }
  const std::array<bool, 256> firstMatches = MatchingBytes(sequence[0], useMask);
  std::vector<uint8_t> window(SearchWindowSize);
  const uint32_t lastStart = TrdImageSize - n;  // the last position where the sequence fits
  uint32_t p = position;
  for (;;) {
    // A window from p: the positions p .. p + size - n lie wholly inside it.
    const uint32_t size = std::min<uint32_t>(SearchWindowSize, TrdImageSize - p);
    if (!image.ReadAt(p, window.data(), size)) {
      error = image.Error();
      position = p;
      return ImageSearchResult::ReadFailed;
    }
    const uint32_t lastInWindow = std::min(p + size - n, lastStart);
    long hit = ScanWindow(window.data(), 0, lastInWindow - p, sequence, useMask, firstMatches);
    if (hit >= 0) {
      position = p + static_cast<uint32_t>(hit);
      return ImageSearchResult::Found;
    }
    if (lastInWindow >= lastStart) {
      position = lastStart;
      return ImageSearchResult::NotFound;
    }
    p = lastInWindow + 1;
    if (stopRequested && stopRequested()) {
      position = p;
      return ImageSearchResult::Stopped;
    }
  }
}

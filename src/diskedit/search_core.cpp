/*
 * Scans an image file for a byte sequence through one reused buffer, moving a window forward from
 * the caller's position. Neighbouring windows overlap by one byte less than the sequence, so a
 * match lying across a window's end is found in the next one. The position is both the start and
 * the result.
 */
#include "diskedit/search_core.h"

#include <cstring>
#include <vector>

#include "formats/trd.h"
#include "platform/hostfile.h"
#include "viewer/findseq_core.h"

ImageSearchResult SearchImage(const std::string& path, uint32_t& position, std::span<const uint8_t> sequence,
                              bool useMask, bool (*stopRequested)(), int& error) {
  error = ErrNone;
  const uint32_t n = static_cast<uint32_t>(sequence.size());
  // An empty sequence, or one that no longer fits behind the start, ends here before the file is
  // opened.
  if (n == 0 || position + n > TrdImageSize) return ImageSearchResult::NotFound;
  HostFile image;
  if (!image.Open(path, HostFile::Mode::ReadOnly)) {
    error = image.Error();
    return ImageSearchResult::CantOpen;
  }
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
    const long hit = FindSequence(std::span<const uint8_t>(window.data(), size), 0, sequence, useMask);
    if (hit >= 0) {
      position = p + static_cast<uint32_t>(hit);
      return ImageSearchResult::Found;
    }
    if (lastInWindow >= lastStart) {
      position = lastStart;
      return ImageSearchResult::NotFound;
    }
    // With 4 bytes sought from 0, the first window covers starts 0 to 65532, so the next begins at
    // 65533.
    p = lastInWindow + 1;
    if (stopRequested && stopRequested()) {
      position = p;
      return ImageSearchResult::Stopped;
    }
  }
}

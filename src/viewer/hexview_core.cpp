#include "viewer/hexview_core.h"

#include <algorithm>

std::string HexDumpRow(std::span<const uint8_t> file, uint32_t offset, uint16_t origin) {
  std::string row(80, ' ');
  const unsigned address = (origin + offset) & 0xFFFF;
  for (int i = 0; i < 4; ++i) row[1 + i] = HexDigit(address >> (12 - 4 * i));
  const size_t n = std::min<size_t>(16, file.size() - offset);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = file[offset + i];
    const size_t at = static_cast<size_t>(HexRowColumns[i]) - 1;
    row[at] = HexDigit(b >> 4);
    row[at + 1] = HexDigit(b);
    // The separator stands between groups, so a row that ends on a group
    // boundary has none after it.
    if ((i == 3 || i == 7 || i == 11) && i + 1 < n) row[at + 3] = static_cast<char>(0xB3);
    row[HexTextColumn - 1 + i] = static_cast<char>(HexDumpGlyph(b));
  }
  return row;
}

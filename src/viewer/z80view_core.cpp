/*
 * Turns a file's bytes into fixed 80-character rows of disassembled Z80 code. LayoutZ80Page walks
 * down from a top offset, and the length FormatZ80Row returns for one row gives the offset of the
 * next. The rows must be formatted in order, because the disassembler's DataByteFollows flag
 * carries over from call to call.
 */
#include "viewer/z80view_core.h"

#include <cstdio>

#include "z80/disasm.h"

namespace {

void PutNumber(std::string& row, size_t at, unsigned value, bool decimal, int hexDigits, int decimalDigits) {
  char text[8];
  const int n = std::snprintf(text, sizeof text, decimal ? "%0*u" : "%0*X", decimal ? decimalDigits : hexDigits,
                              value);
  for (int i = 0; i < n && at + static_cast<size_t>(i) < row.size(); ++i) row[at + static_cast<size_t>(i)] = text[i];
}

}  // namespace

std::string Z80InstructionText(const char* line) {
  std::string text;
  for (const char* c = line; *c != 0; ++c) {
    if (*c == '\t') {
      while (text.size() < 6) text += ' ';
    } else {
      text += *c;
    }
  }
  if (text.size() > Z80TextWidth) text.resize(Z80TextWidth);
  return text;
}

int FormatZ80Row(const uint8_t* buffer, uint32_t fileLength, uint32_t position, uint16_t origin, bool decimal,
                 std::string& row) {
  row.assign(80, ' ');
  Z80Line line;
  uint16_t at = static_cast<uint16_t>(position);
  DisassembleZ80(buffer, at, origin, line);
  int length = line.length;
  std::string text;
  // The subtraction is unsigned, so position must lie below fileLength. With 2 bytes left, a
  // 3-byte instruction becomes DB and the row advances by 1.
  if (static_cast<uint32_t>(length) > fileLength - position) {
    char db[8];
    std::snprintf(db, sizeof db, decimal ? "DB\t%03u" : "DB\t%02X", static_cast<unsigned>(buffer[position]));
    text = Z80InstructionText(db);
    length = 1;
  } else {
    text = Z80InstructionText(line.text);
  }
  // Addresses wrap at 64K: origin FF00 plus position 0180 shows as 0080.
  const unsigned address = (origin + position) & 0xFFFF;
  PutNumber(row, 1, address, decimal, 4, 5);
  const size_t bytesAt = decimal ? 8 : 7;
  const size_t step = decimal ? 4 : 3;
  for (int i = 0; i < length; ++i)
    PutNumber(row, bytesAt + step * static_cast<size_t>(i), buffer[position + static_cast<uint32_t>(i)], decimal, 2, 3);
  const size_t textAt = static_cast<size_t>(Z80MarkerColumn(decimal));  // the column after the marker
  row.replace(textAt, text.size(), text);
  const size_t rightAt = decimal ? 66 : 67;
  row[rightAt] = static_cast<char>(0xB3);
  PutNumber(row, rightAt + 2, address, decimal, 4, 5);
  for (int i = 0; i < length; ++i) {
    // Bit 7 is dropped before the test, so C1 shows as A, and 8D becomes 0D, a control code drawn
    // as FA.
    const uint8_t c = buffer[position + static_cast<uint32_t>(i)] & 0x7F;
    row[75 + static_cast<size_t>(i)] = static_cast<char>(c < 32 ? 0xFA : c);
  }
  return length;
}

void LayoutZ80Page(const uint8_t* buffer, uint32_t fileLength, uint32_t top, uint16_t origin, bool decimal,
                   int lastRow, Z80Page& page, std::array<std::string, 26>* rows) {
  page = Z80Page{};
  if (fileLength == 0) return;
  // Must be set before the first row is formatted; the top > 0 test also keeps top - 1 from
  // wrapping.
  DataByteFollows = top > 0 && top <= fileLength && buffer[top - 1] == 0xCF;
  uint32_t p = top;
  std::string scratch;
  for (int r = 2; r < lastRow; ++r) {
    page.lineStart[static_cast<size_t>(r)] = p;
    std::string& row = rows ? (*rows)[static_cast<size_t>(r)] : scratch;
    uint32_t length = 0;
    if (p < fileLength) {
      ++page.lineCount;
      length = static_cast<uint32_t>(FormatZ80Row(buffer, fileLength, p, origin, decimal, row));
      if (r == 2) page.firstLineLength = length;
    } else {
      row.assign(80, ' ');
    }
    // At the end of the file length stays 0, so the remaining blank rows all get the same offset.
    p += length;
    page.pageLength += length;
  }
  // The entry after the last row holds the offset where the next page would begin, so lastRow may
  // be at most 25.
  page.lineStart[static_cast<size_t>(lastRow)] = p;
}

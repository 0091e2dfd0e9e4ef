// The rows of the Z80 view: one instruction per row, with its address, its
// bytes, its text and its characters, in hexadecimal or (DecimalMode) in
// decimal; and the layout of a page of such rows.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// The editor's marker column and where the instruction text starts.
constexpr int Z80MarkerColumn(bool decimal) { return decimal ? 25 : 20; }
constexpr int Z80TextWidth = 16;

// The instruction text of a disassembled line: the TAB replaced by spaces
// so that the operands start in the seventh character (none after a
// mnemonic of six or more), cut to 16 characters.
std::string Z80InstructionText(const char* line);

// Formats the row of the instruction at `position` (below fileLength) into
// 80 columns; returns its length. An instruction that needs more bytes
// than are left is shown as DB of its first byte. `buffer` holds the file
// and four readable bytes after it; the disassembler's DataByteFollows
// carries on from the previous call.
int FormatZ80Row(const uint8_t* buffer, uint32_t fileLength, uint32_t position, uint16_t origin, bool decimal,
                 std::string& row);

// What one drawing of the page leaves behind, per screen row 2..25.
struct Z80Page {
  std::array<uint32_t, 26> lineStart{};  // lineStart[r]: the offset of the instruction on row r
  uint32_t firstLineLength = 0;
  uint32_t pageLength = 0;
  int lineCount = 0;
};

// Lays out rows 2 up to (not including) lastRow from `top`; when `rows` is
// given, each row's 80 columns go to rows[r]. DataByteFollows starts set
// when the byte before top is CF (the byte after an RST 08 is data).
void LayoutZ80Page(const uint8_t* buffer, uint32_t fileLength, uint32_t top, uint16_t origin, bool decimal,
                   int lastRow, Z80Page& page, std::array<std::string, 26>* rows);

// The rows of the hex dump: 16 bytes of a file from any offset, with their
// Z80 address and their characters.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

constexpr int HexPageRows = 23;
constexpr uint32_t HexPageBytes = 368;  // 23 rows of 16
// The column of the first hex digit of byte i (0..15) of a row.
constexpr std::array<int, 16> HexRowColumns = {8, 11, 14, 17, 22, 25, 28, 31, 36, 39, 42, 45, 50, 53, 56, 59};
constexpr int HexTextColumn = 64;

// A byte as the character column shows it: bit 7 cleared, "·" below 32.
constexpr uint8_t HexDumpGlyph(uint8_t b) {
  const uint8_t c = b & 0x7F;
  return c < 32 ? 0xFA : c;
}
constexpr char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

// The 80 columns of the row whose first byte is at `offset` (below the
// file's size): a blank, the address ((origin + offset) mod 65536) in four
// hex digits, two blanks, up to 16 bytes as hex pairs with "│ " between
// groups of four, the characters from column 64; blanks elsewhere.
std::string HexDumpRow(std::span<const uint8_t> file, uint32_t offset, uint16_t origin);

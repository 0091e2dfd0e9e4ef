// Table-driven Z80 disassembler: one instruction of a byte buffer to one
// line of Zilog-style text.
#pragma once
#include <cstdint>

// Numbers in decimal (set) or hexadecimal (clear); owned by the Z80 view.
extern bool DecimalMode;
// The byte at the next position follows an RST 08 and is shown as DB. Set by
// decoding a CF byte, cleared by the next call; a caller that moves to a new
// place sets or clears it itself.
extern bool DataByteFollows;

// The result of one call: the line and the instruction's length.
struct Z80Line {
  // Mnemonic, then a TAB and the operands separated by a comma, no spaces;
  // at most 15 characters and a NUL.
  char text[16];
  uint8_t length;  // 1 to 4
};

// Decodes the instruction at code[position]. It may read up to four bytes
// from there and never checks an end of data: the caller keeps four bytes
// readable past any position it asks for and deals itself with an
// instruction that runs past the end of its data. The position is advanced
// by the length. The origin is the Z80 address of code[0] and is used only
// for relative-jump targets. Allocates nothing.
void DisassembleZ80(const uint8_t* code, uint16_t& position, uint16_t origin, Z80Line& line);

// The instruction forms the line assembler looks canonical texts up in.
#pragma once
#include <array>
#include <cstdint>

// How the number of an operand is placed into the template.
enum class Z80NumberKind : uint8_t {
  NoNumber = 0,
  Byte = 1,            // low byte, no range check
  Word = 2,            // low byte at the place, high byte after it, no range check
  Displacement = 3,    // -128 to 127
  Relative = 4,        // target - (address + 2) must be -128 to 127
  BitNumber = 5,       // low byte 0 to 7, times 8 added to the last byte
  Restart = 6,         // low byte 0, 8, ... 56, OR-ed into the byte at the place
  InterruptMode = 7,   // low byte 0, 1 or 2: the byte at the place becomes 46, 56 or 5E
};

struct Z80InstructionForm {
  // Mnemonic, a space and the operands, each written as "(" when
  // parenthesised, its register or condition name, "#" for a number, ")".
  char form[12];
  uint8_t count;     // 1 to 4
  uint8_t bytes[4];  // zero where numbers go
  Z80NumberKind kind[2];  // of operand 1 and 2
  uint8_t place[2];  // 1-based byte receiving the number
};

constexpr int Z80InstructionFormCount = 577;
// Searched in order; the first equal form is taken.
extern const std::array<Z80InstructionForm, Z80InstructionFormCount> Z80InstructionForms;

constexpr int Z80MnemonicCount = 72;
extern const char* const Z80Mnemonics[Z80MnemonicCount];

// Z80 line assembler: one line of assembly text to the instruction's bytes.
#pragma once
#include <cstdint>
#include <string>

// The result of one call.
struct Z80Assembly {
  uint8_t count;     // bytes produced, 0 to 4
  uint8_t bytes[4];
  // On failure: the 1-based position in the normalised text where assembly
  // gave up (1 to its length); 0 on success.
  int errorPosition;
};

// Assembles one instruction for the given address. The text is rewritten in
// its normalised form (upper case outside quotes, only the space after the
// mnemonic kept), and the error position counts in that form. A text that is
// empty after normalising succeeds with no bytes. Returns false on failure.
bool AssembleZ80(std::string& text, uint16_t address, Z80Assembly& result);

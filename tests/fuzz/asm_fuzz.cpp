// The line assembler on any text: a failure points inside the normalised
// text; what it assembles, disassembled again, assembles to the same bytes.
#include <string>

#include "fuzz/fuzz_support.h"
#include "z80/asm.h"
#include "z80/disasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 80) return 0;
  const uint16_t address = static_cast<uint16_t>(data[0] << 8 | data[1]);
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  Z80Assembly result;
  if (!AssembleZ80(text, address, result)) {
    FUZZ_REQUIRE(result.errorPosition >= 1 && result.errorPosition <= static_cast<int>(text.size()) + 1);
    return 0;
  }
  FUZZ_REQUIRE(result.count <= 4);
  if (result.count == 0) return 0;
  // Data (DB, DEFB, DW, DEFW) is bytes, not an instruction to read back.
  size_t from = 0;
  while (from < text.size() && !(text[from] >= 'A' && text[from] <= 'Z')) ++from;
  size_t to = from;
  while (to < text.size() && text[to] >= 'A' && text[to] <= 'Z') ++to;
  const std::string mnemonic = text.substr(from, to - from);
  if (mnemonic == "DB" || mnemonic == "DEFB" || mnemonic == "DW" || mnemonic == "DEFW") return 0;
  uint8_t code[8] = {};
  std::copy(result.bytes, result.bytes + result.count, code);
  Z80Line line;
  DecimalMode = true;
  DataByteFollows = false;
  uint16_t position = 0;
  DisassembleZ80(code, position, address, line);
  DecimalMode = false;
  // RST 08 is followed by a data byte of its own, shown as DB.
  if (result.bytes[0] == 0xCF) return 0;
  // A relative jump whose target lies outside 0..65535 (an expression can
  // give one) shows its target wrapped, which jumps never do when assembled.
  const uint8_t op = result.bytes[0];
  const bool relative = op == 0x10 || op == 0x18 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38;
  if (relative) {
    const int target = address + 2 + static_cast<int8_t>(result.bytes[1]);
    if (target < 0 || target > 0xFFFF) return 0;
  }
  FUZZ_REQUIRE(line.length == result.count);
  std::string again = line.text;
  Z80Assembly second;
  FUZZ_REQUIRE(AssembleZ80(again, address, second));
  FUZZ_REQUIRE(second.count == result.count && std::equal(result.bytes, result.bytes + result.count, second.bytes));
  return 0;
}

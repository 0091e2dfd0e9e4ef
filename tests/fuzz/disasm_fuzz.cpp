// The disassembler over any bytes: it reads no more than four bytes past a
// position (the buffer ends there, so AddressSanitizer would see it), each
// line is 1 to 4 bytes long and its text ends within its 16 characters.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "z80/disasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x8000) return 0;
  DecimalMode = (data[0] & 1) != 0;
  DataByteFollows = false;
  // Exactly the data and the four bytes the disassembler may read past it.
  const size_t count = size - 1;
  std::unique_ptr<uint8_t[]> code(new uint8_t[count + 4]);
  std::memcpy(code.get(), data + 1, count);
  std::memset(code.get() + count, 0, 4);
  uint16_t position = 0;
  while (position < count) {
    Z80Line line;
    std::memset(line.text, 'X', sizeof line.text);
    const uint16_t before = position;
    DisassembleZ80(code.get(), position, 0x8000, line);
    FUZZ_REQUIRE(line.length >= 1 && line.length <= 4);
    FUZZ_REQUIRE(position == before + line.length);
    FUZZ_REQUIRE(std::memchr(line.text, 0, sizeof line.text) != nullptr);
    FUZZ_REQUIRE(line.text[0] != 0);
  }
  return 0;
}

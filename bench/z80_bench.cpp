// The Z80 disassembler over a 48K memory image and the line assembler over
// a long instruction list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "z80/asm.h"
#include "z80/disasm.h"

constexpr uint16_t ImageOrigin = 0x4000;
constexpr size_t ImageSize = 48 * 1024;

// A 48K image of pseudo-random bytes (a fixed linear congruential
// sequence), with the four zero bytes the disassembler may read past it.
static const std::vector<uint8_t>& MemoryImage() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> bytes(ImageSize + 4, 0);
    uint32_t state = 12345;
    for (size_t i = 0; i < ImageSize; ++i) {
      state = state * 1103515245u + 12345u;
      bytes[i] = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
  }();
  return image;
}

static void BM_Disassemble48K(benchmark::State& state) {
  const std::vector<uint8_t>& image = MemoryImage();
  DecimalMode = state.range(0) != 0;
  int64_t lines = 0;
  for (auto _ : state) {
    DataByteFollows = false;
    Z80Line line;
    uint16_t position = 0;
    uint32_t done = 0;
    while (done < ImageSize) {
      DisassembleZ80(image.data(), position, ImageOrigin, line);
      benchmark::DoNotOptimize(line);
      done += line.length;
      ++lines;
    }
  }
  DecimalMode = false;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ImageSize));
  state.SetItemsProcessed(lines);
  state.SetLabel(state.range(0) != 0 ? "decimal" : "hex");
}
BENCHMARK(BM_Disassemble48K)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

struct AsmLine {
  std::string text;
  uint16_t address;
};

// The image's instructions as the disassembler shows them in decimal, which
// is text the assembler takes back.
static const std::vector<AsmLine>& InstructionList() {
  static const std::vector<AsmLine> list = [] {
    std::vector<AsmLine> lines;
    const std::vector<uint8_t>& image = MemoryImage();
    DecimalMode = true;
    DataByteFollows = false;
    Z80Line line;
    uint16_t position = 0;
    while (position < ImageSize - 4) {
      const uint16_t address = static_cast<uint16_t>(ImageOrigin + position);
      DisassembleZ80(image.data(), position, ImageOrigin, line);
      lines.push_back({line.text, address});
    }
    DecimalMode = false;
    return lines;
  }();
  return list;
}

static void BM_AssembleInstructionList(benchmark::State& state) {
  const std::vector<AsmLine>& list = InstructionList();
  std::string text;
  text.reserve(64);
  int64_t failures = 0;
  for (auto _ : state) {
    for (const AsmLine& l : list) {
      text = l.text;
      Z80Assembly result;
      if (!AssembleZ80(text, l.address, result)) ++failures;
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
  state.counters["lines"] = static_cast<double>(list.size());
  state.counters["failed"] = static_cast<double>(failures) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AssembleInstructionList)->Unit(benchmark::kMillisecond);

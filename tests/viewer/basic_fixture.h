// BASIC programs built byte by byte as the Spectrum stores them (line
// number high byte first, the length, the text, 13), numbers with their
// hidden five-byte forms, and the files that hold them: a TRD image with a
// type 'B' file, a 48K memory image, a tape file with header and data
// blocks.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/image_fixture.h"

namespace basic {

// Keyword codes.
enum : uint8_t {
  RND = 165, INKEYS = 166, PI = 167, FN = 168, SCREENS = 170, VALS = 174, CODE = 175, STRS = 193,
  CHRS = 194, NOT = 195, BIN = 196, OR = 197, AND = 198, LE = 199, GE = 200, NE = 201, LINE = 202,
  THEN = 203, TO = 204, STEP = 205, DEFFN = 206, OPEN = 211, CLOSE = 212, INK = 217, PAPER = 218,
  BORDER = 231, CONTINUE = 232, REM = 234, FOR = 235, GOTO = 236, GOSUB = 237, LET = 241, NEXT = 243,
  POKE = 244, PRINT = 245, RANDOMIZE = 249, IF = 250, CLS = 251, RETURN = 254, COPY = 255,
};

// The pieces of a line's text: plain characters and single codes.
struct Piece {
  Bytes bytes;
  Piece(const char* text) : bytes(text, text + std::char_traits<char>::length(text)) {}  // NOLINT
  Piece(uint8_t code) : bytes{code} {}                                                 // NOLINT
  Piece(Bytes b) : bytes(std::move(b)) {}                                              // NOLINT
};

inline Bytes Text(std::initializer_list<Piece> pieces) {
  Bytes out;
  for (const Piece& p : pieces) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
  return out;
}

// A small integer as the Spectrum writes it after its digits: the marker
// 14 and the five-byte form 0, sign, low, high, 0.
inline Bytes Number(int value) {
  Bytes out;
  for (char c : std::to_string(value)) out.push_back(static_cast<uint8_t>(c));
  out.push_back(14);
  out.push_back(0);
  out.push_back(value < 0 ? 0xFF : 0);
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  out.push_back(0);
  return out;
}

// One stored line: number (big-endian), length of text plus 13
// (little-endian), text, 13.
inline Bytes Line(unsigned number, const Bytes& text) {
  Bytes out = {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number & 0xFF)};
  const size_t length = text.size() + 1;
  out.push_back(static_cast<uint8_t>(length & 0xFF));
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(13);
  return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A numeric variable as the variables area stores it: 0x60 | letter, then
// the five-byte form.
inline Bytes NumericVariable(char letter, int value) {
  return {static_cast<uint8_t>(0x60 | (letter & 0x1F)), 0, 0, static_cast<uint8_t>(value & 0xFF),
          static_cast<uint8_t>((value >> 8) & 0xFF), 0};
}

// An image holding the program as a type 'B' file at track 1: Length the
// program, Start program plus variables, then the autostart trailer.
inline ImageBuilder ImageWithProgram(const Bytes& program, const Bytes& variables = {},
                                     const std::string& name = "prog") {
  Bytes data = program;
  data.insert(data.end(), variables.begin(), variables.end());
  const size_t total = data.size();
  data.insert(data.end(), {0x80, 0xAA, 10, 0});
  FileSpec fileSpec{name, 'B', static_cast<uint16_t>(total), static_cast<uint16_t>(program.size()),
                static_cast<uint8_t>((data.size() + 255) / 256)};
  ImageBuilder image;
  image.AddFile(fileSpec, 1);
  data.resize(256 * fileSpec.sectors, 0);
  image.FillSectors(16, fileSpec.sectors, data);
  return image;
}

// The 49152 bytes of memory from 16384 with the system variables set for
// a program at PROG whose variables area starts at VARS.
struct MemoryImage {
  Bytes memory = Bytes(49152, 0);
  void Set(unsigned address, unsigned value) {
    memory[address - 16384] = static_cast<uint8_t>(value & 0xFF);
    memory[address - 16384 + 1] = static_cast<uint8_t>(value >> 8);
  }
  // A sound layout: CHANS 23734, PROG 23755, the program, the variables,
  // E_LINE, WORKSP, STKBOT and STKEND after them, RAMTOP 65367.
  void Place(const Bytes& program, const Bytes& variables = {}) {
    const unsigned prog = 23755;
    const unsigned vars = prog + static_cast<unsigned>(program.size());
    const unsigned eLine = vars + static_cast<unsigned>(variables.size()) + 1;
    for (size_t i = 0; i < program.size(); ++i) memory[prog - 16384 + i] = program[i];
    for (size_t i = 0; i < variables.size(); ++i) memory[vars - 16384 + i] = variables[i];
    memory[eLine - 1 - 16384] = 0x80;  // end of the variables area
    Set(23631, 23734);                 // CHANS
    Set(23635, prog);                  // PROG
    Set(23627, vars);                  // VARS
    Set(23641, eLine);                 // E_LINE
    Set(23649, eLine + 3);             // WORKSP
    Set(23651, eLine + 3);             // STKBOT
    Set(23653, eLine + 3);             // STKEND
    Set(23730, 65367);                 // RAMTOP
  }
};

// An image whose first file is the memory image (type 'C', 192 sectors).
inline ImageBuilder ImageWithMemory(const MemoryImage& m, const std::string& name = "snap") {
  ImageBuilder image;
  image.AddFile(FileSpec{name, 'C', 16384, 49152, 192}, 2);
  image.FillSectors(16, 192, m.memory);
  return image;
}

// A tape file: a header block (flag 0, type 0 program, name, data length,
// autostart 32768 = none, program length) and a data block (flag 255),
// each with its length before it and its XOR checksum after it.
inline Bytes TapeBlock(uint8_t flag, const Bytes& data) {
  Bytes block = {flag};
  block.insert(block.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t c : block) sum ^= c;
  block.push_back(sum);
  Bytes out = {static_cast<uint8_t>(block.size() & 0xFF), static_cast<uint8_t>(block.size() >> 8)};
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

inline Bytes TapeWithProgram(const Bytes& program, const Bytes& variables = {},
                             const std::string& name = "prog") {
  Bytes data = program;
  data.insert(data.end(), variables.begin(), variables.end());
  Bytes header = {0};
  for (size_t i = 0; i < 10; ++i) header.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : ' ');
  auto word = [&](size_t v) {
    header.push_back(static_cast<uint8_t>(v & 0xFF));
    header.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  word(data.size());
  word(32768);
  word(program.size());
  return Join({TapeBlock(0, header), TapeBlock(255, data)});
}

// A line text padded to whole 80-character records.
inline std::string Padded(std::string text) {
  text.resize((text.size() + 79) / 80 * 80, ' ');
  return text;
}

}  // namespace basic

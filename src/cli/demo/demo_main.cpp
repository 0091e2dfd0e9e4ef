// pelmora-demo: writes the demo disk that a first start shows beside the
// program: demo.trd, the same files as demo.scl, and one HoBeta file. Every
// byte is made here: the BASIC program is tokenised with the lister's own
// keyword table, the code is assembled by the line assembler, the screen is
// drawn by code. The output is the same on every run.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/extract_core.h"
#include "formats/messages.h"
#include "formats/trd.h"
#include "platform/hostfile.h"
#include "viewer/basic_core.h"
#include "z80/asm.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- BASIC ----

struct BasicLine {
  unsigned number;
  std::string_view text;
};

constexpr BasicLine DemoProgram[] = {
    {10, "REM Pelmora demo disk"},
    {20, "BORDER 1: PAPER 1: INK 7: CLS"},
    {30, "PRINT AT 2,6; BRIGHT 1;\"Welcome to Pelmora\""},
    {40, "FOR i=1 TO 7: PRINT AT 4+i,4; INK i;\"Colour \";i: NEXT i"},
    {50, "LET s=16384: LET n=6912"},
    {60, "IF INKEY$=\"\" THEN GO TO 60"},
    {70, "GO SUB 10000: STOP"},
    {10000, "PRINT AT 20,2;\"Line numbers from 10000 up\": RETURN"},
};

constexpr BasicLine MemoryProgram[] = {
    {1, "REM Inside a 48K memory image"},
    {2, "PRINT \"Hello from 23755\": GO TO 1"},
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The keyword that starts at text[at], longest first: its code, its length.
bool MatchKeyword(std::string_view text, size_t at, uint8_t& code, size_t& length) {
  length = 0;
  for (size_t k = 0; k < TokenTable.size(); ++k) {
    std::string_view word = TokenTable[k];
    if (word.size() <= length || text.substr(at, word.size()) != word) continue;
    // Words made of letters stand alone: "TO" is no keyword inside "TOTAL".
    const bool alphabetic = IsLetter(word.front());
    if (alphabetic && at > 0 && IsLetter(text[at - 1])) continue;
    const size_t after = at + word.size();
    if (alphabetic && IsLetter(word.back()) && after < text.size() && (IsLetter(text[after]) || text[after] == '$'))
      continue;
    code = static_cast<uint8_t>(FirstKeywordCode + k);
    length = word.size();
  }
  return length > 0;
}

// A line in the form the Spectrum keeps it: keywords as codes, each number
// followed by its hidden five-byte form, spaces around keywords dropped.
Bytes TokeniseLine(const BasicLine& line) {
  Bytes text;
  const std::string_view s = line.text;
  bool inString = false, inRem = false;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (inRem || inString) {
      text.push_back(static_cast<uint8_t>(c));
      if (c == '"') inString = false;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = true;
      text.push_back('"');
      ++i;
      continue;
    }
    uint8_t code;
    size_t length;
    if (MatchKeyword(s, i, code, length)) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text.push_back(code);
      i += length;
      while (i < s.size() && s[i] == ' ') ++i;
      if (TokenTable[code - FirstKeywordCode] == "REM") inRem = true;
      continue;
    }
    if (IsDigit(c) && (i == 0 || !IsLetter(s[i - 1]))) {
      unsigned value = 0;
      while (i < s.size() && IsDigit(s[i])) {
        value = value * 10 + static_cast<unsigned>(s[i] - '0');
        text.push_back(static_cast<uint8_t>(s[i++]));
      }
      // The small-integer form: 0, sign 0, the value, 0.
      for (uint8_t b : {uint8_t{14}, uint8_t{0}, uint8_t{0}, static_cast<uint8_t>(value & 0xFF),
                        static_cast<uint8_t>(value >> 8), uint8_t{0}})
        text.push_back(b);
      continue;
    }
    if (c == ' ' && !text.empty() && text.back() >= FirstKeywordCode) {
      ++i;
      continue;
    }
    text.push_back(static_cast<uint8_t>(c));
    ++i;
  }
  text.push_back(13);
  Bytes out = {static_cast<uint8_t>(line.number >> 8), static_cast<uint8_t>(line.number & 0xFF),
               static_cast<uint8_t>(text.size() & 0xFF), static_cast<uint8_t>(text.size() >> 8)};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

Bytes TokeniseProgram(std::span<const BasicLine> lines) {
  Bytes program;
  for (const BasicLine& line : lines) {
    Bytes b = TokeniseLine(line);
    program.insert(program.end(), b.begin(), b.end());
  }
  return program;
}

// ---- Z80 code ----

constexpr std::string_view DemoSource[] = {
    "DI",          "LD HL,16384", "LD DE,16385", "LD BC,6143", "LD (HL),85",
    "LDIR",        "LD A,2",      "OUT (254),A", "EI",         "RET",
};

bool AssembleDemo(uint16_t origin, Bytes& code) {
  uint16_t address = origin;
  for (std::string_view line : DemoSource) {
    std::string text(line);
    Z80Assembly result{};
    if (!AssembleZ80(text, address, result)) {
      std::fprintf(stderr, "pelmora-demo: cannot assemble \"%s\" (at %d)\n", text.c_str(), result.errorPosition);
      return false;
    }
    code.insert(code.end(), result.bytes, result.bytes + result.count);
    address = static_cast<uint16_t>(address + result.count);
  }
  return true;
}

// ---- the screen ----

// Letters of our own, 8 x 8, for the title on the picture.
struct Glyph {
  char letter;
  std::array<uint8_t, 8> rows;
};
constexpr Glyph Font[] = {
    {'P', {0x00, 0x7C, 0x42, 0x42, 0x7C, 0x40, 0x40, 0x00}},
    {'E', {0x00, 0x7E, 0x40, 0x7C, 0x40, 0x40, 0x7E, 0x00}},
    {'L', {0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x7E, 0x00}},
    {'M', {0x00, 0x42, 0x66, 0x5A, 0x42, 0x42, 0x42, 0x00}},
    {'O', {0x00, 0x3C, 0x42, 0x42, 0x42, 0x42, 0x3C, 0x00}},
    {'R', {0x00, 0x7C, 0x42, 0x42, 0x7C, 0x44, 0x42, 0x00}},
    {'A', {0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}},
};

size_t PixelOffset(int y, int column) {
  return static_cast<size_t>(((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2) | column);
}

// 6144 bytes of pixels and 768 of attributes: diagonal stripes in every
// colour, a BRIGHT band, a FLASH band, and the title in the middle.
Bytes DrawScreen() {
  Bytes screen(6912, 0);
  for (int y = 0; y < 192; ++y)
    for (int column = 0; column < 32; ++column) screen[PixelOffset(y, column)] = static_cast<uint8_t>(0x81 >> (y % 8) | 0x81 << (y % 8));
  for (int row = 0; row < 24; ++row)
    for (int column = 0; column < 32; ++column) {
      const int ink = (column / 4) % 8, paper = (row / 3) % 8 == ink ? (ink + 4) % 8 : (row / 3) % 8;
      uint8_t attribute = static_cast<uint8_t>((paper << 3) | ink);
      if (row >= 16 && row < 20) attribute |= 0x40;             // BRIGHT
      if (row >= 20 && column % 2 == 0) attribute |= 0x80;      // FLASH
      screen[6144 + row * 32 + column] = attribute;
    }
  const std::string_view title = "PELMORA";
  const int row = 11, first = 16 - static_cast<int>(title.size()) / 2;
  for (size_t i = 0; i < title.size(); ++i) {
    const Glyph* g = std::find_if(std::begin(Font), std::end(Font), [&](const Glyph& f) { return f.letter == title[i]; });
    const int column = first + static_cast<int>(i);
    for (int line = 0; line < 8; ++line) screen[PixelOffset(row * 8 + line, column)] = g->rows[line];
    screen[6144 + row * 32 + column] = 0x47 | 0x80 * (i % 3 == 0);  // bright white on black, some flashing
  }
  return screen;
}

// ---- the disk ----

struct DemoFile {
  std::string name;  // 8 characters; a first byte 1 marks it deleted
  char type;
  uint16_t start, length;
  Bytes data;  // the file's sectors' contents (padded to whole sectors here)
};

bool WriteAll(const std::string& path, const Bytes& bytes) {
  HostFile f;
  return f.Create(path) && f.Write(bytes.data(), bytes.size()) == bytes.size() && f.Sync();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pelmora-demo OUTDIR\n");
    return 1;
  }
  const std::string dir = std::string(argv[1]) + "/";

  std::vector<DemoFile> files;
  // A BASIC program with its autostart line after it.
  Bytes program = TokeniseProgram(DemoProgram);
  const uint16_t programLength = static_cast<uint16_t>(program.size());
  Bytes basic = program;
  for (uint8_t b : {uint8_t{0x80}, uint8_t{0xAA}, uint8_t{10}, uint8_t{0}}) basic.push_back(b);
  files.push_back({"demo    ", 'B', programLength, programLength, basic});

  Bytes code;
  if (!AssembleDemo(32768, code)) return 1;
  files.push_back({"fill    ", 'C', 32768, static_cast<uint16_t>(code.size()), code});

  Bytes screen = DrawScreen();
  files.push_back({"picture ", 'C', 16384, 6912, screen});

  std::string text =
      "Pelmora demo text\r\n\r\nThis is a ZXWord document.\tA TAB stop,\r\nCR LF line ends, and control "
      "codes: \x01\x02\x03.\r\nScroll it with the arrow keys.\r\n";
  files.push_back({"readme  ", 'W', 0, static_cast<uint16_t>(text.size()), Bytes(text.begin(), text.end())});

  // A 48K memory image: the picture, the system variables, a BASIC program.
  Bytes memory(49152, 0);
  std::copy(screen.begin(), screen.end(), memory.begin());
  Bytes inner = TokeniseProgram(MemoryProgram);
  const uint16_t chans = 23734, prog = 23755;
  const uint16_t vars = static_cast<uint16_t>(prog + inner.size());
  const uint16_t eLine = static_cast<uint16_t>(vars + 1), worksp = static_cast<uint16_t>(eLine + 2);
  auto put16 = [&](uint16_t address, uint16_t value) {
    memory[address - 16384u] = static_cast<uint8_t>(value & 0xFF);
    memory[address - 16384u + 1] = static_cast<uint8_t>(value >> 8);
  };
  put16(23627, vars);
  put16(23631, chans);
  put16(23635, prog);
  put16(23641, eLine);
  put16(23649, worksp);
  put16(23651, worksp);
  put16(23653, worksp);
  put16(23730, 65367);
  std::copy(inner.begin(), inner.end(), memory.begin() + (prog - 16384));
  memory[vars - 16384u] = 0x80;
  memory[eLine - 16384u] = 13;
  memory[eLine - 16384u + 1] = 0x80;
  files.push_back({"memory48", 'C', 16384, 49152, memory});

  // A numeric array of five numbers: one dimension, its size, the numbers
  // in their small-integer form.
  Bytes array = {1, 5, 0};
  for (uint8_t v = 1; v <= 5; ++v)
    for (uint8_t b : {uint8_t{0}, uint8_t{0}, static_cast<uint8_t>(v * v), uint8_t{0}, uint8_t{0}}) array.push_back(b);
  files.push_back({"squares ", 'D', 0x81, static_cast<uint16_t>(array.size()), array});

  // A deleted file, its data still on the disk, for trying undelete.
  std::string note = "Undelete me: give me back my first letter.";
  files.push_back({std::string("\x01") + "ldnote ", 'C', 40000, static_cast<uint16_t>(note.size()),
                   Bytes(note.begin(), note.end())});

  Bytes image(TrdImageSize, 0);
  int next = FirstDataSector, deleted = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    DemoFile& f = files[i];
    const int sectors = static_cast<int>((f.data.size() + SectorSize - 1) / SectorSize);
    CatalogueEntry e;
    std::copy_n(f.name.begin(), 8, e.name.begin());
    e.type = static_cast<uint8_t>(f.type);
    e.start = f.start;
    e.length = f.length;
    e.sectorCount = static_cast<uint8_t>(sectors);
    e.firstTrack = static_cast<uint8_t>(next / TrackSectors);
    e.firstSector = static_cast<uint8_t>(next % TrackSectors);
    const auto bytes = EncodeEntry(e);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(i * CatalogueEntrySize));
    std::copy(f.data.begin(), f.data.end(), image.begin() + static_cast<std::ptrdiff_t>(next) * SectorSize);
    next += sectors;
    deleted += IsDeleted(e) ? 1 : 0;
  }
  Sector info = BlankDiskInfo("PELMORA");
  DiskInfoSector fields = DecodeDiskInfo(info);
  fields.firstFreeSector = static_cast<uint8_t>(next % TrackSectors);
  fields.firstFreeTrack = static_cast<uint8_t>(next / TrackSectors);
  fields.fileCount = static_cast<uint8_t>(files.size());
  fields.deletedCount = static_cast<uint8_t>(deleted);
  fields.freeSectors = static_cast<uint16_t>(DiskSectors - next);
  EncodeDiskInfo(fields, info);
  std::copy(info.begin(), info.end(), image.begin() + DiskInfoOffset);

  const std::string trd = dir + "demo.trd";
  if (!WriteAll(trd, image)) {
    std::fprintf(stderr, "pelmora-demo: cannot write %s\n", trd.c_str());
    return 1;
  }
  // The archive and the HoBeta file come from the image by the program's
  // own extraction.
  HostFile made;
  if (!made.Open(trd, HostFile::Mode::ReadOnly)) return 1;
  std::vector<int> live;
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].name[0] != 1) live.push_back(static_cast<int>(i));
  for (const std::string& old : {dir + "demo.scl", dir + "fill.$c"}) std::remove(old.c_str());
  CoreMessage message;
  if (!ExtractToScl(made, live, dir + "demo.scl", &message) || !ExtractToHoBeta(made, 1, dir + "fill.$c", &message)) {
    std::fprintf(stderr, "pelmora-demo: %s\n", MessageText(message).c_str());
    return 1;
  }
  return 0;
}

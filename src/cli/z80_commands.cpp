// disasm and asm: the Z80 disassembler and line assembler from the command
// line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "cli/tape_commands.h"
#include "formats/catalogue.h"
#include "formats/trd.h"
#include "platform/hostfile.h"
#include "viewer/session_core.h"
#include "z80/asm.h"
#include "z80/disasm.h"

// Reads a number written in decimal, or in hexadecimal after "0x" or "#";
// false when the text is not such a number or exceeds the limit.
static bool ParseCliNumber(const std::string& text, uint32_t limit, uint32_t& value) {
  size_t at = 0;
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  } else if (text.size() > 1 && text[0] == '#') {
    base = 16;
    at = 1;
  }
  if (at >= text.size()) return false;
  uint64_t v = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    v = v * base + digit;
    if (v > limit) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

static bool ParseCliOption(const std::string& text, uint32_t limit, const char* what, uint32_t& value) {
  if (ParseCliNumber(text, limit, value)) return true;
  CliError() << "invalid " << what << ": " << text << "\n";
  return false;
}

struct DisasmOptions {
  std::vector<std::string> files;  // FILE, or IMAGE and the name of one of its files
  std::string origin;
  std::string offset = "0";
  std::string length;
  bool decimal = false;
};

// Appends a number with leading zeros: `hexDigits` hexadecimal digits, or
// `decimalDigits` decimal ones in decimal mode.
static void AppendPadded(std::string& out, unsigned value, int hexDigits, int decimalDigits, bool decimal) {
  char buffer[12];
  std::snprintf(buffer, sizeof buffer, decimal ? "%0*u" : "%0*X", decimal ? decimalDigits : hexDigits, value);
  out += buffer;
}

// The bytes of one file of an image as the viewer's hex dump and Z80 view
// load them (a BASIC program without its variables, a 48K memory image as
// 49152 bytes), and the Z80 address of its first byte.
static bool ReadImageFileBytes(const std::string& imagePath, const std::string& name, std::vector<uint8_t>& bytes,
                               uint16_t& origin) {
  if (IsTapePath(imagePath)) {
    CliTapeFile tape;
    if (!LoadCliTapeFile(imagePath, name, tape)) return false;
    const size_t count = std::min<size_t>(ViewFileLength(tape.entry), tape.bytes.size());
    bytes.assign(tape.bytes.begin(), tape.bytes.begin() + static_cast<long>(count));
    origin = ViewOrigin(tape.entry);
    return true;
  }
  HostFile image;
  Catalogue catalogue;
  std::string reason;
  if (!image.Open(imagePath, HostFile::Mode::ReadOnly)) {
    CliError() << "cannot open " << imagePath << ": " << HostErrorText(image.Error()) << "\n";
    return false;
  }
  if (!CheckTrdFile(image, &reason)) {
    CliError() << imagePath << ": Wrong format of the TRD file. (" << reason << ")\n";
    return false;
  }
  if (!ReadCatalogue(image, catalogue)) {
    CliError() << "cannot read " << imagePath << ": " << HostErrorText(image.Error()) << "\n";
    return false;
  }
  image.Close();
  const int index = FindCatalogueEntry(catalogue, name);
  if (index < 0) {
    CliError() << imagePath << ": no file \"" << name
              << "\" (name a file as name.T or as #N, N its catalogue index from 0)\n";
    return false;
  }
  // The values an image panel shows for the entry, as the viewer takes them.
  const ListedFile listed = ListEntry(EntryAt(catalogue, index), index);
  CatalogueEntry entry = listed.entry;
  entry.start = listed.start;
  entry.length = listed.length;
  switch (CheckViewable(entry)) {
    case ViewCheck::LengthMismatch:
      CliError() << imagePath << ": " << name << ": This file can not be opend \"as file\".\n";
      return false;
    case ViewCheck::BadAllocation:
      CliError() << imagePath << ": " << name << ": Bad file allocation.\n";
      return false;
    case ViewCheck::Viewable:
      break;
  }
  bytes.assign(ViewFileLength(entry), 0);
  origin = ViewOrigin(entry);
  int error = 0;
  if (!ReadViewedBytes(imagePath, ViewDataOffset(entry), bytes, &error)) {
    CliError() << "cannot read " << imagePath << ": " << HostErrorText(error) << "\n";
    return false;
  }
  return true;
}

static void RunDisasm(const DisasmOptions& o) {
  CliExitCode = 1;
  uint32_t origin = 0, offset = 0, length = 0;
  if (!o.origin.empty() && !ParseCliOption(o.origin, 0xFFFF, "address", origin)) return;
  if (!ParseCliOption(o.offset, 0xFFFFFFFFu, "offset", offset)) return;
  const bool lengthGiven = !o.length.empty();
  if (lengthGiven && !ParseCliOption(o.length, 0xFFFFFFFFu, "length", length)) return;
  if (o.files.size() > 2) {
    CliError() << "give FILE, or IMAGE and the name of one of its files\n";
    return;
  }

  // The whole source: a plain file, or one file of an image.
  std::vector<uint8_t> source;
  const std::string& shownName = o.files.back();
  if (o.files.size() == 2) {
    uint16_t fileOrigin = 0;
    if (!ReadImageFileBytes(o.files[0], o.files[1], source, fileOrigin)) return;
    if (o.origin.empty()) origin = fileOrigin;
  } else {
    HostFile file;
    if (!file.Open(o.files[0], HostFile::Mode::ReadOnly)) {
      CliError() << "cannot open " << o.files[0] << ": " << HostErrorText(file.Error()) << "\n";
      return;
    }
    source.resize(file.Size());
    if (!source.empty() && !file.ReadAt(0, source.data(), source.size())) {
      CliError() << "cannot read " << o.files[0] << ": " << HostErrorText(file.Error()) << "\n";
      return;
    }
  }
  const uint32_t size = static_cast<uint32_t>(source.size());
  if (offset > size) {
    CliError() << "offset " << offset << " is beyond the end of " << shownName << " (" << size << " bytes)\n";
    return;
  }
  const uint32_t available = size - offset;
  const uint32_t count = lengthGiven && length < available ? length : available;
  // The data with four zero bytes after it: the disassembler may read that far.
  std::vector<uint8_t> data(static_cast<size_t>(count) + 4, 0);
  std::copy(source.begin() + offset, source.begin() + offset + count, data.begin());
  // The byte after an RST 08 is data, also across the start of the range.
  DataByteFollows = offset > 0 && source[offset - 1] == 0xCF;

  DecimalMode = o.decimal;
  std::string out;
  out.reserve(64 * 1024);
  Z80Line line;
  for (uint32_t p = 0; p < count;) {
    // Each call sees the instruction at position 0 with the origin moved
    // there, so files of any size decode with 16-bit positions.
    const uint16_t address = static_cast<uint16_t>(origin + offset + p);
    uint16_t position = 0;
    DisassembleZ80(data.data() + p, position, address, line);
    int shown = line.length;
    const char* text = line.text;
    std::string tail;
    if (static_cast<uint32_t>(shown) > count - p) {
      // The instruction runs past the end of the data: its first byte alone.
      tail = "DB\t";
      AppendPadded(tail, data[p], 2, 3, o.decimal);
      text = tail.c_str();
      shown = 1;
    }
    AppendPadded(out, address, 4, 5, o.decimal);
    out += "  ";
    for (int i = 0; i < shown; ++i) {
      if (i > 0) out += ' ';
      AppendPadded(out, data[p + static_cast<uint32_t>(i)], 2, 3, o.decimal);
    }
    out += "  ";
    for (const char* c = text; *c != 0; ++c) out += *c == '\t' ? ' ' : *c;
    out += '\n';
    if (out.size() >= 60 * 1024) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    p += static_cast<uint32_t>(shown);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0) {
    CliError() << "cannot write the output\n";
    return;
  }
  CliExitCode = 0;
}

// Assembles one line; prints its bytes, or the error on standard error (and,
// when reading standard input, an empty line in place of the bytes, so that
// every input line has its output line).
static bool AssembleCliLine(std::string text, uint16_t origin, bool fromInput, long lineNumber) {
  Z80Assembly result;
  if (!AssembleZ80(text, origin, result)) {
    std::ostream& err = CliError();
    if (fromInput) err << "line " << lineNumber << ": ";
    err << "error at " << result.errorPosition << ": " << text << "\n";
    if (fromInput) std::cout << "\n";
    return false;
  }
  std::string out;
  for (int i = 0; i < result.count; ++i) {
    if (i > 0) out += ' ';
    AppendPadded(out, result.bytes[i], 2, 3, false);
  }
  std::cout << out << "\n";
  return true;
}

struct AsmOptions {
  std::string origin = "0";
  std::vector<std::string> words;
};

static void RunAsm(const AsmOptions& o) {
  CliExitCode = 1;
  uint32_t origin = 0;
  if (!ParseCliOption(o.origin, 0xFFFF, "address", origin)) return;
  bool ok = true;
  if (o.words.size() == 1 && o.words[0] == "-") {
    std::string text;
    for (long number = 1; std::getline(std::cin, text); ++number) {
      if (!AssembleCliLine(text, static_cast<uint16_t>(origin), true, number)) ok = false;
    }
  } else {
    // Words given separately are one line with single spaces between them.
    std::string text;
    for (const std::string& w : o.words) {
      if (!text.empty()) text += ' ';
      text += w;
    }
    ok = AssembleCliLine(text, static_cast<uint16_t>(origin), false, 0);
  }
  std::cout.flush();
  if (!std::cout) {
    CliError() << "cannot write the output\n";
    return;
  }
  if (ok) CliExitCode = 0;
}

void RegisterZ80Commands(CLI::App& app) {
  auto disasm = std::make_shared<DisasmOptions>();
  if (CLI::App* d = Subcommand(app, "disasm", "Disassemble a file's bytes as Z80 instructions")) {
    d->add_option("FILE", disasm->files,
                  "File to disassemble, or IMAGE and one of its files (name.T or #N) as the viewer shows it")
        ->required()
        ->expected(1, 2)
        ->type_name("[IMAGE] FILE");
    d->add_option("--origin", disasm->origin,
                  "Z80 address of the file's first byte (decimal, 0x.. or #..); default 0, or for a file of an "
                  "image the viewer's: 23867 for BASIC, 16384 for a 48K memory image, Start for code, else 0")
        ->type_name("ADDR");
    d->add_flag("--decimal", disasm->decimal, "Show numbers in decimal");
    d->add_option("--offset", disasm->offset, "Offset in the file of the first byte to disassemble")->type_name("N");
    d->add_option("--length", disasm->length, "Number of bytes to disassemble (default: to the end)")->type_name("N");
    d->callback([disasm] { RunDisasm(*disasm); });
  }

  auto assemble = std::make_shared<AsmOptions>();
  if (CLI::App* a = Subcommand(app, "asm", "Assemble one Z80 instruction, or one per line of standard input (-)")) {
    a->add_option("--origin", assemble->origin, "Z80 address of the instruction (decimal, 0x.. or #..)")
        ->type_name("ADDR");
    a->add_option("LINE", assemble->words, "The instruction, or - to read lines from standard input")
        ->required()
        ->type_name("LINE");
    a->callback([assemble] { RunAsm(*assemble); });
  }
}

// Our disassembly against z80dasm over every documented instruction, once
// number notation is normalised, plus the differences we keep on purpose.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "z80_test_support.h"
#include "z80/disasm.h"

struct Z80dasmLine {
  std::string bytes;  // "dd 36 fb 80"
  std::string text;   // "ld (ix-005h),080h"
};

// Runs z80dasm with the origin on the bytes; the lines by address.
static bool RunZ80dasm(const Z80Bytes& code, uint16_t origin, std::map<unsigned, Z80dasmLine>& lines) {
  const std::string tool = FindTool("z80dasm");
  if (tool.empty()) {
    ADD_FAILURE() << "z80dasm is not installed (apt-get install z80dasm); the differential test cannot run";
    return false;
  }
  ScratchDirectory dir;
  if (dir.path.empty()) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return false;
  }
  const std::string input = dir.File("code.bin"), output = dir.File("code.asm");
  if (!WriteBinary(input, code)) {
    ADD_FAILURE() << "cannot write " << input;
    return false;
  }
  char originText[16];
  std::snprintf(originText, sizeof originText, "0x%04x", origin);
  const std::string command = ShellQuote(tool) + " -a -t -g " + originText + " -o " + ShellQuote(output) + " " +
                              ShellQuote(input) + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "z80dasm failed: " << command;
    return false;
  }
  // "\tld a,00ah\t\t;8000\t3e 0a \t> . "
  static const std::regex line(R"(^\t(.+?)\t+;([0-9a-f]{4})\t((?:[0-9a-f]{2} )+))");
  std::istringstream in(ReadText(output));
  std::string s;
  std::smatch m;
  while (std::getline(in, s)) {
    if (!std::regex_search(s, m, line)) continue;
    std::string bytes = m[3].str();
    bytes.pop_back();
    lines[static_cast<unsigned>(std::stoul(m[2].str(), nullptr, 16))] = {bytes, m[1].str()};
  }
  return true;
}

static std::string FormatNumber(unsigned value, bool wide, bool decimal) {
  char buffer[8];
  if (decimal) {
    std::snprintf(buffer, sizeof buffer, "%u", value);
  } else {
    std::snprintf(buffer, sizeof buffer, wide ? "%04X" : "%02X", value);
  }
  return buffer;
}

// z80dasm's text in our notation: upper case; 0FEh and 01234h become FE and
// 1234 (or decimal), a plain decimal (bit, RST, IM) becomes two hex digits,
// and the relative "$+n" becomes the absolute target.
static std::string NormaliseZ80dasmText(const std::string& text, uint16_t address, bool decimal) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string out;
  for (size_t i = 0; i < upper.size();) {
    const char c = upper[i];
    if (c == '$' && i + 1 < upper.size() && (upper[i + 1] == '+' || upper[i + 1] == '-')) {
      size_t end = i + 2;
      while (end < upper.size() && std::isdigit(static_cast<unsigned char>(upper[end]))) ++end;
      const int delta = std::stoi(upper.substr(i + 1, end - i - 1));
      out += FormatNumber(static_cast<unsigned>(address + delta) & 0xFFFF, true, decimal);
      i = end;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t end = i;
      while (end < upper.size() && std::isxdigit(static_cast<unsigned char>(upper[end]))) ++end;
      const std::string digits = upper.substr(i, end - i);
      if (end < upper.size() && upper[end] == 'H') {
        out += FormatNumber(static_cast<unsigned>(std::stoul(digits, nullptr, 16)), digits.size() >= 5, decimal);
        i = end + 1;
      } else {
        out += FormatNumber(static_cast<unsigned>(std::stoul(digits)), false, decimal);
        i = end;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Our line for one instruction, TAB shown as a space, with its length.
static std::string Ours(const uint8_t* code, uint16_t position, uint16_t origin, bool decimal, int& length) {
  Z80Line line;
  DecimalMode = decimal;
  DataByteFollows = false;
  DisassembleZ80(code, position, origin, line);
  DecimalMode = false;
  length = line.length;
  std::string text = line.text;
  for (char& c : text) {
    if (c == '\t') c = ' ';
  }
  return text;
}

static std::string HexBytes(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i == 0 ? "%02x" : " %02x", p[i]);
    s += b;
  }
  return s;
}

TEST(Z80dasmDifferential, EveryDocumentedInstructionAgrees) {
  const std::vector<Z80Bytes> instructions = DocumentedZ80Instructions();
  ASSERT_FALSE(instructions.empty());
  Z80Bytes code;
  std::vector<size_t> starts;
  for (const Z80Bytes& i : instructions) {
    starts.push_back(code.size());
    code.insert(code.end(), i.begin(), i.end());
  }
  const uint16_t origin = 0x8000;
  std::map<unsigned, Z80dasmLine> theirs;
  ASSERT_TRUE(RunZ80dasm(code, origin, theirs));
  Z80Bytes padded = code;
  padded.insert(padded.end(), 4, 0);

  for (size_t k = 0; k < instructions.size(); ++k) {
    const Z80Bytes& insn = instructions[k];
    const uint16_t position = static_cast<uint16_t>(starts[k]);
    const uint16_t address = static_cast<uint16_t>(origin + position);
    const std::string bytes = HexBytes(insn.data(), insn.size());
    auto it = theirs.find(address);
    ASSERT_NE(it, theirs.end()) << "z80dasm has no line at " << std::hex << address << " for " << bytes;
    ASSERT_EQ(it->second.bytes, bytes) << "z80dasm decoded a different length";
    for (bool decimal : {false, true}) {
      int length = 0;
      const std::string ours = Ours(padded.data(), position, origin, decimal, length);
      EXPECT_EQ(length, static_cast<int>(insn.size())) << bytes;
      std::string expected = NormaliseZ80dasmText(it->second.text, address, decimal);
      // Kept on purpose: SBC with an immediate or an indexed operand is shown
      // without the A, like SUB, AND, XOR, OR and CP (SBC with a register or
      // (HL) keeps it).
      const bool sbcWithoutA = insn[0] == 0xDE || ((insn[0] == 0xDD || insn[0] == 0xFD) && insn[1] == 0x9E);
      if (sbcWithoutA && expected.rfind("SBC A,", 0) == 0) expected = "SBC " + expected.substr(6);
      EXPECT_EQ(ours, expected) << bytes << (decimal ? " (decimal)" : " (hex)") << ", z80dasm: " << it->second.text;
    }
  }
}

struct DifferenceCase {
  const char* what;
  Z80Bytes bytes;
  const char* ours;     // our first line, TAB as a space
  int length;           // its length
  const char* z80dasm;  // z80dasm's line for the same bytes
};

class Z80dasmDifference : public ::testing::TestWithParam<DifferenceCase> {};

// Undocumented forms where z80dasm and we part ways, each named: we either
// show the instruction (SLL, IN (HL),(C), OUT (C),(HL), the four-byte
// LD (nn),HL) or fall back to one DB byte where z80dasm shows more.
TEST_P(Z80dasmDifference, IsTheNamedOne) {
  const DifferenceCase& c = GetParam();
  Z80Bytes padded = c.bytes;
  padded.insert(padded.end(), 4, 0);
  int length = 0;
  EXPECT_EQ(Ours(padded.data(), 0, 0x8000, false, length), c.ours) << c.what;
  EXPECT_EQ(length, c.length) << c.what;
  std::map<unsigned, Z80dasmLine> theirs;
  ASSERT_TRUE(RunZ80dasm(c.bytes, 0x8000, theirs));
  ASSERT_TRUE(theirs.count(0x8000)) << c.what;
  EXPECT_EQ(theirs[0x8000].text, c.z80dasm) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Named, Z80dasmDifference,
    ::testing::Values(
        DifferenceCase{"SLL is shown", {0xCB, 0x30}, "SLL B", 2, "defb 0cbh,030h\t;sli b"},
        DifferenceCase{"SLL (IX+d) is shown", {0xDD, 0xCB, 0x05, 0x36}, "SLL (IX+05)", 4, "sli (ix+005h)"},
        DifferenceCase{"IN (HL),(C) is shown", {0xED, 0x70}, "IN (HL),(C)", 2, "defb 0edh,070h\t;in f,(c)"},
        DifferenceCase{"OUT (C),(HL) is shown", {0xED, 0x71}, "OUT (C),(HL)", 2, "defb 0edh,071h\t;out (c),0"},
        DifferenceCase{"ED 63 is the four-byte LD (nn),HL", {0xED, 0x63, 0x00, 0x40}, "LD (4000),HL", 4,
                       "defb 0edh;next byte illegal after ed"},
        DifferenceCase{"ED 6B is the four-byte LD HL,(nn)", {0xED, 0x6B, 0x00, 0x40}, "LD HL,(4000)", 4,
                       "defb 0edh;next byte illegal after ed"},
        DifferenceCase{"DD 76 is LD (IX+d),n", {0xDD, 0x76, 0x05, 0x09}, "LD (IX+05),09", 4,
                       "defb 0ddh,076h,005h\t;illegal sequence"},
        DifferenceCase{"halves of IX are DB", {0xDD, 0x24}, "DB DD", 1, "defb 0ddh,024h\t;inc ixh"},
        DifferenceCase{"DDCB copying to a register is DB", {0xDD, 0xCB, 0x05, 0x07}, "DB DD", 1,
                       "defb 0ddh,0cbh,005h,007h\t;rlc (ix+005h) & ld a,(ix+005h)"},
        DifferenceCase{"mirrors of NEG are DB", {0xED, 0x4C}, "DB ED", 1, "defb 0edh;next byte illegal after ed"}));

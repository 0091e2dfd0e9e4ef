// Our assembler against pasmo over every instruction form of the table, and
// our disassembler's text assembled back to the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "z80/asm.h"
#include "z80/asm_forms.h"
#include "z80/disasm.h"
#include "z80_test_support.h"

// The number text of an operand of the given kind, in one of three variants
// (an ordinary value and the two ends of the range).
static std::string NumberText(Z80NumberKind kind, int variant) {
  static const char* const texts[][3] = {
      {"", "", ""},                   // no number
      {"90", "0", "255"},             // byte
      {"4660", "0", "65535"},         // word
      {"+5", "-128", "+127"},         // displacement, written after IX or IY
      {"$+10", "$-126", "$+129"},     // relative target
      {"5", "0", "7"},                // bit number
      {"40", "0", "56"},              // restart address
      {"1", "0", "2"},                // interrupt mode
  };
  return texts[static_cast<int>(kind)][variant];
}

struct FormLine {
  std::string ours;   // the text for our assembler
  std::string pasmo;  // the same instruction as pasmo spells it; "" when it has none
};

// A source line for a form, with every "#" replaced by a number.
static FormLine InstantiateForm(const Z80InstructionForm& f, int variant) {
  const std::string form = f.form;
  const size_t space = form.find(' ');
  const std::string mnemonic = form.substr(0, space);
  std::string operands[2];
  int count = 0;
  if (space != std::string::npos) {
    const std::string rest = form.substr(space + 1);
    const size_t comma = rest.find(',');
    operands[0] = rest.substr(0, comma);
    count = 1;
    if (comma != std::string::npos) {
      operands[1] = rest.substr(comma + 1);
      count = 2;
    }
  }
  for (int i = 0; i < count; ++i) {
    const size_t hash = operands[i].find('#');
    if (hash != std::string::npos) operands[i].replace(hash, 1, NumberText(f.kind[i], variant));
  }
  FormLine line;
  line.ours = mnemonic;
  if (count > 0) line.ours += " " + operands[0];
  if (count > 1) line.ours += "," + operands[1];
  line.pasmo = line.ours;
  // Kept on purpose: SBC without the A, as SUB and the others are written;
  // pasmo only knows SBC A,... for these.
  if (mnemonic == "SBC" && count == 1) line.pasmo = "SBC A," + operands[0];
  // Kept on purpose: IN (HL),(C) (ED 70) has no spelling in pasmo at all.
  if (form == "IN (HL),(C)") line.pasmo.clear();
  return line;
}

TEST(PasmoDifferential, EveryInstructionFormAssemblesAsPasmoDoes) {
  const std::string tool = FindTool("pasmo");
  ASSERT_FALSE(tool.empty()) << "pasmo is not installed (apt-get install pasmo); the differential test cannot run";
  ScratchDirectory dir;
  ASSERT_FALSE(dir.path.empty()) << "cannot make a temporary directory";

  const uint16_t origin = 0x8000;
  std::string source = " ORG " + std::to_string(origin) + "\n";
  struct Expected {
    std::string text;
    uint16_t address;
    Z80Bytes bytes;
  };
  std::vector<Expected> expected;
  uint16_t address = origin;
  for (const Z80InstructionForm& f : Z80InstructionForms) {
    for (int variant = 0; variant < 3; ++variant) {
      FormLine line = InstantiateForm(f, variant);
      if (line.pasmo.empty()) continue;
      std::string text = line.ours;
      Z80Assembly r;
      ASSERT_TRUE(AssembleZ80(text, address, r)) << line.ours << " fails at " << r.errorPosition;
      expected.push_back({line.ours, address, Z80Bytes(r.bytes, r.bytes + r.count)});
      source += " " + line.pasmo + "\n";
      address = static_cast<uint16_t>(address + r.count);
    }
  }
  const std::string input = dir.File("forms.asm"), output = dir.File("forms.bin");
  {
    std::ofstream out(input);
    out << source;
  }
  const std::string command =
      ShellQuote(tool) + " " + ShellQuote(input) + " " + ShellQuote(output) + " > " + ShellQuote(dir.File("log")) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "pasmo refused the source:\n" << ReadText(dir.File("log"));
  Z80Bytes theirs;
  ASSERT_TRUE(ReadBinary(output, theirs));

  size_t at = 0;
  for (const Expected& e : expected) {
    ASSERT_LE(at + e.bytes.size(), theirs.size()) << "pasmo's output ends before " << e.text;
    const Z80Bytes slice(theirs.begin() + static_cast<long>(at), theirs.begin() + static_cast<long>(at + e.bytes.size()));
    // Stop at the first difference: later instructions would be misaligned.
    ASSERT_EQ(e.bytes, slice) << e.text << " at " << std::hex << e.address;
    at += e.bytes.size();
  }
  EXPECT_EQ(at, theirs.size()) << "pasmo produced more bytes";
}

TEST(Z80RoundTrip, DisassembledTextAssemblesToTheSameBytes) {
  const std::vector<Z80Bytes> instructions = DocumentedZ80Instructions();
  ASSERT_FALSE(instructions.empty());
  for (const uint16_t address : {uint16_t{0x0000}, uint16_t{0x8000}, uint16_t{0xFF00}}) {
    for (const Z80Bytes& insn : instructions) {
      Z80Bytes padded = insn;
      padded.insert(padded.end(), 4, 0);
      Z80Line line;
      DecimalMode = true;
      DataByteFollows = false;
      uint16_t position = 0;
      DisassembleZ80(padded.data(), position, address, line);
      DecimalMode = false;
      std::string text = line.text;
      Z80Assembly r;
      const bool ok = AssembleZ80(text, address, r);
      // A relative jump whose target wraps around the address space shows
      // correctly but cannot be assembled back, as jumps never wrap there.
      const bool wraps = IsRelativeJump(insn[0]) &&
                         (address + 2 + static_cast<int8_t>(insn[1]) < 0 || address + 2 + static_cast<int8_t>(insn[1]) > 0xFFFF);
      if (wraps) {
        EXPECT_FALSE(ok) << line.text;
        continue;
      }
      ASSERT_TRUE(ok) << line.text << " fails at " << r.errorPosition;
      EXPECT_EQ(Z80Bytes(r.bytes, r.bytes + r.count), insn) << line.text;
    }
  }
}

struct RoundTripDifference {
  const char* what;
  Z80Bytes bytes;
  const char* text;
  Z80Bytes assembled;
};

class Z80RoundTripDifference : public ::testing::TestWithParam<RoundTripDifference> {};

TEST_P(Z80RoundTripDifference, AssemblesToTheUsualEncoding) {
  const RoundTripDifference& c = GetParam();
  Z80Bytes padded = c.bytes;
  padded.insert(padded.end(), 4, 0);
  Z80Line line;
  DecimalMode = true;
  DataByteFollows = false;
  uint16_t position = 0;
  DisassembleZ80(padded.data(), position, 0, line);
  DecimalMode = false;
  std::string text = line.text;
  for (char& ch : text) {
    if (ch == '\t') ch = ' ';
  }
  EXPECT_EQ(text, c.text) << c.what;
  Z80Assembly r;
  ASSERT_TRUE(AssembleZ80(text, 0, r)) << c.what;
  EXPECT_EQ(Z80Bytes(r.bytes, r.bytes + r.count), c.assembled) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Named, Z80RoundTripDifference,
    ::testing::Values(
        RoundTripDifference{"ED 63 shows LD (nn),HL, which assembles to the three-byte form",
                            {0xED, 0x63, 0x00, 0x40}, "LD (16384),HL", {0x22, 0x00, 0x40}},
        RoundTripDifference{"ED 6B shows LD HL,(nn), which assembles to the three-byte form",
                            {0xED, 0x6B, 0x00, 0x40}, "LD HL,(16384)", {0x2A, 0x00, 0x40}},
        RoundTripDifference{"DD 76 shows LD (IX+d),n, which assembles to DD 36",
                            {0xDD, 0x76, 0x05, 0x09}, "LD (IX+5),9", {0xDD, 0x36, 0x05, 0x09}},
        RoundTripDifference{"SLL round-trips", {0xCB, 0x31}, "SLL C", {0xCB, 0x31}},
        RoundTripDifference{"IN (HL),(C) round-trips", {0xED, 0x70}, "IN (HL),(C)", {0xED, 0x70}},
        RoundTripDifference{"SLL (IY+d) round-trips", {0xFD, 0xCB, 0xFE, 0x36}, "SLL (IY-2)",
                            {0xFD, 0xCB, 0xFE, 0x36}}));

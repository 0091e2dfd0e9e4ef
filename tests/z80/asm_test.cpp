/*
 * Feeds source lines to AssembleZ80 and checks what comes back: the bytes and their count, the
 * error position, and the text itself, which the assembler normalises in place. Three parameter
 * tables cover accepted instructions, expression values and refused lines, each run by one TEST_P
 * body; single tests then handle blanks, quotes and address wrap-around. The last test leaves the
 * assembler aside and checks that the instruction table in asm_forms.h is consistent with itself
 * and with the list of mnemonics.
 */
#include "z80/asm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "z80/asm_forms.h"

static std::vector<uint8_t> AsmBytes(const Z80Assembly& r) { return std::vector<uint8_t>(r.bytes, r.bytes + r.count); }

// The address is where the instruction would lie; "$" and the relative jumps depend on it. DJNZ
// 32770 at 8000 targets 8002, the byte right after the instruction, so its displacement is 0.
struct AsmCase {
  const char* text;
  uint16_t address;
  std::vector<uint8_t> bytes;
};

class AssembleOk : public ::testing::TestWithParam<AsmCase> {};

TEST_P(AssembleOk, Bytes) {
  const AsmCase& c = GetParam();
  // AssembleZ80 writes the normalised text back, so it gets a copy and not the literal.
  std::string text = c.text;
  Z80Assembly r;
  ASSERT_TRUE(AssembleZ80(text, c.address, r)) << c.text << " failed at " << r.errorPosition;
  EXPECT_EQ(AsmBytes(r), c.bytes) << c.text;
  EXPECT_EQ(r.errorPosition, 0);
}

// Numbers are cut to their field: 300 is 012C, so LD A gets 2C. Jump distances count from the byte
// after the two-byte jump, so "$+129" gives 127 (7F) and "$-126" gives -128 (80), the two limits.
// SBC may leave out its A, and LD between HL and an address takes the short 22 and 2A opcodes,
// where BC and SP need an ED prefix.
INSTANTIATE_TEST_SUITE_P(
    Examples, AssembleOk,
    ::testing::Values(
        AsmCase{"ld a , b", 0, {0x78}},
        AsmCase{"LD A,300", 0, {0x3E, 0x2C}},
        AsmCase{"LD HL,-1", 0, {0x21, 0xFF, 0xFF}},
        AsmCase{"JR $", 0x8000, {0x18, 0xFE}},
        AsmCase{"JR $", 0, {0x18, 0xFE}},
        AsmCase{"JR $+129", 0x8000, {0x18, 0x7F}},
        AsmCase{"JR $-126", 0x8000, {0x18, 0x80}},
        AsmCase{"DJNZ 32770", 0x8000, {0x10, 0x00}},
        AsmCase{"JR NZ,#8010", 0x8000, {0x20, 0x0E}},
        AsmCase{"LD (IX-128),0", 0, {0xDD, 0x36, 0x80, 0x00}},
        AsmCase{"LD (IX+127),255", 0, {0xDD, 0x36, 0x7F, 0xFF}},
        AsmCase{"LD (IX),A", 0, {0xDD, 0x77, 0x00}},
        AsmCase{"LD (IY),7", 0, {0xFD, 0x36, 0x00, 0x07}},
        AsmCase{"LD B,(IY-3)", 0, {0xFD, 0x46, 0xFD}},
        AsmCase{"BIT 7,(IY+2)", 0, {0xFD, 0xCB, 0x02, 0x7E}},
        AsmCase{"BIT 0,(HL)", 0, {0xCB, 0x46}},
        AsmCase{"SET 7,A", 0, {0xCB, 0xFF}},
        AsmCase{"RES 3,(IX)", 0, {0xDD, 0xCB, 0x00, 0x9E}},
        AsmCase{"RST 56", 0, {0xFF}},
        AsmCase{"RST #38", 0, {0xFF}},
        AsmCase{"RST 0", 0, {0xC7}},
        AsmCase{"IM 2", 0, {0xED, 0x5E}},
        AsmCase{"IM 0", 0, {0xED, 0x46}},
        AsmCase{"EX AF,AF'", 0, {0x08}},
        AsmCase{"SUB B", 0, {0x90}},
        AsmCase{"SBC B", 0, {0x98}},
        AsmCase{"SBC A,B", 0, {0x98}},
        AsmCase{"SBC 5", 0, {0xDE, 0x05}},
        AsmCase{"SBC (IX+1)", 0, {0xDD, 0x9E, 0x01}},
        AsmCase{"SBC HL,DE", 0, {0xED, 0x52}},
        AsmCase{"SLL B", 0, {0xCB, 0x30}},
        AsmCase{"SLL (IX+5)", 0, {0xDD, 0xCB, 0x05, 0x36}},
        AsmCase{"IN (HL),(C)", 0, {0xED, 0x70}},
        AsmCase{"IN A,(254)", 0, {0xDB, 0xFE}},
        AsmCase{"OUT (C),A", 0, {0xED, 0x79}},
        AsmCase{"LD (#5C00),BC", 0, {0xED, 0x43, 0x00, 0x5C}},
        AsmCase{"LD (#5C00),HL", 0, {0x22, 0x00, 0x5C}},
        AsmCase{"LD HL,(#5C00)", 0, {0x2A, 0x00, 0x5C}},
        AsmCase{"LD SP,(#5C00)", 0, {0xED, 0x7B, 0x00, 0x5C}},
        AsmCase{"LD IY,(#5C00)", 0, {0xFD, 0x2A, 0x00, 0x5C}},
        AsmCase{"JP (IX)", 0, {0xDD, 0xE9}},
        AsmCase{"JP (HL)", 0, {0xE9}},
        AsmCase{"CALL PE,#1234", 0, {0xEC, 0x34, 0x12}},
        AsmCase{"JP C,0", 0, {0xDA, 0x00, 0x00}},
        AsmCase{"RET M", 0, {0xF8}},
        AsmCase{"INC (IX-1)", 0, {0xDD, 0x34, 0xFF}},
        AsmCase{"DEC IY", 0, {0xFD, 0x2B}},
        AsmCase{"ADD IY,IY", 0, {0xFD, 0x29}},
        AsmCase{"PUSH AF", 0, {0xF5}},
        AsmCase{"LD A,I", 0, {0xED, 0x57}},
        AsmCase{"LD R,A", 0, {0xED, 0x4F}},
        AsmCase{"LD SP,IY", 0, {0xFD, 0xF9}},
        AsmCase{"DB 'Z'", 0, {0x5A}},
        AsmCase{"DEFB -1", 0, {0xFF}},
        AsmCase{"DW #1234", 0, {0x34, 0x12}},
        AsmCase{"DEFW \"AB\"", 0, {0x42, 0x41}},
        AsmCase{"LD A,' '", 0, {0x3E, 0x20}},
        AsmCase{"LDIR", 0, {0xED, 0xB0}},
        AsmCase{"  nop  ", 0, {0x00}},
        AsmCase{"ld\ta,\t(ix\t+\t5)", 0, {0xDD, 0x7E, 0x05}},
        AsmCase{"LD(HL),A", 0, {0x77}}));

struct ExprCase {
  const char* expression;
  int32_t value;
};

class Expression : public ::testing::TestWithParam<ExprCase> {};

// DW places the whole 16-bit value, DB only its low byte; both take any
// expression, so DW shows what the evaluator computed.
TEST_P(Expression, Value) {
  const ExprCase& c = GetParam();
  std::string text = std::string("DW ") + c.expression;
  Z80Assembly r;
  ASSERT_TRUE(AssembleZ80(text, 0x8000, r)) << c.expression << " failed at " << r.errorPosition;
  ASSERT_EQ(r.count, 2);
  // The word is stored low byte first. Only 16 bits are compared, so #FFFF+1 counts as 0 here and
  // -1 as FFFF.
  EXPECT_EQ(r.bytes[0] | (r.bytes[1] << 8), c.value & 0xFFFF) << c.expression;
}

// Evaluation runs from left to right: 2+3*4 is (2+3)*4 = 20. "<" and ">" shift, the latter
// bringing in zeros, so -1>28 is 15. "?" is the remainder and takes the sign of the left side. "!"
// is the complement before a value and exclusive or between two, so 1!!0 is 1 xor -1 = -2.
INSTANTIATE_TEST_SUITE_P(
    Examples, Expression,
    ::testing::Values(ExprCase{"2+3*4", 20}, ExprCase{"1<4", 16}, ExprCase{"%101", 5}, ExprCase{"\"A\"", 65},
                      ExprCase{"'A'", 65}, ExprCase{"'AB'", 0x4142}, ExprCase{"$", 0x8000}, ExprCase{"$+1", 0x8001},
                      ExprCase{"#ff", 255}, ExprCase{"#FFFF+1", 0x10000}, ExprCase{"-1", -1}, ExprCase{"!0", -1},
                      ExprCase{"+7", 7}, ExprCase{"7/2", 3}, ExprCase{"-7/2", -3}, ExprCase{"7?3", 1},
                      ExprCase{"-7?3", -1}, ExprCase{"12&10", 8}, ExprCase{"12@3", 15}, ExprCase{"12!10", 6},
                      ExprCase{"-1>28", 15}, ExprCase{"1<32", 0}, ExprCase{"10-2-3", 5}, ExprCase{"2*-3", -6},
                      ExprCase{"1!!0", -2}, ExprCase{"'a'", 97}, ExprCase{"\"'\"", 39}));

struct FailCase {
  const char* text;
  uint16_t address;
  // Counted from 1 in the normalised text, which leaves 0 free to mean success. "LD A B" fails at
  // 5, the B of "LD AB".
  int position;
  // A refused line is normalised as well: the blank after the mnemonic stays and later ones
  // outside quotes go.
  const char* normalised;
};

class AssembleFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(AssembleFails, Position) {
  const FailCase& c = GetParam();
  std::string text = c.text;
  Z80Assembly r;
  EXPECT_FALSE(AssembleZ80(text, c.address, r)) << c.text;
  EXPECT_EQ(r.errorPosition, c.position) << c.text;
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(text, c.normalised);
}

// "$+130" and "$-127" lie one past the limits, with distances of 128 and -129. The canonical form
// of "JR NZ,$+200" is "JR NZ,#", whose "#" is character 7, wherever the number itself ends.
INSTANTIATE_TEST_SUITE_P(
    Examples, AssembleFails,
    ::testing::Values(
        // Range failures point at the first "#" of the canonical form.
        FailCase{"JR $+130", 0x8000, 4, "JR $+130"},
        FailCase{"JR $-127", 0x8000, 4, "JR $-127"},
        FailCase{"JR NZ,$+200", 0, 7, "JR NZ,$+200"},
        FailCase{"LD (IX+128),A", 0, 7, "LD (IX+128),A"},
        FailCase{"LD (IX-129),5", 0, 7, "LD (IX-129),5"},
        // ... but a displacement in the second operand fails at the end.
        FailCase{"LD A,(IX+128)", 0, 13, "LD A,(IX+128)"},
        FailCase{"BIT 8,A", 0, 5, "BIT 8,A"},
        FailCase{"BIT 1,(IX+200)", 0, 14, "BIT 1,(IX+200)"},
        FailCase{"RST 7", 0, 5, "RST 7"},
        FailCase{"IM 3", 0, 4, "IM 3"},
        FailCase{"DB 1,2", 0, 6, "DB 1,2"},
        FailCase{"EX AF,AF", 0, 8, "EX AF,AF"},
        FailCase{"SUB A,B", 0, 7, "SUB A,B"},
        FailCase{"NOPE", 0, 4, "NOPE"},
        FailCase{"FOO BAR", 0, 4, "FOO BAR"},
        FailCase{"123", 0, 1, "123"},
        // Undocumented and unknown forms are refused.
        FailCase{"LD A,IXH", 0, 8, "LD A,IXH"},
        FailCase{"IN F,(C)", 0, 8, "IN F,(C)"},
        FailCase{"OUT (C),0", 0, 9, "OUT (C),0"},
        FailCase{"JP (IX+1)", 0, 9, "JP (IX+1)"},
        // A name that is none of the registers is refused even with a number.
        FailCase{"LD A,Q+5", 0, 8, "LD A,Q+5"},
        // Expression failures point where the scan stopped.
        FailCase{"LD A,(5", 0, 7, "LD A,(5"},
        FailCase{"LD A,#G", 0, 7, "LD A,#G"},
        FailCase{"LD A,1/0", 0, 8, "LD A,1/0"},
        FailCase{"LD A,5?0", 0, 8, "LD A,5?0"},
        FailCase{"LD A,1+", 0, 7, "LD A,1+"},
        FailCase{"LD A,''", 0, 7, "LD A,''"},
        FailCase{"LD A,'x", 0, 7, "LD A,'x"},
        FailCase{"LD A,%2", 0, 7, "LD A,%2"},
        FailCase{"LD A,--1", 0, 7, "LD A,--1"},
        FailCase{"LD A B", 0, 5, "LD AB"},
        FailCase{"LD A,B,C", 0, 7, "LD A,B,C"},
        FailCase{"ld a,b c", 0, 7, "LD A,BC"}));

TEST(AssembleZ80, EmptyTextSucceedsWithNoBytes) {
  for (const char* blank : {"", "   ", "\t \t"}) {
    std::string text = blank;
    Z80Assembly r;
    // A stale count shows that blank text has to set it to 0, not merely return early.
    r.count = 9;
    EXPECT_TRUE(AssembleZ80(text, 0, r));
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(text, "");
  }
}

// Folding leaves three characters in the quotes. The last one ends up in the low byte, just as
// 'AB' is 4142, so b is the byte stored.
TEST(AssembleZ80, RunsOfBlanksFoldEvenInQuotesButCaseIsKept) {
  std::string text = "  db   'a  b'  ";
  Z80Assembly r;
  ASSERT_TRUE(AssembleZ80(text, 0, r));
  EXPECT_EQ(text, "DB 'a b'");
  EXPECT_EQ(AsmBytes(r), (std::vector<uint8_t>{'b'}));  // DB takes the constant's low byte
}

TEST(AssembleZ80, QuotedSpacesAreKeptAndUpperCasingStopsInsideQuotes) {
  std::string text = "ld a , 'b'";
  Z80Assembly r;
  ASSERT_TRUE(AssembleZ80(text, 0, r));
  EXPECT_EQ(text, "LD A,'b'");
  EXPECT_EQ(AsmBytes(r), (std::vector<uint8_t>{0x3E, 'b'}));
}

TEST(AssembleZ80, RelativeJumpsDoNotWrapAroundTheAddressSpace) {
  // From FFF0 a target of 0005 is 21 bytes ahead on the machine, but the
  // distance is taken without wrap-around.
  std::string text = "JR 5";
  Z80Assembly r;
  EXPECT_FALSE(AssembleZ80(text, 0xFFF0, r));
  // The jump ends at FFF2, so the distance is 5 - FFF2 = -65517, far below -128. It is reported
  // like other range failures, at the number's place in "JR #".
  EXPECT_EQ(r.errorPosition, 4);
}

// A form is an instruction's text with one "#" for each number; kind gives the number's width and
// place says where it goes among the count bytes.
TEST(Z80InstructionForms, EveryFormIsUniqueAndFitsItsTemplate) {
  std::set<std::string> seen;
  for (const Z80InstructionForm& f : Z80InstructionForms) {
    EXPECT_TRUE(seen.insert(f.form).second) << "duplicate form " << f.form;
    EXPECT_GE(f.count, 1);
    EXPECT_LE(f.count, 4);
    int hashes = 0;
    for (const char* c = f.form; *c != 0; ++c) hashes += *c == '#';
    int numbers = 0;
    for (int i = 0; i < 2; ++i) {
      // Unused slots are left out, so that numbers can be compared with the "#" signs counted
      // above.
      if (f.kind[i] == Z80NumberKind::NoNumber) continue;
      ++numbers;
      const int width = f.kind[i] == Z80NumberKind::Word ? 2 : 1;
      EXPECT_GE(f.place[i], 1) << f.form;
      // Places are checked as counted from 1, so the last byte may equal count: a word at place 2
      // of a three-byte form ends at 2 + 2 - 1 = 3.
      EXPECT_LE(f.place[i] + width - 1, f.count) << f.form;
    }
    EXPECT_EQ(numbers, hashes) << f.form;
    // Every mnemonic of the table is one the assembler accepts.
    const std::string mnemonic = std::string(f.form).substr(0, std::string(f.form).find(' '));
    // For a form without a blank, find() returns npos and substr() keeps the whole form, so bare
    // mnemonics are looked up too.
    bool known = false;
    for (const char* m : Z80Mnemonics) known = known || mnemonic == m;
    EXPECT_TRUE(known) << f.form;
  }
}

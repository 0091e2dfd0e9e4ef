/*
 * Checks the text and byte length that DisassembleZ80 gives for chosen Z80 byte sequences, in hex
 * and decimal notation. Most tests go through Decode, which calls the disassembler repeatedly on
 * one buffer and collects a text and a length per line. The decoder takes its number format and
 * its "next byte is data" state from the globals DecimalMode and DataByteFollows, so a test has to
 * set both before its first call. The last two tests call the decoder directly: one follows
 * DataByteFollows from call to call, the other sweeps byte pairs to check the size limits.
 */
#include "z80/disasm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Decodes consecutive lines from the start of `bytes` (four zero bytes are
// added after them); TAB is shown as "→" to keep expectations readable.
struct DecodedLine {
  std::string text;
  int length;
};

// The address of a line is origin plus position: position indexes the buffer and starts at 0,
// while origin only shifts the addresses shown. Callers must not ask for more lines than the bytes
// can fill.
static std::vector<DecodedLine> Decode(std::vector<uint8_t> bytes, int lines, uint16_t origin = 0,
                                       bool decimal = false) {
  // An instruction takes up to four bytes, so a line that starts on the last given byte still
  // finds its whole window inside the buffer.
  bytes.insert(bytes.end(), 4, 0);
  DecimalMode = decimal;
  // A flag left set by an earlier call, for instance one ending on CF, would turn the first byte
  // here into a DB line.
  DataByteFollows = false;
  std::vector<DecodedLine> out;
  uint16_t position = 0;
  for (int i = 0; i < lines; ++i) {
    Z80Line line;
    const uint16_t before = position;
    DisassembleZ80(bytes.data(), position, origin, line);
    std::string text;
    for (const char* c = line.text; *c != 0; ++c) {
      if (*c == '\t') {
        text += "→";
      } else {
        text += *c;
      }
    }
    // The sum is an int, so it is cast back to 16 bits to wrap in the same way as position.
    EXPECT_EQ(position, static_cast<uint16_t>(before + line.length)) << "position advances by the length";
    out.push_back({text, line.length});
  }
  // The flag is global, so hex is restored for tests that run later in the same process.
  DecimalMode = false;
  return out;
}

// One instruction with its expected text in both notations. The length is stored once because
// notation must not change how many bytes are consumed.
struct SingleCase {
  std::vector<uint8_t> bytes;
  uint16_t origin;
  const char* hex;
  const char* decimal;
  int length;
};

class DisassembleSingle : public ::testing::TestWithParam<SingleCase> {};

TEST_P(DisassembleSingle, TextAndLength) {
  const SingleCase& c = GetParam();
  auto hex = Decode(c.bytes, 1, c.origin, false);
  EXPECT_EQ(hex[0].text, c.hex);
  EXPECT_EQ(hex[0].length, c.length);
  auto dec = Decode(c.bytes, 1, c.origin, true);
  EXPECT_EQ(dec[0].text, c.decimal);
  EXPECT_EQ(dec[0].length, c.length);
}

// Hex operands are padded to two or four digits and decimal ones are not. Displacements are
// signed: FB is 251 - 256 = -5, shown as IX-05 or IX-5. Relative jumps show the absolute target,
// counted from the end of the two-byte instruction: 10 80 at FFFF gives FFFF + 2 - 80 = FF81, or
// 65409. The CALL case carries a spare 99 to show that decoding stops after three bytes.
INSTANTIATE_TEST_SUITE_P(
    Examples, DisassembleSingle,
    ::testing::Values(
        SingleCase{{0x3E, 0x0A}, 0, "LD→A,0A", "LD→A,10", 2},
        SingleCase{{0x21, 0x34, 0x12}, 0, "LD→HL,1234", "LD→HL,4660", 3},
        SingleCase{{0xDD, 0x36, 0xFB, 0x80}, 0, "LD→(IX-05),80", "LD→(IX-5),128", 4},
        SingleCase{{0xFD, 0x35, 0x80}, 0, "DEC→(IY-80)", "DEC→(IY-128)", 3},
        SingleCase{{0xCB, 0x7E}, 0, "BIT→07,(HL)", "BIT→7,(HL)", 2},
        SingleCase{{0xFD, 0xCB, 0x80, 0xC6}, 0, "SET→00,(IY-80)", "SET→0,(IY-128)", 4},
        SingleCase{{0x18, 0x00}, 0x8000, "JR→8002", "JR→32770", 2},
        SingleCase{{0x10, 0x80}, 0xFFFF, "DJNZ→FF81", "DJNZ→65409", 2},
        SingleCase{{0xDB, 0xFE}, 0, "IN→A,(FE)", "IN→A,(254)", 2},
        SingleCase{{0xDE, 0x05}, 0, "SBC→05", "SBC→5", 2},
        SingleCase{{0x9E}, 0, "SBC→A,(HL)", "SBC→A,(HL)", 1},
        SingleCase{{0xED, 0x5E}, 0, "IM→02", "IM→2", 2},
        SingleCase{{0xED, 0xB0}, 0, "LDIR", "LDIR", 2},
        SingleCase{{0xFF}, 0, "RST→38", "RST→56", 1},
        SingleCase{{0xED, 0x56}, 0, "IM→01", "IM→1", 2},
        // Displacement 00 keeps its sign; 80 is the most negative.
        SingleCase{{0xDD, 0x7E, 0x00}, 0, "LD→A,(IX+00)", "LD→A,(IX+0)", 3},
        SingleCase{{0xFD, 0x86, 0x7F}, 0, "ADD→A,(IY+7F)", "ADD→A,(IY+127)", 3},
        SingleCase{{0xDD, 0x9E, 0xFF}, 0, "SBC→(IX-01)", "SBC→(IX-1)", 3},
        // The longest line there is.
        SingleCase{{0xDD, 0x36, 0x80, 0xFF}, 0, "LD→(IX-80),FF", "LD→(IX-128),255", 4},
        // 16-bit operands come from the last two bytes.
        SingleCase{{0xED, 0x43, 0x34, 0x12}, 0, "LD→(1234),BC", "LD→(4660),BC", 4},
        SingleCase{{0xDD, 0x21, 0x34, 0x12}, 0, "LD→IX,1234", "LD→IX,4660", 4},
        SingleCase{{0xCD, 0x34, 0x12, 0x99}, 0, "CALL→1234", "CALL→4660", 3},
        SingleCase{{0xDD, 0x2A, 0x00, 0x80}, 0, "LD→IX,(8000)", "LD→IX,(32768)", 4},
        // ED 63 and ED 6B are the four-byte forms of LD (nn),HL and LD HL,(nn).
        SingleCase{{0xED, 0x63, 0x00, 0x40}, 0, "LD→(4000),HL", "LD→(16384),HL", 4},
        SingleCase{{0xED, 0x6B, 0x00, 0x40}, 0, "LD→HL,(4000)", "LD→HL,(16384)", 4},
        SingleCase{{0xED, 0x70}, 0, "IN→(HL),(C)", "IN→(HL),(C)", 2},
        SingleCase{{0xED, 0x71}, 0, "OUT→(C),(HL)", "OUT→(C),(HL)", 2},
        SingleCase{{0xCB, 0x37}, 0, "SLL→A", "SLL→A", 2},
        SingleCase{{0xDD, 0xCB, 0x05, 0x06}, 0, "RLC→(IX+05)", "RLC→(IX+5)", 4},
        SingleCase{{0xDD, 0xCB, 0xFE, 0x36}, 0, "SLL→(IX-02)", "SLL→(IX-2)", 4},
        // DD 76 is not HALT but the same as DD 36.
        SingleCase{{0xDD, 0x76, 0x03, 0x09}, 0, "LD→(IX+03),09", "LD→(IX+3),9", 4},
        SingleCase{{0xDD, 0x74, 0x01}, 0, "LD→(IX+01),H", "LD→(IX+1),H", 3},
        SingleCase{{0xFD, 0x6E, 0x01}, 0, "LD→L,(IY+01)", "LD→L,(IY+1)", 3},
        SingleCase{{0xDD, 0x29}, 0, "ADD→IX,IX", "ADD→IX,IX", 2},
        SingleCase{{0xFD, 0x19}, 0, "ADD→IY,DE", "ADD→IY,DE", 2},
        SingleCase{{0xFD, 0xE3}, 0, "EX→(SP),IY", "EX→(SP),IY", 2},
        SingleCase{{0xDD, 0xE9}, 0, "JP→(IX)", "JP→(IX)", 2},
        SingleCase{{0xDD, 0xF9}, 0, "LD→SP,IX", "LD→SP,IX", 2},
        SingleCase{{0x08}, 0, "EX→AF,AF'", "EX→AF,AF'", 1},
        SingleCase{{0xF9}, 0, "LD→SP,HL", "LD→SP,HL", 1},
        SingleCase{{0x76}, 0, "HALT", "HALT", 1},
        SingleCase{{0x0A}, 0, "LD→A,(BC)", "LD→A,(BC)", 1},
        SingleCase{{0x12}, 0, "LD→(DE),A", "LD→(DE),A", 1},
        SingleCase{{0xED, 0x5F}, 0, "LD→A,R", "LD→A,R", 2},
        SingleCase{{0xED, 0x47}, 0, "LD→I,A", "LD→I,A", 2},
        SingleCase{{0xED, 0x72}, 0, "SBC→HL,SP", "SBC→HL,SP", 2},
        SingleCase{{0x38, 0xFE}, 0x1000, "JR→C,1000", "JR→C,4096", 2},
        SingleCase{{0xC6, 0x01}, 0, "ADD→A,01", "ADD→A,1", 2},
        SingleCase{{0xD6, 0x01}, 0, "SUB→01", "SUB→1", 2}));

// The two NOPs move position to 2, so the JR is the third line. In the second check F0 is -16, and
// 0 + 2 - 16 = -14, which is FFF2 in 16 bits.
TEST(DisassembleZ80, RelativeTargetCountsFromThePosition) {
  // JR at position 2 with origin 0: target = 2 + 2 + (-2) = 2.
  auto lines = Decode({0x00, 0x00, 0x18, 0xFE}, 3, 0);
  EXPECT_EQ(lines[2].text, "JR→0002");
  // A jump backwards from address 0 wraps below zero.
  EXPECT_EQ(Decode({0x18, 0xF0}, 1, 0)[0].text, "JR→FFF2");
}

// The number of expected lines also sets how many are decoded, so bytes left after the last one go
// unchecked.
struct SequenceCase {
  std::vector<uint8_t> bytes;
  std::vector<DecodedLine> lines;
};

class DisassembleSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(DisassembleSequence, Lines) {
  const SequenceCase& c = GetParam();
  auto lines = Decode(c.bytes, static_cast<int>(c.lines.size()));
  for (size_t i = 0; i < c.lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, c.lines[i].text) << "line " << i;
    EXPECT_EQ(lines[i].length, c.lines[i].length) << "line " << i;
  }
}

// After a fallback, decoding resumes at the very next byte, not after the whole failed sequence.
// DD CB 05 07 therefore gives DB for the DD, then CB 05 as RLC L, then 07 as RLCA. In DD DD 21 01
// 02 the second DD is still free to begin LD IX, whose operand is stored low byte first: 0201.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DisassembleSequence,
    ::testing::Values(
        // The byte after RST 08 is data.
        SequenceCase{{0xCF, 0x05, 0x3E, 0x01}, {{"RST→08", 1}, {"DB→05", 1}, {"LD→A,01", 2}}},
        // A CF shown as data does not make the next byte data again.
        SequenceCase{{0xCF, 0xCF, 0xCF, 0x00}, {{"RST→08", 1}, {"DB→CF", 1}, {"RST→08", 1}, {"DB→00", 1}}},
        // Prefixes without a documented form fall back to one DB byte.
        SequenceCase{{0xDD, 0x00}, {{"DB→DD", 1}, {"NOP", 1}}},
        SequenceCase{{0xED, 0x00}, {{"DB→ED", 1}, {"NOP", 1}}},
        SequenceCase{{0xDD, 0xDD, 0x21, 0x01, 0x02}, {{"DB→DD", 1}, {"LD→IX,0201", 4}}},
        SequenceCase{{0xFD, 0xED, 0xB0}, {{"DB→FD", 1}, {"LDIR", 2}}},
        SequenceCase{{0xDD, 0xFD, 0xE9}, {{"DB→DD", 1}, {"JP→(IY)", 2}}},
        SequenceCase{{0xDD, 0x24}, {{"DB→DD", 1}, {"INC→H", 1}}},
        SequenceCase{{0xFD, 0x84}, {{"DB→FD", 1}, {"ADD→A,H", 1}}},
        // DDCB forms need the low bits 6 in the fourth byte.
        SequenceCase{{0xDD, 0xCB, 0x05, 0x07}, {{"DB→DD", 1}, {"RLC→L", 2}, {"RLCA", 1}}},
        SequenceCase{{0xED, 0x80}, {{"DB→ED", 1}, {"ADD→A,B", 1}}},
        SequenceCase{{0xED, 0x4C}, {{"DB→ED", 1}, {"LD→C,H", 1}}},
        SequenceCase{{0xED, 0x77}, {{"DB→ED", 1}, {"LD→(HL),A", 1}}},
        SequenceCase{{0xED, 0x55}, {{"DB→ED", 1}, {"LD→D,L", 1}}},
        SequenceCase{{0xED, 0x4E}, {{"DB→ED", 1}, {"LD→C,(HL)", 1}}},
        SequenceCase{{0xED, 0xA4}, {{"DB→ED", 1}, {"AND→H", 1}}},
        SequenceCase{{0xED, 0xC0}, {{"DB→ED", 1}, {"RET→NZ", 1}}}));

// Calls the decoder directly, because Decode clears DataByteFollows at its start and would hide
// the state under test.
TEST(DisassembleZ80, DataByteFollowsIsSetByCfAndClearedByTheNextCall) {
  // The four unnamed elements are zero, which leaves a full four-byte window even from position 2.
  uint8_t code[8] = {0x00, 0xCF, 0x00, 0x00};
  Z80Line line;
  DecimalMode = false;
  DataByteFollows = true;  // the caller starts just after a CF
  uint16_t position = 0;
  DisassembleZ80(code, position, 0, line);
  EXPECT_STREQ(line.text, "DB\t00");
  EXPECT_FALSE(DataByteFollows);
  DisassembleZ80(code, position, 0, line);
  EXPECT_STREQ(line.text, "RST\t08");
  EXPECT_TRUE(DataByteFollows);
  // A caller that jumps elsewhere clears the flag itself.
  DataByteFollows = false;
  // Two one-byte lines have already brought position to 2; the assignment stands for the caller's
  // jump. With the flag cleared, the 00 here reads as NOP, while the same value at position 0 was
  // shown as DB.
  position = 2;
  DisassembleZ80(code, position, 0, line);
  EXPECT_STREQ(line.text, "NOP");
  EXPECT_EQ(position, 3);
}

TEST(DisassembleZ80, EveryByteSequenceYieldsABoundedLine) {
  // Every first two bytes, with the rest of the four-byte window at its
  // most demanding values, keeps within the 15 characters and the length.
  for (int decimal = 0; decimal < 2; ++decimal) {
    // The counters are int because a uint8_t could never reach 256 and the loop would not end.
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        // 80 gives the longest displacement, -128, and FF the largest operands, 255 and 65535. 06
        // has the low bits 6 that the DDCB and FDCB forms need in their fourth byte, which neither
        // 80 nor FF has.
        for (uint8_t fill : {uint8_t{0x80}, uint8_t{0xFF}, uint8_t{0x06}}) {
          uint8_t code[4] = {static_cast<uint8_t>(first), static_cast<uint8_t>(second), fill, fill};
          Z80Line line;
          // With no zero left in the array beforehand, a terminator found inside it must have been
          // written by this call.
          std::memset(line.text, 'x', sizeof line.text);
          DecimalMode = decimal != 0;
          DataByteFollows = false;
          uint16_t position = 0;
          // Origin FFFF puts relative targets on both sides of the 16-bit wrap: displacement 00
          // leads to 0001, and 80 to FF81, which takes five digits in decimal.
          DisassembleZ80(code, position, 0xFFFF, line);
          ASSERT_GE(line.length, 1);
          ASSERT_LE(line.length, 4);
          // Strictly less, since the terminator needs a place too: LD, a TAB and (IX-128),255 make
          // 2 + 1 + 12 = 15 characters.
          ASSERT_LT(std::strlen(line.text), sizeof line.text) << first << " " << second;
        }
      }
    }
  }
  DecimalMode = false;
}

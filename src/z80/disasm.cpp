/*
 * Turns the machine code at a position into one line of assembly text and moves the position past
 * it. DisassembleZ80 tries the opcode class table first and sends what is left, the CB, ED, DD and
 * FD prefixes, to their own decoders. A decoder fills a Z80Decoding with a mnemonic number, a
 * length and up to two operand descriptors, which PutOperand then turns into text. Prefixed
 * sequences that are not recognised become a one-byte DB. One global flag selects the number base;
 * the other carries state from one call to the next, so calls should follow the code in order.
 * Decoding may read up to three bytes past the first, so these must be readable.
 */
#include "z80/disasm.h"

#include <array>

// When set, numbers are printed in decimal without leading zeros; otherwise as fixed-width
// hexadecimal with no marker.
bool DecimalMode = false;
// Set after an RST 8 (CF), so that the next call shows its byte as DB whatever it holds. It
// outlives the call: moving to another position straight after an RST 8 still yields a DB there
// unless the flag is cleared.
bool DataByteFollows = false;

// Every register, pair and condition name is a slice of this string.
static constexpr char OperandNameString[] = "BCDEHLAF'NZNCPOPEPMSPRIXIY";

// Mnemonics in four-character cells padded with NUL, numbered from 1. The
// decoders add opcode bits to a base number, so the order is fixed.
static constexpr char MnemonicTable[69][4] = {
    {'L', 'D'},                                                                           // 1
    {'A', 'D', 'D'}, {'A', 'D', 'C'}, {'S', 'U', 'B'}, {'S', 'B', 'C'},                   // 2-5
    {'A', 'N', 'D'}, {'X', 'O', 'R'}, {'O', 'R'}, {'C', 'P'},                             // 6-9
    {'I', 'N', 'C'}, {'D', 'E', 'C'}, {'D', 'J', 'N', 'Z'}, {'J', 'R'}, {'J', 'P'},       // 10-14
    {'C', 'A', 'L', 'L'}, {'R', 'E', 'T'}, {'P', 'U', 'S', 'H'}, {'P', 'O', 'P'},         // 15-18
    {'E', 'X'}, {'E', 'X', 'X'}, {'R', 'S', 'T'}, {'H', 'A', 'L', 'T'}, {'N', 'O', 'P'},  // 19-23
    {'R', 'L', 'C'}, {'R', 'R', 'C'}, {'R', 'L'}, {'R', 'R'},                             // 24-27
    {'S', 'L', 'A'}, {'S', 'R', 'A'}, {'S', 'L', 'L'}, {'S', 'R', 'L'},                   // 28-31
    {'B', 'I', 'T'}, {'R', 'E', 'S'}, {'S', 'E', 'T'},                                    // 32-34
    {'R', 'L', 'C', 'A'}, {'R', 'R', 'C', 'A'}, {'R', 'L', 'A'}, {'R', 'R', 'A'},         // 35-38
    {'D', 'A', 'A'}, {'C', 'P', 'L'}, {'S', 'C', 'F'}, {'C', 'C', 'F'},                   // 39-42
    {'D', 'I'}, {'E', 'I'}, {'O', 'U', 'T'}, {'I', 'N'}, {'N', 'E', 'G'},                 // 43-47
    {'R', 'E', 'T', 'N'}, {'R', 'E', 'T', 'I'}, {'I', 'M'}, {'R', 'R', 'D'}, {'R', 'L', 'D'},  // 48-52
    {'L', 'D', 'I'}, {'C', 'P', 'I'}, {'I', 'N', 'I'}, {'O', 'U', 'T', 'I'},              // 53-56
    {'L', 'D', 'D'}, {'C', 'P', 'D'}, {'I', 'N', 'D'}, {'O', 'U', 'T', 'D'},              // 57-60
    {'L', 'D', 'I', 'R'}, {'C', 'P', 'I', 'R'}, {'I', 'N', 'I', 'R'}, {'O', 'T', 'I', 'R'},  // 61-64
    {'L', 'D', 'D', 'R'}, {'C', 'P', 'D', 'R'}, {'I', 'N', 'D', 'R'}, {'O', 'T', 'D', 'R'},  // 65-68
    {'D', 'B'},                                                                           // 69
};

// Mnemonic numbers the decoders start from.
constexpr uint8_t MnLD = 1;
// Start of eight arithmetic mnemonics in the order of opcode bits 5-3: ADD, ADC, SUB, SBC, AND,
// XOR, OR, CP.
constexpr uint8_t MnADD = 2;
constexpr uint8_t MnADC = 3;
constexpr uint8_t MnSBC = 5;
constexpr uint8_t MnINC = 10;
constexpr uint8_t MnDEC = 11;
constexpr uint8_t MnDJNZ = 12;
constexpr uint8_t MnJR = 13;
constexpr uint8_t MnJP = 14;
constexpr uint8_t MnCALL = 15;
constexpr uint8_t MnRET = 16;
constexpr uint8_t MnPUSH = 17;
constexpr uint8_t MnPOP = 18;
constexpr uint8_t MnEX = 19;
constexpr uint8_t MnEXX = 20;
constexpr uint8_t MnRST = 21;
constexpr uint8_t MnHALT = 22;
constexpr uint8_t MnNOP = 23;
// Start of eight shifts in the order of bits 5-3 of the CB opcode, up to SRL at 31.
constexpr uint8_t MnRLC = 24;
// BIT, RES and SET follow each other, indexed by the top two bits of the CB opcode less one.
constexpr uint8_t MnBIT = 32;
// Start of the eight one-byte accumulator and flag instructions, RLCA to CCF, in the order of
// opcode bits 5-3.
constexpr uint8_t MnRLCA = 35;
constexpr uint8_t MnDI = 43;
constexpr uint8_t MnEI = 44;
constexpr uint8_t MnOUT = 45;
constexpr uint8_t MnIN = 46;
constexpr uint8_t MnNEG = 47;
constexpr uint8_t MnRETN = 48;
constexpr uint8_t MnRETI = 49;
constexpr uint8_t MnIM = 50;
constexpr uint8_t MnRRD = 51;
constexpr uint8_t MnRLD = 52;
// Start of sixteen block instructions in four groups of four: increasing, decreasing, then the
// repeating version of each.
constexpr uint8_t MnLDI = 53;
constexpr uint8_t MnDB = 69;

// Operand descriptors. A name descriptor is its length (plus Paren); the
// value byte is then its offset in OperandNameString.
constexpr uint8_t Paren = 0x80;
// A name's length sits in the low five bits, which PutOperand isolates with 1F, so adding Paren
// does not change it.
constexpr uint8_t Name1 = 0x01;
constexpr uint8_t Name2 = 0x02;
constexpr uint8_t Name3 = 0x03;
// Bit 6 marks a number rather than a name. PutOperand then tests bit 5 for a word, bit 4 for a
// signed byte and bit 3 for an indexed operand, in that order, so new values must fit this chain.
constexpr uint8_t Byte = 0x40;      // n: the value byte
constexpr uint8_t Relative = 0x50;  // the value byte as a signed displacement, shown as the target
constexpr uint8_t Word = 0x60;      // nn: the last two bytes of the instruction
// Paren, the number bit, the signed bit and bit 3 together. The value byte holds the displacement,
// while the register name comes from the decoding's index field.
constexpr uint8_t IndexedOperand = 0xD8;

// Offsets in OperandNameString.
constexpr uint8_t OfsBC = 0;
constexpr uint8_t OfsC = 1;
constexpr uint8_t OfsHL = 4;
// A, AF and AF' all start at 6 and differ in length alone.
constexpr uint8_t OfsA = 6;
constexpr uint8_t OfsDE = 2;
constexpr uint8_t OfsAF = 6;
constexpr uint8_t OfsSP = 19;
constexpr uint8_t OfsR = 21;
// Shares its letter with the start of IX; a length of 1 or 2 tells them apart.
constexpr uint8_t OfsI = 22;
constexpr uint8_t OfsIX = 22;
constexpr uint8_t OfsIY = 24;

// The operand decoders of the classification rows.
enum class Z80OperandDecoder : uint8_t {
  // Each value selects a case in DecodeUnprefixed. Several rows may share one, and a case may
  // replace the mnemonic its row supplied.
  RetCondition, Restart, PushPop, PairOnly, LoadRegisters, RegisterHigh, ArithmeticRegister,
  AccumulatorGroup, InterruptSwitch, None, LoadIndirectA, InOutPort, LoadRegisterByte,
  ArithmeticByte, CallCondition, LoadPairWord, LoadMemoryA, JumpCondition, LoadMemoryHL,
  Exchange, JumpHL, AddHL, WordOnly, ExchangeAF, RelativeJump, RelativeCondition,
};

// A row applies when the opcode ANDed with the mask equals the value. The mnemonic is a starting
// value: the row for 80 to BF says ADD, and its decoder moves on to the other seven operations.
struct Z80OpcodeClass {
  uint8_t mask;
  uint8_t value;
  uint8_t length;
  uint8_t mnemonic;
  Z80OperandDecoder operands;
};

using D = Z80OperandDecoder;
// The first matching row wins. The last row also matches 00, 08, 10 and 18, so the rows for NOP,
// EX, DJNZ and JR must stay above it. No row matches CB, DD, ED or FD. The size must equal the
// number of rows, since a zero-filled row would match every opcode.
static constexpr std::array<Z80OpcodeClass, 34> Z80OpcodeClasses = {{
    {0xC7, 0xC0, 1, MnRET, D::RetCondition},
    {0xC7, 0xC7, 1, MnRST, D::Restart},
    {0xCF, 0xC5, 1, MnPUSH, D::PushPop},
    {0xCF, 0xC1, 1, MnPOP, D::PushPop},
    {0xCF, 0x03, 1, MnINC, D::PairOnly},
    {0xC0, 0x40, 1, MnLD, D::LoadRegisters},
    {0xC7, 0x04, 1, MnINC, D::RegisterHigh},
    {0xC7, 0x05, 1, MnDEC, D::RegisterHigh},
    {0xC0, 0x80, 1, MnADD, D::ArithmeticRegister},
    {0xE7, 0x07, 1, MnRLCA, D::AccumulatorGroup},
    {0xCF, 0x0B, 1, MnDEC, D::PairOnly},
    {0xE7, 0x27, 1, MnRLCA, D::AccumulatorGroup},
    {0xF7, 0xF3, 1, MnDI, D::InterruptSwitch},
    {0xFF, 0x00, 1, MnNOP, D::None},
    {0xE7, 0x02, 1, MnLD, D::LoadIndirectA},
    {0xF7, 0xD3, 2, MnOUT, D::InOutPort},
    {0xC7, 0x06, 2, MnLD, D::LoadRegisterByte},
    {0xC7, 0xC6, 2, MnADD, D::ArithmeticByte},
    {0xC7, 0xC4, 3, MnCALL, D::CallCondition},
    {0xCF, 0x01, 3, MnLD, D::LoadPairWord},
    {0xF7, 0x32, 3, MnLD, D::LoadMemoryA},
    {0xC7, 0xC2, 3, MnJP, D::JumpCondition},
    {0xF7, 0x22, 3, MnLD, D::LoadMemoryHL},
    {0xF7, 0xE3, 1, MnEX, D::Exchange},
    {0xEF, 0xE9, 1, MnJP, D::JumpHL},
    {0xCF, 0x09, 1, MnADD, D::AddHL},
    {0xFF, 0xC3, 3, MnJP, D::WordOnly},
    {0xFF, 0xC9, 1, MnRET, D::None},
    {0xFF, 0xCD, 3, MnCALL, D::WordOnly},
    {0xFF, 0xD9, 1, MnEXX, D::None},
    {0xFF, 0x08, 1, MnEX, D::ExchangeAF},
    {0xFF, 0x10, 2, MnDJNZ, D::RelativeJump},
    {0xFF, 0x18, 2, MnJR, D::RelativeJump},
    {0xC7, 0x00, 2, MnJR, D::RelativeCondition},
}};

// Working state of one call.
struct Z80Operand {
  uint8_t descriptor;  // 0: no operand
  // An offset in OperandNameString for names, otherwise the number or displacement. Word operands
  // leave it at 0, as their value is read from the instruction bytes.
  uint8_t value;
};

struct Z80Decoding {
  const uint8_t* bytes;  // the instruction's first byte
  // Must be final before any operand is printed, because a word is located by counting back from
  // the end.
  uint8_t length;
  uint8_t mnemonic;
  Z80Operand operand[2];
  uint8_t index;  // offset of IX or IY in OperandNameString
};

// The code must be 0 to 7. Entry 6 of the offset list is a placeholder, as that code takes the
// parenthesised branch.
static constexpr Z80Operand Register(uint8_t code) {
  // 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 6 (HL), 7 A
  constexpr uint8_t offsets[8] = {0, 1, 2, 3, 4, 5, OfsHL, OfsA};
  return code == 6 ? Z80Operand{Paren | Name2, OfsHL} : Z80Operand{Name1, offsets[code]};
}

// BC, DE and HL lie two letters apart at the start of the name string, so the offset is twice the
// code; SP is stored further on.
static constexpr Z80Operand Pair(uint8_t code) {  // BC, DE, HL, SP
  return Z80Operand{Name2, code == 3 ? OfsSP : static_cast<uint8_t>(code * 2)};
}

static constexpr Z80Operand PairAF(uint8_t code) {  // BC, DE, HL, AF
  return Z80Operand{Name2, code == 3 ? OfsAF : static_cast<uint8_t>(code * 2)};
}

// The names overlap in the string: Z is the second letter of NZ and C the second letter of NC, so
// each needs its own offset and length.
static constexpr Z80Operand Condition(uint8_t code) {  // NZ, Z, NC, C, PO, PE, P, M
  constexpr Z80Operand conditions[8] = {{Name2, 9},  {Name1, 10}, {Name2, 11}, {Name1, 12},
                                     {Name2, 13}, {Name2, 15}, {Name1, 17}, {Name1, 18}};
  return conditions[code];
}

// Takes the offset first, the reverse of the field order in Z80Operand.
static constexpr Z80Operand NameOf(uint8_t offset, uint8_t length) { return Z80Operand{length, offset}; }

// Leaving out the second operand stores descriptor 0 for it, which makes the printer stop after
// the first.
static void SetOperands(Z80Decoding& d, Z80Operand first, Z80Operand second = Z80Operand{0, 0}) {
  d.operand[0] = first;
  d.operand[1] = second;
}

// Runs the operand decoder of a classification row for opcode b.
static void DecodeUnprefixed(Z80Decoding& d, Z80OperandDecoder decoder, uint8_t b) {
  // The fields overlap, and each case uses those that apply to it: a pair code is the upper two
  // bits of the three-bit field, and bit 3 is that field's lowest bit.
  const uint8_t high = (b >> 3) & 7;  // bits 5-3
  const uint8_t low = b & 7;          // bits 2-0
  const uint8_t pair = (b >> 4) & 3;  // bits 5-4
  const bool bit3 = (b & 0x08) != 0;
  const Z80Operand a = NameOf(OfsA, 1);
  const Z80Operand hl = NameOf(OfsHL, 2);
  const Z80Operand word = Z80Operand{Word, 0};
  switch (decoder) {
    case D::RetCondition: SetOperands(d, Condition(high)); break;
    // Bits 5-3 stay in place, which makes them the restart address: DF gives 18.
    case D::Restart: SetOperands(d, Z80Operand{Byte, static_cast<uint8_t>(b & 0x38)}); break;
    case D::PushPop: SetOperands(d, PairAF(pair)); break;
    case D::PairOnly: SetOperands(d, Pair(pair)); break;
    case D::LoadRegisters:
      // By the pattern this would be LD (HL),(HL), but the processor uses the code for HALT. The
      // operands stay empty because the decoding starts out zeroed.
      if (b == 0x76) {
        d.mnemonic = MnHALT;
      } else {
        SetOperands(d, Register(high), Register(low));
      }
      break;
    case D::RegisterHigh: SetOperands(d, Register(high)); break;
    case D::ArithmeticRegister:
      // For 9E, high is 3 and low is 6: ADD plus 3 is SBC, and the text becomes SBC A,(HL).
      d.mnemonic = static_cast<uint8_t>(MnADD + high);
      if (high <= 1 || high == 3) {
        SetOperands(d, a, Register(low));
      } else {
        SetOperands(d, Register(low));
      }
      break;
    // Works for both rows that use it, since high runs from 0 to 7 across them: 27 has high 4 and
    // gives DAA.
    case D::AccumulatorGroup: d.mnemonic = static_cast<uint8_t>(MnRLCA + high); break;
    case D::InterruptSwitch: d.mnemonic = bit3 ? MnEI : MnDI; break;
    case D::None: break;
    case D::WordOnly: SetOperands(d, word); break;
    case D::LoadIndirectA: {
      // Bit 4 picks the pair and bit 3 the direction: 02 stores A through BC, 1A loads A through
      // DE.
      const Z80Operand memory = Z80Operand{Paren | Name2, (b & 0x10) ? OfsDE : OfsBC};
      if (bit3) {
        SetOperands(d, a, memory);
      } else {
        SetOperands(d, memory, a);
      }
      break;
    }
    case D::InOutPort: {
      const Z80Operand port = Z80Operand{Paren | Byte, d.bytes[1]};
      if (bit3) {
        d.mnemonic = MnIN;
        SetOperands(d, a, port);
      } else {
        SetOperands(d, port, a);
      }
      break;
    }
    case D::LoadRegisterByte: SetOperands(d, Register(high), Z80Operand{Byte, d.bytes[1]}); break;
    case D::ArithmeticByte:
      d.mnemonic = static_cast<uint8_t>(MnADD + high);
      // ADD and ADC alone get the A here: DE 05 prints as SBC 05, a spelling the assembler's form
      // table also accepts.
      if (high <= 1) {
        SetOperands(d, a, Z80Operand{Byte, d.bytes[1]});
      } else {
        SetOperands(d, Z80Operand{Byte, d.bytes[1]});
      }
      break;
    case D::CallCondition:
    case D::JumpCondition: SetOperands(d, Condition(high), word); break;
    case D::LoadPairWord: SetOperands(d, Pair(pair), word); break;
    case D::LoadMemoryA:
      // Bit 3 set means a load from memory, clear a store: 3A puts memory first on the right, 32
      // on the left.
      if (bit3) {
        SetOperands(d, a, Z80Operand{Paren | Word, 0});
      } else {
        SetOperands(d, Z80Operand{Paren | Word, 0}, a);
      }
      break;
    case D::LoadMemoryHL:
      if (bit3) {
        SetOperands(d, hl, Z80Operand{Paren | Word, 0});
      } else {
        SetOperands(d, Z80Operand{Paren | Word, 0}, hl);
      }
      break;
    case D::Exchange:
      if (bit3) {
        SetOperands(d, NameOf(OfsDE, 2), hl);
      } else {
        SetOperands(d, Z80Operand{Paren | Name2, OfsSP}, hl);
      }
      break;
    case D::JumpHL:
      // The row's mask ignores bit 4, so this case receives both E9, JP (HL), and F9, LD SP,HL.
      if (b == 0xF9) {
        d.mnemonic = MnLD;
        SetOperands(d, NameOf(OfsSP, 2), hl);
      } else {
        SetOperands(d, Z80Operand{Paren | Name2, OfsHL});
      }
      break;
    case D::AddHL: SetOperands(d, hl, Pair(pair)); break;
    case D::ExchangeAF: SetOperands(d, NameOf(OfsAF, 2), NameOf(OfsAF, 3)); break;
    case D::RelativeJump: SetOperands(d, Z80Operand{Relative, d.bytes[1]}); break;
    case D::RelativeCondition:
      // The opcodes are 20, 28, 30 and 38, with high 4 to 7; keeping two bits gives conditions 0
      // to 3, which are NZ, Z, NC and C.
      SetOperands(d, Condition(static_cast<uint8_t>(high & 3)), Z80Operand{Relative, d.bytes[1]});
      break;
  }
}

// The CB rules for second byte c, with the given operand in place of the
// register when the form is indexed.
static void DecodeBitGroup(Z80Decoding& d, uint8_t c, Z80Operand target) {
  // Leaves the length to the caller, as the plain form has two bytes and the indexed one four.
  if (c < 0x40) {
    d.mnemonic = static_cast<uint8_t>(MnRLC + ((c >> 3) & 7));
    SetOperands(d, target);
  } else {
    // For 5E the top bits are 1, giving BIT, bits 5-3 give bit number 3, and the target is (HL)
    // when there is no index prefix.
    d.mnemonic = static_cast<uint8_t>(MnBIT + (c >> 6) - 1);
    SetOperands(d, Z80Operand{Byte, static_cast<uint8_t>((c >> 3) & 7)}, target);
  }
}

// Consumes the first byte alone, so the next call starts decoding at the byte after it. DD 00
// therefore gives a DB line and then NOP. Length, mnemonic and both operands are overwritten, so
// it can be called at any stage.
static void MakeDataByte(Z80Decoding& d) {
  d.mnemonic = MnDB;
  d.length = 1;
  SetOperands(d, Z80Operand{Byte, d.bytes[0]});
}

static void DecodeED(Z80Decoding& d) {
  const uint8_t e = d.bytes[1];
  // Holds for the recognised ED instructions except the 16-bit memory loads, which raise it to 4,
  // and for the DB fallback, which resets it to 1.
  d.length = 2;
  if (e >= 0x40 && e <= 0x7F) {
    const uint8_t high = (e >> 3) & 7;
    const bool bit3 = (e & 0x08) != 0;
    const Z80Operand c = Z80Operand{Paren | Name1, OfsC};
    switch (e & 7) {
      case 0:
        d.mnemonic = MnIN;
        // Register field 6 yields IN (HL),(C) for ED 70, the same spelling as in the assembler's
        // form table.
        SetOperands(d, Register(high), c);
        return;
      case 1:
        d.mnemonic = MnOUT;
        SetOperands(d, c, Register(high));
        return;
      case 2:
        d.mnemonic = bit3 ? MnADC : MnSBC;
        SetOperands(d, NameOf(OfsHL, 2), Pair((e >> 4) & 3));
        return;
      case 3:
        d.mnemonic = MnLD;
        // Covers HL too, as ED 63 and ED 6B. Assembling that text again gives the three-byte form,
        // because the form table lists HL with 22 and 2A.
        d.length = 4;
        if (bit3) {
          SetOperands(d, Pair((e >> 4) & 3), Z80Operand{Paren | Word, 0});
        } else {
          SetOperands(d, Z80Operand{Paren | Word, 0}, Pair((e >> 4) & 3));
        }
        return;
      case 4:
      case 5:
        // Three exact codes are taken from these two columns; the rest, such as ED 4C, leave the
        // switch and become DB.
        if (e == 0x44) {
          d.mnemonic = MnNEG;
          return;
        }
        if (e == 0x45) {
          d.mnemonic = MnRETN;
          return;
        }
        if (e == 0x4D) {
          d.mnemonic = MnRETI;
          return;
        }
        break;
      case 6:
        if (e == 0x46 || e == 0x56 || e == 0x5E) {
          d.mnemonic = MnIM;
          SetOperands(d, Z80Operand{Byte, static_cast<uint8_t>(e == 0x46 ? 0 : e == 0x56 ? 1 : 2)});
          return;
        }
        break;
      case 7:
        if ((e & 0x20) == 0) {
          const Z80Operand special = NameOf(bit3 ? OfsR : OfsI, 1);
          d.mnemonic = MnLD;
          if (e & 0x10) {
            SetOperands(d, NameOf(OfsA, 1), special);
          } else {
            SetOperands(d, special, NameOf(OfsA, 1));
          }
          return;
        }
        if (e == 0x67 || e == 0x6F) {
          d.mnemonic = e == 0x67 ? MnRRD : MnRLD;
          return;
        }
        break;
    }
  } else if (e >= 0xA0 && e <= 0xBF && (e & 0x04) == 0) {
    // The low two bits pick LD, CP, IN or OUT, and bits 4-3 pick the group of four. For B9 this is
    // 53 + 1 + 4 * 3 = 66, CPDR. The test of bit 2 above keeps out A4 to A7 and their like.
    d.mnemonic = static_cast<uint8_t>(MnLDI + (e & 3) + 4 * ((e >> 3) & 3));
    return;
  }
  MakeDataByte(d);
}

static void DecodeIndexed(Z80Decoding& d) {
  const uint8_t o = d.bytes[1];
  const uint8_t high = (o >> 3) & 7;
  const Z80Operand index = NameOf(d.index, 2);
  // The displacement is always the third byte, also before CB opcodes. It is read before it is
  // known to be needed, and the cases without one ignore it.
  const Z80Operand indexed = Z80Operand{IndexedOperand, d.bytes[2]};
  switch (o) {
    case 0x36:
    case 0x76:  // not HALT: taken as LD (IX+d),n too
      d.mnemonic = MnLD;
      d.length = 4;
      SetOperands(d, indexed, Z80Operand{Byte, d.bytes[3]});
      return;
    case 0x34:
    case 0x35:
      d.mnemonic = o == 0x34 ? MnINC : MnDEC;
      d.length = 3;
      SetOperands(d, indexed);
      return;
    case 0x23:
    case 0x2B:
      d.mnemonic = o == 0x23 ? MnINC : MnDEC;
      d.length = 2;
      SetOperands(d, index);
      return;
    case 0x21:
      d.mnemonic = MnLD;
      d.length = 4;
      SetOperands(d, index, Z80Operand{Word, 0});
      return;
    case 0x22:
      d.mnemonic = MnLD;
      d.length = 4;
      SetOperands(d, Z80Operand{Paren | Word, 0}, index);
      return;
    case 0x2A:
      d.mnemonic = MnLD;
      d.length = 4;
      SetOperands(d, index, Z80Operand{Paren | Word, 0});
      return;
    case 0x09:
    case 0x19:
    case 0x29:
    case 0x39:
      d.mnemonic = MnADD;
      d.length = 2;
      // The slot that means HL without a prefix means the index register here, so DD 29 is ADD
      // IX,IX.
      SetOperands(d, index, o == 0x29 ? index : Pair((o >> 4) & 3));
      return;
    case 0xE1:
    case 0xE5:
      d.mnemonic = o == 0xE1 ? MnPOP : MnPUSH;
      d.length = 2;
      SetOperands(d, index);
      return;
    case 0xE3:
      d.mnemonic = MnEX;
      d.length = 2;
      SetOperands(d, Z80Operand{Paren | Name2, OfsSP}, index);
      return;
    case 0xE9:
      d.mnemonic = MnJP;
      d.length = 2;
      SetOperands(d, Z80Operand{Paren | Name2, d.index});
      return;
    case 0xF9:
      d.mnemonic = MnLD;
      d.length = 2;
      SetOperands(d, NameOf(OfsSP, 2), index);
      return;
    case 0xCB:
      // In this layout the opcode is the fourth byte, after the displacement. Opcodes whose low
      // bits are not 6 are not decoded and end as DB.
      if ((d.bytes[3] & 7) == 6) {
        d.length = 4;
        DecodeBitGroup(d, d.bytes[3], indexed);
        return;
      }
      break;
    default:
      // 76 never gets here because it has its own case above. H and L keep their plain meaning, as
      // the prefix has already changed the memory operand.
      if (o >= 0x70 && o <= 0x77) {
        d.mnemonic = MnLD;
        d.length = 3;
        SetOperands(d, indexed, Register(o & 7));
        return;
      }
      // The low bits 6 mark the memory source and bits 5-3 give the destination: DD 7E 05 is LD
      // A,(IX+05).
      if ((o & 7) == 6 && o >= 0x40 && o <= 0x7F) {
        d.mnemonic = MnLD;
        d.length = 3;
        SetOperands(d, Register(high), indexed);
        return;
      }
      if ((o & 7) == 6 && o >= 0x80 && o <= 0xBF) {
        d.mnemonic = static_cast<uint8_t>(MnADD + high);
        d.length = 3;
        if (high <= 1) {
          SetOperands(d, NameOf(OfsA, 1), indexed);
        } else {
          SetOperands(d, indexed);
        }
        return;
      }
      break;
  }
  MakeDataByte(d);
}

// Appends to a line that never grows beyond 15 characters.
struct Z80LineWriter {
  char* text;
  int used;
  void Put(char c) {
    // Fifteen is just enough for the longest line, LD (IX-128),255 in decimal with its tab.
    // Further characters would be dropped silently.
    if (used < 15) text[used++] = c;
  }
};

static constexpr char HexDigits[] = "0123456789ABCDEF";

// Hexadecimal output always has the given width; decimal output ignores it.
static void PutNumber(Z80LineWriter& out, unsigned value, int hexDigits) {
  if (!DecimalMode) {
    for (int shift = (hexDigits - 1) * 4; shift >= 0; shift -= 4) out.Put(HexDigits[(value >> shift) & 15]);
    return;
  }
  // Five digits hold the largest value passed in, 65535. Digits come out lowest first and are
  // written back to front, and the loop runs at least once so that zero prints as 0.
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out.Put(digits[--count]);
}

static void PutOperand(Z80LineWriter& out, const Z80Decoding& d, Z80Operand op, uint16_t positionAfter, uint16_t origin) {
  const bool parenthesised = (op.descriptor & 0x80) != 0;
  if (parenthesised) out.Put('(');
  if ((op.descriptor & 0x40) == 0) {
    const int length = op.descriptor & 0x1F;
    for (int i = 0; i < length; ++i) out.Put(OperandNameString[op.value + i]);
  } else if (op.descriptor & 0x20) {
    // The word is the last two bytes, low byte first, which is right for both three-byte and
    // four-byte instructions.
    const unsigned word = d.bytes[d.length - 2] | (d.bytes[d.length - 1] << 8);
    PutNumber(out, word, 4);
  } else if ((op.descriptor & 0x10) == 0) {
    PutNumber(out, op.value, 2);
  } else if ((op.descriptor & 0x08) == 0) {
    // Relative to the end of the instruction, with the origin added and the result wrapped to 16
    // bits. With the next position at 0102, origin 8000 and byte FE, the target is 8100.
    const unsigned target = (positionAfter + origin + static_cast<int8_t>(op.value)) & 0xFFFF;
    PutNumber(out, target, 4);
  } else {
    out.Put(OperandNameString[d.index]);
    out.Put(OperandNameString[d.index + 1]);
    const int displacement = static_cast<int8_t>(op.value);
    // The sign is always written, so a zero displacement shows as +00 in hexadecimal. The
    // magnitude is computed as int, so 80 correctly gives -80 hexadecimal.
    out.Put(displacement < 0 ? '-' : '+');
    PutNumber(out, static_cast<unsigned>(displacement < 0 ? -displacement : displacement), 2);
  }
  if (parenthesised) out.Put(')');
}

void DisassembleZ80(const uint8_t* code, uint16_t& position, uint16_t origin, Z80Line& line) {
  Z80Decoding d{};
  d.bytes = code + position;
  d.index = OfsIX;
  const uint8_t b = d.bytes[0];
  // The flag is cleared first and the byte is not examined, so a data byte that happens to be CF
  // does not mark another one.
  if (DataByteFollows) {
    DataByteFollows = false;
    MakeDataByte(d);
  } else {
    if (b == 0xCF) DataByteFollows = true;
    bool matched = false;
    for (const Z80OpcodeClass& row : Z80OpcodeClasses) {
      if ((b & row.mask) == row.value) {
        d.length = row.length;
        d.mnemonic = row.mnemonic;
        DecodeUnprefixed(d, row.operands, b);
        matched = true;
        break;
      }
    }
    if (!matched) {
      if (b == 0xCB) {
        d.length = 2;
        // The register or (HL) comes from the low three bits; in the indexed case DecodeIndexed
        // passes its own target instead.
        DecodeBitGroup(d, d.bytes[1], Register(d.bytes[1] & 7));
      } else if (b == 0xED) {
        DecodeED(d);
      } else {
        // Set before decoding because both DecodeIndexed and PutOperand take the register name
        // from it.
        d.index = b == 0xDD ? OfsIX : OfsIY;
        DecodeIndexed(d);
      }
    }
  }

  Z80LineWriter out{line.text, 0};
  const char* mnemonic = MnemonicTable[d.mnemonic - 1];
  // Four-letter mnemonics fill their cell and have no terminator, so the count limit is needed as
  // well as the test for zero.
  for (int i = 0; i < 4 && mnemonic[i] != 0; ++i) out.Put(mnemonic[i]);
  // Wraps from FFFF to 0 like a 16-bit address. It is also the base for relative targets.
  const uint16_t positionAfter = static_cast<uint16_t>(position + d.length);
  if (d.operand[0].descriptor != 0) {
    out.Put('\t');
    PutOperand(out, d, d.operand[0], positionAfter, origin);
    if (d.operand[1].descriptor != 0) {
      out.Put(',');
      PutOperand(out, d, d.operand[1], positionAfter, origin);
    }
  }
  // Can write at index 15, so the text buffer needs 16 characters.
  line.text[out.used] = 0;
  line.length = d.length;
  position = positionAfter;
}

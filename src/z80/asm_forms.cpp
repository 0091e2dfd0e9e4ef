/*
 * Builds, at compile time, the table that pairs the written shape of an instruction with its
 * template bytes and the places its numbers go. BuildForms calls the builder's group methods,
 * which expand small register, pair, condition and memory-operand tables into calls of Add; Add
 * writes one row and advances the shared row counter. Templates already hold a zero byte wherever
 * a number needs a byte of its own, so a row's byte count is the full instruction length. The
 * closing assertion ties the counter to the declared table size, so adding or removing a form also
 * means changing that constant.
 */
#include "z80/asm_forms.h"

#include <initializer_list>

// Alphabetical up to XOR, then the four data directives. The array bound is fixed, so a name too
// many fails to compile, but a name too few would leave a null pointer at the end.
const char* const Z80Mnemonics[Z80MnemonicCount] = {
    "ADC",  "ADD",  "AND",  "BIT",  "CALL", "CCF",  "CP",   "CPD",  "CPDR", "CPI",  "CPIR", "CPL",
    "DAA",  "DEC",  "DI",   "DJNZ", "EI",   "EX",   "EXX",  "HALT", "IM",   "IN",   "INC",  "IND",
    "INDR", "INI",  "INIR", "JP",   "JR",   "LD",   "LDD",  "LDDR", "LDI",  "LDIR", "NEG",  "NOP",
    "OR",   "OTDR", "OTIR", "OUT",  "OUTD", "OUTI", "POP",  "PUSH", "RES",  "RET",  "RETI", "RETN",
    "RL",   "RLA",  "RLC",  "RLCA", "RLD",  "RR",   "RRA",  "RRC",  "RRCA", "RRD",  "RST",  "SBC",
    "SCF",  "SET",  "SLA",  "SLL",  "SRA",  "SRL",  "SUB",  "XOR",  "DB",   "DEFB", "DW",   "DEFW",
};

// The table is generated at compile time from the encoding rules of each
// mnemonic group, in the order below.

using K = Z80NumberKind;

struct Z80Register {
  const char* name;
  uint8_t code;  // B 0, C 1, D 2, E 3, H 4, L 5, A 7
};
// Code 6 is absent because the encoding gives that slot to (HL); the group methods add it
// separately as base + 6.
static constexpr Z80Register Registers[7] = {{"A", 7}, {"B", 0}, {"C", 1}, {"D", 2},
                                             {"E", 3}, {"H", 4}, {"L", 5}};
// The code lands in bits 5-4 of an opcode, hence the factor 16 where it is used. PUSH and POP have
// AF in slot 3 instead of SP, so AddStack does not use this table.
static constexpr Z80Register Pairs[4] = {{"BC", 0}, {"DE", 1}, {"HL", 2}, {"SP", 3}};
// The code lands in bits 5-3, hence the factor 8. C is both a register and a condition; the two
// never clash because the mnemonic is part of the form text.
static constexpr Z80Register Conditions[8] = {{"C", 3}, {"M", 7},  {"NC", 2}, {"NZ", 0},
                                              {"P", 6}, {"PE", 5}, {"PO", 4}, {"Z", 1}};

// A memory operand of the (HL) group: the prefix byte (0 for none) and
// whether a displacement is written.
struct Z80MemoryOperand {
  const char* text;
  uint8_t prefix;
  bool displacement;
};
// The last two entries accept an index register with no displacement. They carry no number, so the
// template's zero byte stays: LD A,(IX) becomes DD 7E 00, the same as a displacement of 0.
static constexpr Z80MemoryOperand MemoryOperands[5] = {
    {"(HL)", 0, false}, {"(IX#)", 0xDD, true}, {"(IY#)", 0xFD, true},
    {"(IX)", 0xDD, false}, {"(IY)", 0xFD, false}};

struct Z80FormBuilder {
  // Value-initialised, so template bytes a row does not set stay zero, and constant evaluation
  // never reads an indeterminate value.
  std::array<Z80InstructionForm, Z80InstructionFormCount> forms{};
  // Both the index of the next free row and the number of rows written.
  int used = 0;

  // One form. op1 and op2 may be null; each number goes with its operand.
  constexpr void Add(const char* mnemonic, const char* op1, const char* op2,
                     std::initializer_list<uint8_t> bytes, K kind1 = K::NoNumber, uint8_t place1 = 0,
                     K kind2 = K::NoNumber, uint8_t place2 = 0) {
    // Writing past the table or past a form's 11 characters stops the
    // compile-time evaluation, so the table cannot overflow.
    Z80InstructionForm& f = forms[used++];
    // Write position in the form text, shared by reference with the lambda so that successive
    // pieces join up.
    int n = 0;
    auto append = [&](const char* s) {
      for (; *s != 0; ++s) {
        f.form[n++] = *s;
      }
    };
    append(mnemonic);
    // A second operand is looked at only when there is a first. For "LD", "A", "#" the text
    // becomes LD A,# with no space after the comma, which is what a normalised line looks like.
    if (op1 != nullptr) {
      append(" ");
      append(op1);
      if (op2 != nullptr) {
        append(",");
        append(op2);
      }
    }
    // The terminator needs a slot too: BIT #,(IX#) uses all 11 characters and the zero takes the
    // twelfth.
    f.form[n] = 0;
    // The length comes from the list, so callers must write out a 0x00 for each number byte;
    // leaving one off would shorten the instruction.
    f.count = static_cast<uint8_t>(bytes.size());
    int i = 0;
    for (uint8_t b : bytes) f.bytes[i++] = b;
    // Index 0 belongs to the operand written first and index 1 to the second, whatever order the
    // numbers have in the bytes.
    f.kind[0] = kind1;
    f.kind[1] = kind2;
    f.place[0] = place1;
    f.place[1] = place2;
  }

  // The five (HL)-like memory operands as operand 1 (second == false) or 2
  // of an instruction whose (HL) form is `opcode` (after an optional CB when
  // bitGroup is set). The other operand's text and number are passed on.
  constexpr void AddMemoryForms(const char* mnemonic, const char* other, bool second, bool bitGroup,
                                uint8_t opcode, K otherKind = K::NoNumber, uint8_t otherPlace = 0) {
    for (const Z80MemoryOperand& m : MemoryOperands) {
      const K kind = m.displacement ? K::Displacement : K::NoNumber;
      const uint8_t place = m.displacement ? 3 : 0;
      // Operand numbers of bit-group forms sit in the last byte.
      if (bitGroup) {
        // Without a prefix the opcode is byte 2 and takes the bit number there. With a prefix the
        // displacement comes before the opcode, so the bit number moves to byte 4: BIT 3,(IX+5) is
        // DD CB 05 5E, where 5E is 46 plus 3 times 8.
        if (m.prefix == 0) {
          AddOrdered(mnemonic, other, m.text, second, {0xCB, opcode}, otherKind, 2, kind, place);
        } else {
          AddOrdered(mnemonic, other, m.text, second, {m.prefix, 0xCB, 0x00, opcode}, otherKind, 4, kind,
                     place);
        }
      } else if (m.prefix == 0) {
        AddOrdered(mnemonic, other, m.text, second, {opcode}, otherKind, otherPlace, kind, place);
      } else {
        // The other operand's number, when there is one, follows the displacement.
        AddOrdered(mnemonic, other, m.text, second, {m.prefix, opcode, 0x00}, otherKind,
                   otherPlace, kind, place);
      }
    }
  }

  // Adds a form with the memory operand first or second.
  constexpr void AddOrdered(const char* mnemonic, const char* other, const char* memory, bool second,
                            std::initializer_list<uint8_t> bytes, K otherKind, uint8_t otherPlace,
                            K memoryKind, uint8_t memoryPlace) {
    // With no other operand its kind and place are dropped, so callers may pass a place even when
    // there is no number for it.
    if (other == nullptr) {
      Add(mnemonic, memory, nullptr, bytes, memoryKind, memoryPlace);
    } else if (second) {
      // The number descriptions swap together with the texts; otherwise a displacement would be
      // taken from the wrong operand.
      Add(mnemonic, other, memory, bytes, otherKind, otherPlace, memoryKind, memoryPlace);
    } else {
      Add(mnemonic, memory, other, bytes, memoryKind, memoryPlace, otherKind, otherPlace);
    }
  }

  // ADD, ADC, SUB, SBC, AND, XOR, OR, CP: register base, immediate base.
  constexpr void AddArithmetic(const char* mnemonic, uint8_t base, bool withA) {
    const char* a = withA ? "A" : nullptr;
    // Slot 6 of the register field is (HL), and the indexed forms reuse the same opcode behind a
    // prefix. For ADC, with base 88, this is 8E.
    AddMemoryForms(mnemonic, a, true, false, static_cast<uint8_t>(base + 6));
    for (const Z80Register& r : Registers) {
      if (withA) {
        Add(mnemonic, "A", r.name, {static_cast<uint8_t>(base + r.code)});
      } else {
        Add(mnemonic, r.name, nullptr, {static_cast<uint8_t>(base + r.code)});
      }
    }
    // The immediate opcode lies 46 hex above the register base: ADD has 80 and C6, CP has B8 and
    // FE. The number belongs to operand 2 when A is written and to operand 1 when it is not.
    if (withA) {
      Add(mnemonic, "A", "#", {static_cast<uint8_t>(base + 0x46), 0x00}, K::NoNumber, 0, K::Byte, 2);
    } else {
      Add(mnemonic, "#", nullptr, {static_cast<uint8_t>(base + 0x46), 0x00}, K::Byte, 2);
    }
  }

  // BIT, RES, SET (with the bit number) and the shifts (without).
  constexpr void AddBitGroup(const char* mnemonic, uint8_t base, bool bitNumber) {
    // A null text makes AddOrdered produce the one-operand shape the shifts need, such as RL (HL).
    const char* bit = bitNumber ? "#" : nullptr;
    const K bitKind = bitNumber ? K::BitNumber : K::NoNumber;
    AddMemoryForms(mnemonic, bit, true, true, static_cast<uint8_t>(base + 6), bitKind);
    for (const Z80Register& r : Registers) {
      const uint8_t opcode = static_cast<uint8_t>(base + r.code);
      if (bitNumber) {
        // The template holds the opcode for bit 0, and the number adds 8 per bit: SET 2,B starts
        // as CB C0 and ends as CB D0.
        Add(mnemonic, "#", r.name, {0xCB, opcode}, K::BitNumber, 2);
      } else {
        Add(mnemonic, r.name, nullptr, {0xCB, opcode});
      }
    }
  }

  // The four opcodes are those for (HL), register B, pair BC and the byte after an index prefix.
  // Registers step by 8 and pairs by 16, so INC A is 04 + 38 = 3C and INC SP is 03 + 30 = 33.
  constexpr void AddIncDec(const char* mnemonic, uint8_t memory, uint8_t reg, uint8_t pair, uint8_t index) {
    AddMemoryForms(mnemonic, nullptr, false, false, memory);
    for (const Z80Register& r : Registers) Add(mnemonic, r.name, nullptr, {static_cast<uint8_t>(reg + 8 * r.code)});
    for (const Z80Register& p : Pairs) Add(mnemonic, p.name, nullptr, {static_cast<uint8_t>(pair + 16 * p.code)});
    Add(mnemonic, "IX", nullptr, {0xDD, index});
    Add(mnemonic, "IY", nullptr, {0xFD, index});
  }

  // CALL and JP: # and cc,#.
  constexpr void AddJump(const char* mnemonic, uint8_t direct, uint8_t conditional) {
    // A Word at place 2 fills bytes 2 and 3, low byte first, which is why two zeros are listed.
    Add(mnemonic, "#", nullptr, {direct, 0x00, 0x00}, K::Word, 2);
    for (const Z80Register& c : Conditions) {
      Add(mnemonic, c.name, "#", {static_cast<uint8_t>(conditional + 8 * c.code), 0x00, 0x00}, K::NoNumber, 0,
          K::Word, 2);
    }
  }

  // The index registers use HL's opcode behind their prefix, so PUSH IX is DD E5, just as PUSH HL
  // is E5.
  constexpr void AddStack(const char* mnemonic, uint8_t base) {
    Add(mnemonic, "AF", nullptr, {static_cast<uint8_t>(base + 0x30)});
    Add(mnemonic, "BC", nullptr, {base});
    Add(mnemonic, "DE", nullptr, {static_cast<uint8_t>(base + 0x10)});
    Add(mnemonic, "HL", nullptr, {static_cast<uint8_t>(base + 0x20)});
    Add(mnemonic, "IX", nullptr, {0xDD, static_cast<uint8_t>(base + 0x20)});
    Add(mnemonic, "IY", nullptr, {0xFD, static_cast<uint8_t>(base + 0x20)});
  }

  constexpr void AddLoads() {
    const char* ld = "LD";
    // A and HL have three-byte forms with the address at byte 2. The other registers need a prefix
    // byte, which moves the address to byte 3.
    Add(ld, "(#)", "A", {0x32, 0x00, 0x00}, K::Word, 2);
    Add(ld, "(#)", "BC", {0xED, 0x43, 0x00, 0x00}, K::Word, 3);
    Add(ld, "(#)", "DE", {0xED, 0x53, 0x00, 0x00}, K::Word, 3);
    Add(ld, "(#)", "HL", {0x22, 0x00, 0x00}, K::Word, 2);
    Add(ld, "(#)", "IX", {0xDD, 0x22, 0x00, 0x00}, K::Word, 3);
    Add(ld, "(#)", "IY", {0xFD, 0x22, 0x00, 0x00}, K::Word, 3);
    Add(ld, "(#)", "SP", {0xED, 0x73, 0x00, 0x00}, K::Word, 3);
    Add(ld, "(BC)", "A", {0x02});
    Add(ld, "(DE)", "A", {0x12});
    // Stores to memory: (HL),r | (HL),# and the indexed forms.
    for (const Z80MemoryOperand& m : MemoryOperands) {
      const K kind = m.displacement ? K::Displacement : K::NoNumber;
      const uint8_t place = m.displacement ? 3 : 0;
      for (const Z80Register& r : Registers) {
        // Since no register has code 6, this never yields 76, which is HALT rather than a store.
        const uint8_t opcode = static_cast<uint8_t>(0x70 + r.code);
        if (m.prefix == 0) {
          Add(ld, m.text, r.name, {opcode});
        } else {
          Add(ld, m.text, r.name, {m.prefix, opcode, 0x00}, kind, place);
        }
      }
      if (m.prefix == 0) {
        Add(ld, m.text, "#", {0x36, 0x00}, K::NoNumber, 0, K::Byte, 2);
      } else {
        // The displacement precedes the immediate, so LD (IX+2),7 becomes DD 36 02 07.
        Add(ld, m.text, "#", {m.prefix, 0x36, 0x00, 0x00}, kind, place, K::Byte, 4);
      }
    }
    Add(ld, "A", "(#)", {0x3A, 0x00, 0x00}, K::NoNumber, 0, K::Word, 2);
    Add(ld, "A", "(BC)", {0x0A});
    Add(ld, "A", "(DE)", {0x1A});
    Add(ld, "A", "I", {0xED, 0x57});
    Add(ld, "A", "R", {0xED, 0x5F});
    // Loads from memory: r,(HL) and the indexed forms.
    for (const Z80MemoryOperand& m : MemoryOperands) {
      const K kind = m.displacement ? K::Displacement : K::NoNumber;
      const uint8_t place = m.displacement ? 3 : 0;
      for (const Z80Register& r : Registers) {
        // The destination sits in bits 5-3 and the source field is fixed at 6: LD B,(HL) is 46 and
        // LD A,(HL) is 7E.
        const uint8_t opcode = static_cast<uint8_t>(0x46 + 8 * r.code);
        if (m.prefix == 0) {
          Add(ld, r.name, m.text, {opcode});
        } else {
          Add(ld, r.name, m.text, {m.prefix, opcode, 0x00}, K::NoNumber, 0, kind, place);
        }
      }
    }
    for (const Z80Register& r : Registers) {
      for (const Z80Register& s : Registers) {
        // Destination in bits 5-3, source in bits 2-0: LD A,B is 40 + 38 + 0 = 78.
        Add(ld, r.name, s.name, {static_cast<uint8_t>(0x40 + 8 * r.code + s.code)});
      }
    }
    for (const Z80Register& r : Registers) {
      Add(ld, r.name, "#", {static_cast<uint8_t>(0x06 + 8 * r.code), 0x00}, K::NoNumber, 0, K::Byte, 2);
    }
    Add(ld, "BC", "(#)", {0xED, 0x4B, 0x00, 0x00}, K::NoNumber, 0, K::Word, 3);
    Add(ld, "BC", "#", {0x01, 0x00, 0x00}, K::NoNumber, 0, K::Word, 2);
    Add(ld, "DE", "(#)", {0xED, 0x5B, 0x00, 0x00}, K::NoNumber, 0, K::Word, 3);
    Add(ld, "DE", "#", {0x11, 0x00, 0x00}, K::NoNumber, 0, K::Word, 2);
    Add(ld, "HL", "(#)", {0x2A, 0x00, 0x00}, K::NoNumber, 0, K::Word, 2);
    Add(ld, "HL", "#", {0x21, 0x00, 0x00}, K::NoNumber, 0, K::Word, 2);
    Add(ld, "IX", "(#)", {0xDD, 0x2A, 0x00, 0x00}, K::NoNumber, 0, K::Word, 3);
    Add(ld, "IX", "#", {0xDD, 0x21, 0x00, 0x00}, K::NoNumber, 0, K::Word, 3);
    Add(ld, "IY", "(#)", {0xFD, 0x2A, 0x00, 0x00}, K::NoNumber, 0, K::Word, 3);
    Add(ld, "IY", "#", {0xFD, 0x21, 0x00, 0x00}, K::NoNumber, 0, K::Word, 3);
    Add(ld, "SP", "(#)", {0xED, 0x7B, 0x00, 0x00}, K::NoNumber, 0, K::Word, 3);
    Add(ld, "SP", "#", {0x31, 0x00, 0x00}, K::NoNumber, 0, K::Word, 2);
    Add(ld, "SP", "HL", {0xF9});
    Add(ld, "SP", "IX", {0xDD, 0xF9});
    Add(ld, "SP", "IY", {0xFD, 0xF9});
    Add(ld, "I", "A", {0xED, 0x47});
    Add(ld, "R", "A", {0xED, 0x4F});
  }
};

// Returns the whole builder, because the assertion needs the counter and the table definition
// needs the rows.
static constexpr Z80FormBuilder BuildForms() {
  Z80FormBuilder t;
  // Data directives have no opcode, so the number starts at byte 1. Each form takes a single
  // number, not a list.
  t.Add("DB", "#", nullptr, {0x00}, K::Byte, 1);
  t.Add("DEFB", "#", nullptr, {0x00}, K::Byte, 1);
  t.Add("DW", "#", nullptr, {0x00, 0x00}, K::Word, 1);
  t.Add("DEFW", "#", nullptr, {0x00, 0x00}, K::Word, 1);

  t.AddArithmetic("ADC", 0x88, true);
  for (const Z80Register& p : Pairs) t.Add("ADC", "HL", p.name, {0xED, static_cast<uint8_t>(0x4A + 16 * p.code)});
  t.AddArithmetic("ADD", 0x80, true);
  for (const Z80Register& p : Pairs) t.Add("ADD", "HL", p.name, {static_cast<uint8_t>(0x09 + 16 * p.code)});
  // With an index prefix the HL slot means the index register itself, so the row with 29 adds IX
  // to IX or IY to IY and there is no form that adds HL.
  for (const char* index : {"IX", "IY"}) {
    const uint8_t prefix = index[1] == 'X' ? 0xDD : 0xFD;
    t.Add("ADD", index, "BC", {prefix, 0x09});
    t.Add("ADD", index, "DE", {prefix, 0x19});
    t.Add("ADD", index, index, {prefix, 0x29});
    t.Add("ADD", index, "SP", {prefix, 0x39});
  }
  // These five are accepted in the short spelling alone: SUB B has a row, SUB A,B has none.
  t.AddArithmetic("AND", 0xA0, false);
  t.AddArithmetic("CP", 0xB8, false);
  t.AddArithmetic("OR", 0xB0, false);
  t.AddArithmetic("SUB", 0x90, false);
  t.AddArithmetic("XOR", 0xA8, false);
  // SBC is accepted with and without the A.
  t.AddArithmetic("SBC", 0x98, false);
  t.AddArithmetic("SBC", 0x98, true);
  for (const Z80Register& p : Pairs) t.Add("SBC", "HL", p.name, {0xED, static_cast<uint8_t>(0x42 + 16 * p.code)});

  // The top two bits of the CB opcode select BIT, RES or SET; the shifts share the range below 40
  // and differ in bits 5-3.
  t.AddBitGroup("BIT", 0x40, true);
  t.AddBitGroup("RES", 0x80, true);
  t.AddBitGroup("SET", 0xC0, true);
  t.AddBitGroup("RL", 0x10, false);
  t.AddBitGroup("RLC", 0x00, false);
  t.AddBitGroup("RR", 0x18, false);
  t.AddBitGroup("RRC", 0x08, false);
  t.AddBitGroup("SLA", 0x20, false);
  t.AddBitGroup("SLL", 0x30, false);
  t.AddBitGroup("SRA", 0x28, false);
  t.AddBitGroup("SRL", 0x38, false);

  t.AddIncDec("INC", 0x34, 0x04, 0x03, 0x23);
  t.AddIncDec("DEC", 0x35, 0x05, 0x0B, 0x2B);

  t.AddJump("CALL", 0xCD, 0xC4);
  t.AddJump("JP", 0xC3, 0xC2);
  // Written out by hand rather than through AddMemoryForms, because these jumps take no
  // displacement byte.
  t.Add("JP", "(HL)", nullptr, {0xE9});
  t.Add("JP", "(IX)", nullptr, {0xDD, 0xE9});
  t.Add("JP", "(IY)", nullptr, {0xFD, 0xE9});
  // The number is a target address, stored as the distance from the end of the two-byte
  // instruction. A JR at 8000 to 8000 gives -2, stored as FE.
  t.Add("JR", "#", nullptr, {0x18, 0x00}, K::Relative, 2);
  t.Add("JR", "C", "#", {0x38, 0x00}, K::NoNumber, 0, K::Relative, 2);
  t.Add("JR", "NC", "#", {0x30, 0x00}, K::NoNumber, 0, K::Relative, 2);
  t.Add("JR", "NZ", "#", {0x20, 0x00}, K::NoNumber, 0, K::Relative, 2);
  t.Add("JR", "Z", "#", {0x28, 0x00}, K::NoNumber, 0, K::Relative, 2);
  t.Add("DJNZ", "#", nullptr, {0x10, 0x00}, K::Relative, 2);
  t.Add("RET", nullptr, nullptr, {0xC9});
  for (const Z80Register& c : Conditions) t.Add("RET", c.name, nullptr, {static_cast<uint8_t>(0xC0 + 8 * c.code)});
  // C7 is RST 0, and the restart address is OR-ed in: 38 gives FF.
  t.Add("RST", "#", nullptr, {0xC7}, K::Restart, 1);
  t.Add("IM", "#", nullptr, {0xED, 0x46}, K::InterruptMode, 2);

  t.Add("EX", "(SP)", "HL", {0xE3});
  t.Add("EX", "(SP)", "IX", {0xDD, 0xE3});
  t.Add("EX", "(SP)", "IY", {0xFD, 0xE3});
  t.Add("EX", "AF", "AF'", {0x08});
  t.Add("EX", "DE", "HL", {0xEB});

  // Slot 6 of the register field, 40 + 8 * 6 = 70, which the register loop below cannot produce.
  t.Add("IN", "(HL)", "(C)", {0xED, 0x70});
  for (const Z80Register& r : Registers) t.Add("IN", r.name, "(C)", {0xED, static_cast<uint8_t>(0x40 + 8 * r.code)});
  t.Add("IN", "A", "(#)", {0xDB, 0x00}, K::NoNumber, 0, K::Byte, 2);
  for (const Z80Register& r : Registers) t.Add("OUT", "(C)", r.name, {0xED, static_cast<uint8_t>(0x41 + 8 * r.code)});
  t.Add("OUT", "(#)", "A", {0xD3, 0x00}, K::Byte, 2);

  t.AddStack("POP", 0xC1);
  t.AddStack("PUSH", 0xC5);

  t.AddLoads();

  constexpr struct {
    const char* mnemonic;
    uint8_t prefix;  // 0 for a one-byte instruction
    uint8_t opcode;
  } plain[] = {
      {"CCF", 0, 0x3F},     {"CPD", 0xED, 0xA9},  {"CPDR", 0xED, 0xB9}, {"CPI", 0xED, 0xA1},
      {"CPIR", 0xED, 0xB1}, {"CPL", 0, 0x2F},     {"DAA", 0, 0x27},     {"DI", 0, 0xF3},
      {"EI", 0, 0xFB},      {"EXX", 0, 0xD9},     {"HALT", 0, 0x76},    {"IND", 0xED, 0xAA},
      {"INDR", 0xED, 0xBA}, {"INI", 0xED, 0xA2},  {"INIR", 0xED, 0xB2}, {"LDD", 0xED, 0xA8},
      {"LDDR", 0xED, 0xB8}, {"LDI", 0xED, 0xA0},  {"LDIR", 0xED, 0xB0}, {"NEG", 0xED, 0x44},
      {"NOP", 0, 0x00},     {"OTDR", 0xED, 0xBB}, {"OTIR", 0xED, 0xB3}, {"OUTD", 0xED, 0xAB},
      {"OUTI", 0xED, 0xA3}, {"RETI", 0xED, 0x4D}, {"RETN", 0xED, 0x45}, {"RLA", 0, 0x17},
      {"RLCA", 0, 0x07},    {"RLD", 0xED, 0x6F},  {"RRA", 0, 0x1F},     {"RRCA", 0, 0x0F},
      {"RRD", 0xED, 0x67},  {"SCF", 0, 0x37},
  };
  for (const auto& p : plain) {
    // The prefix is tested, not the opcode, because NOP has opcode 0 as well.
    if (p.prefix == 0) {
      t.Add(p.mnemonic, nullptr, nullptr, {p.opcode});
    } else {
      t.Add(p.mnemonic, nullptr, nullptr, {p.prefix, p.opcode});
    }
  }
  return t;
}

// Too few rows would leave empty forms at the end of the table; too many already fail inside Add.
static_assert(BuildForms().used == Z80InstructionFormCount, "every instruction form is listed once");
// The extern declaration in the header gives this constant external linkage; a constexpr variable
// at namespace scope would otherwise be local to this source file.
constexpr std::array<Z80InstructionForm, Z80InstructionFormCount> Z80InstructionForms = BuildForms().forms;

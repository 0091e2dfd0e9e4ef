#include "z80/asm.h"

#include <cstring>

#include "z80/asm_forms.h"

// Register and condition names an operand may contain, by index.
static constexpr const char* Z80OperandNames[24] = {
    "A", "B", "C", "D", "E", "H", "L", "BC", "DE", "HL", "SP", "IX",
    "IY", "AF", "AF'", "I", "R", "NZ", "Z", "NC", "PO", "PE", "P", "M",
};

// An operand as read from the text.
struct Z80AsmOperand {
  bool present;
  bool parenthesised;
  bool hasNumber;
  bool hasName;  // letters were read, known or not
  int name;      // index in Z80OperandNames, -1 when not one of them
  int32_t value;
};

// The scan over the normalised text; `at` is a 0-based index.
struct Z80Scanner {
  const std::string& text;
  size_t at;
  uint16_t address;

  bool AtEnd() const { return at >= text.size(); }
  char Peek() const { return AtEnd() ? '\0' : text[at]; }
};

static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
static bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Removes the blanks at both ends, folds every inner run of blanks to one
// space, then, outside quotes, upper-cases letters and keeps only the first
// space. Both passes write in place: the text never grows.
static void NormaliseZ80Line(std::string& text) {
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  size_t n = 0;
  for (size_t i = first; i < last;) {
    if (IsBlank(text[i]) && i + 1 < last && IsBlank(text[i + 1])) {
      while (i < last && IsBlank(text[i])) ++i;
      text[n++] = ' ';
    } else {
      text[n++] = text[i++];
    }
  }
  size_t out = 0;
  char quote = 0;
  bool spaceKept = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      text[out++] = c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      text[out++] = c;
    } else if (IsBlank(c)) {
      if (!spaceKept) {
        text[out++] = ' ';
        spaceKept = true;
      }
    } else {
      text[out++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  text.resize(out);
}

// One term: an optional prefix (+, - or !) and a value.
static bool ReadTerm(Z80Scanner& s, uint32_t& value) {
  char prefix = 0;
  if (s.Peek() == '+' || s.Peek() == '-' || s.Peek() == '!') prefix = s.text[s.at++];
  if (s.AtEnd()) return false;
  const char c = s.Peek();
  uint32_t v = 0;
  if (c == '"' || c == '\'') {
    ++s.at;
    int characters = 0;
    while (!s.AtEnd() && s.Peek() != c) {
      v = (v << 8) + static_cast<unsigned char>(s.text[s.at++]);
      ++characters;
    }
    if (characters == 0 || s.AtEnd()) return false;
    ++s.at;  // the closing quote
  } else if (c == '#') {
    ++s.at;
    int digits = 0;
    for (;; ++digits, ++s.at) {
      const char d = s.Peek();
      if (IsDigit(d)) {
        v = (v << 4) + static_cast<uint32_t>(d - '0');
      } else if (d >= 'A' && d <= 'F') {
        v = (v << 4) + static_cast<uint32_t>(d - 'A' + 10);
      } else {
        break;
      }
    }
    if (digits == 0) return false;
  } else if (c == '%') {
    ++s.at;
    int digits = 0;
    for (; s.Peek() == '0' || s.Peek() == '1'; ++digits, ++s.at) v = (v << 1) + static_cast<uint32_t>(s.Peek() - '0');
    if (digits == 0) return false;
  } else if (c == '$') {
    ++s.at;
    v = s.address;
  } else if (IsDigit(c)) {
    for (; IsDigit(s.Peek()); ++s.at) v = v * 10 + static_cast<uint32_t>(s.Peek() - '0');
  } else {
    return false;
  }
  if (prefix == '-') v = 0u - v;
  if (prefix == '!') v = ~v;
  value = v;
  return true;
}

static bool IsOperator(char c) { return c != 0 && std::strchr("+-*/?&@!<>", c) != nullptr; }

// Terms joined by operators, combined strictly from left to right in 32-bit
// two's complement arithmetic (wrapping, never undefined).
static bool ReadExpression(Z80Scanner& s, int32_t& result) {
  uint32_t left = 0;
  if (!ReadTerm(s, left)) return false;
  while (IsOperator(s.Peek())) {
    const char op = s.text[s.at++];
    if (s.AtEnd()) return false;
    uint32_t right = 0;
    if (!ReadTerm(s, right)) return false;
    const int32_t l = static_cast<int32_t>(left);
    const int32_t r = static_cast<int32_t>(right);
    switch (op) {
      case '+': left += right; break;
      case '-': left -= right; break;
      case '*': left *= right; break;
      case '/':
      case '?':
        if (r == 0) return false;
        if (l == INT32_MIN && r == -1) {
          left = op == '/' ? left : 0;  // the one quotient that does not fit wraps to itself
        } else {
          left = static_cast<uint32_t>(op == '/' ? l / r : l % r);
        }
        break;
      case '&': left &= right; break;
      case '@': left |= right; break;
      case '!': left ^= right; break;
      // Shifting by 32 or more bits (or a negative count) leaves nothing.
      case '<': left = right < 32 ? left << right : 0; break;
      case '>': left = right < 32 ? left >> right : 0; break;
    }
  }
  result = static_cast<int32_t>(left);
  return true;
}

static bool ReadOperand(Z80Scanner& s, bool second, Z80AsmOperand& op) {
  if (second) {
    if (s.Peek() != ',') return false;
    ++s.at;
  }
  if (s.Peek() == ' ') ++s.at;
  if (s.Peek() == '(') {
    op.parenthesised = true;
    ++s.at;
  }
  if (s.AtEnd()) return false;
  const char c = s.Peek();
  if (IsDigit(c) || std::strchr("!\"#$%'+-", c) != nullptr) {
    if (!ReadExpression(s, op.value)) return false;
    op.hasNumber = true;
  } else {
    const size_t start = s.at;
    while (IsUpperLetter(s.Peek()) || s.Peek() == '\'') ++s.at;
    if (s.at == start) return false;
    op.hasName = true;
    op.name = -1;
    const size_t length = s.at - start;
    for (int i = 0; i < 24; ++i) {
      if (std::strlen(Z80OperandNames[i]) == length && s.text.compare(start, length, Z80OperandNames[i]) == 0) {
        op.name = i;
        break;
      }
    }
    if (s.Peek() == '+' || s.Peek() == '-') {
      if (!ReadExpression(s, op.value)) return false;
      op.hasNumber = true;
    }
  }
  if (op.parenthesised) {
    if (s.Peek() != ')') return false;
    ++s.at;
  }
  op.present = true;
  return true;
}

// The canonical form being built; anything longer than a form can be is
// cut, which leaves it matching none.
struct Z80CanonicalForm {
  char text[16];
  int length;
  void Put(char c) {
    if (length < 15) text[length++] = c;
  }
  void Put(const char* s) {
    for (; *s != 0; ++s) Put(*s);
  }
};

// Appends the canonical text of an operand. A name that is none of the
// register and condition names becomes "?", which no form contains, so such
// an operand is refused even when it carries a number.
static void AppendCanonical(Z80CanonicalForm& form, const Z80AsmOperand& op) {
  if (op.parenthesised) form.Put('(');
  if (op.hasName) form.Put(op.name >= 0 ? Z80OperandNames[op.name] : "?");
  if (op.hasNumber) form.Put('#');
  if (op.parenthesised) form.Put(')');
}

// Places one operand's number; false when it is out of range.
static bool PlaceNumber(Z80Assembly& out, Z80NumberKind kind, uint8_t place, int32_t value, uint16_t address) {
  const uint8_t low = static_cast<uint8_t>(value & 0xFF);
  uint8_t* at = out.bytes + place - 1;
  switch (kind) {
    case Z80NumberKind::NoNumber: return true;
    case Z80NumberKind::Byte: *at = low; return true;
    case Z80NumberKind::Word:
      at[0] = low;
      at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
      return true;
    case Z80NumberKind::Displacement:
      if (value < -128 || value > 127) return false;
      *at = low;
      return true;
    case Z80NumberKind::Relative: {
      const int64_t d = static_cast<int64_t>(value) - (static_cast<int64_t>(address) + 2);
      if (d < -128 || d > 127) return false;
      *at = static_cast<uint8_t>(d & 0xFF);
      return true;
    }
    case Z80NumberKind::BitNumber:
      if (low > 7) return false;
      out.bytes[out.count - 1] = static_cast<uint8_t>(out.bytes[out.count - 1] + 8 * low);
      return true;
    case Z80NumberKind::Restart:
      if ((low & 0xC7) != 0) return false;
      *at |= low;
      return true;
    case Z80NumberKind::InterruptMode:
      if (low > 2) return false;
      *at = low == 0 ? 0x46 : low == 1 ? 0x56 : 0x5E;
      return true;
  }
  return false;
}

static bool FailAt(Z80Assembly& result, const std::string& text, size_t position) {
  result.count = 0;
  result.errorPosition = static_cast<int>(position < text.size() ? position : text.size());
  return false;
}

bool AssembleZ80(std::string& text, uint16_t address, Z80Assembly& result) {
  result = Z80Assembly{};
  NormaliseZ80Line(text);
  if (text.empty()) return true;

  Z80Scanner s{text, 0, address};
  while (IsUpperLetter(s.Peek())) ++s.at;
  const size_t mnemonicLength = s.at;
  bool known = false;
  for (const char* m : Z80Mnemonics) {
    if (mnemonicLength > 0 && std::strlen(m) == mnemonicLength && text.compare(0, mnemonicLength, m) == 0) {
      known = true;
      break;
    }
  }
  if (!known) return FailAt(result, text, mnemonicLength + 1);

  Z80AsmOperand ops[2] = {};
  if (!s.AtEnd()) {
    if (!ReadOperand(s, false, ops[0])) return FailAt(result, text, s.at + 1);
    if (!s.AtEnd()) {
      if (!ReadOperand(s, true, ops[1]) || !s.AtEnd()) return FailAt(result, text, s.at + 1);
    }
  }

  // The mnemonic is one of the table's, so it fits.
  Z80CanonicalForm form{};
  for (size_t i = 0; i < mnemonicLength; ++i) form.Put(text[i]);
  if (ops[0].present) {
    form.Put(' ');
    AppendCanonical(form, ops[0]);
    if (ops[1].present) {
      form.Put(',');
      AppendCanonical(form, ops[1]);
    }
  }
  form.text[form.length] = 0;
  const Z80InstructionForm* found = nullptr;
  if (form.length <= 11) {
    for (const Z80InstructionForm& f : Z80InstructionForms) {
      if (f.form[0] == form.text[0] && std::strcmp(f.form, form.text) == 0) {
        found = &f;
        break;
      }
    }
  }
  if (found == nullptr) return FailAt(result, text, text.size());

  result.count = found->count;
  std::memcpy(result.bytes, found->bytes, sizeof result.bytes);
  for (int i = 0; i < 2; ++i) {
    if (!ops[i].present || found->kind[i] == Z80NumberKind::NoNumber) continue;
    if (!PlaceNumber(result, found->kind[i], found->place[i], ops[i].value, address)) {
      if (i == 1 && found->kind[i] == Z80NumberKind::Displacement) return FailAt(result, text, text.size());
      return FailAt(result, text, static_cast<size_t>(std::strchr(form.text, '#') - form.text) + 1);
    }
  }
  return true;
}

#include "platform/keydecode.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr size_t LongestSequence = 64;  // anything longer is noise

// Keys that have no character: their PC code plain and with each modifier.
// When several modifiers are held Alt wins, then Ctrl, then Shift, as on
// the PC keyboard.
enum class Named : uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, BackTab,
};

struct KeyCodes {
  uint8_t plain, shift, ctrl, alt;
};

constexpr KeyCodes NamedCodes[] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x0F, 0x0F, 0x94, 0xA5},  // Shift+Tab (Ctrl and Alt as for Tab)
};

// PC scan codes of the keys that carry the printable ASCII characters
// (US layout), used for Alt+character, which gives no character on a PC.
constexpr std::array<uint8_t, 128> AsciiScan = [] {
  std::array<uint8_t, 128> t{};
  constexpr uint8_t Letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                   0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                   0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) t['a' + i] = t['A' + i] = Letters[i];
  // Alt+digit has codes of its own: 1..9 are 78..80 hex, 0 is 81.
  const char* digits = "1234567890";
  const char* shifted = "!@#$%^&*()";
  for (int i = 0; i < 10; ++i) t[static_cast<uint8_t>(digits[i])] = t[static_cast<uint8_t>(shifted[i])] = 0x78 + i;
  struct P {
    char plain, shift;
    uint8_t scan;
  };
  constexpr P Punctuation[] = {{'-', '_', 0x82}, {'=', '+', 0x83}, {'[', '{', 0x1A},
                               {']', '}', 0x1B}, {';', ':', 0x27}, {'\'', '"', 0x28},
                               {'`', '~', 0x29}, {'\\', '|', 0x2B}, {',', '<', 0x33},
                               {'.', '>', 0x34}, {'/', '?', 0x35}};
  for (const P& p : Punctuation) t[static_cast<uint8_t>(p.plain)] = t[static_cast<uint8_t>(p.shift)] = p.scan;
  return t;
}();

// What a sequence names, before the PC code is chosen.
struct Parsed {
  enum class Kind : uint8_t { Skip, Named, Text, Modifiers, PasteStart, PasteEnd, Mouse } kind = Kind::Skip;
  Named key = Named::F1;
  char32_t codepoint = 0;  // Text: the key's character (127 = Backspace)
  uint8_t mods = 0;
  uint8_t button = 0, column = 0, row = 0;  // Mouse
};

Parsed NamedKey(Named key, uint8_t mods) {
  Parsed p;
  p.kind = Parsed::Kind::Named;
  p.key = key;
  p.mods = mods;
  return p;
}

Parsed TextKey(char32_t codepoint, uint8_t mods) {
  Parsed p;
  p.kind = Parsed::Kind::Text;
  p.codepoint = codepoint;
  p.mods = mods;
  return p;
}

// The modifier parameter of xterm-style sequences: 1 + a bit set of
// Shift 1, Alt 2, Ctrl 4, Meta 8 (Meta is taken as Alt).
uint8_t XtermMods(unsigned param) {
  if (param < 2) return 0;
  unsigned bits = param - 1;
  uint8_t mods = 0;
  if (bits & 1) mods |= ModLeftShift;
  if (bits & (2 | 8)) mods |= ModAlt;
  if (bits & 4) mods |= ModCtrl;
  return mods;
}

// The modifier parameter of the keyboard protocol: 1 + Shift 1, Alt 2,
// Ctrl 4, Super 8, Hyper 16, Meta 32, Caps Lock 64, Num Lock 128. Meta
// counts as Alt; Super, Hyper and the locks are no modifiers here.
uint8_t ProtocolMods(unsigned param) {
  if (param < 2) return 0;
  const unsigned bits = param - 1;
  uint8_t mods = 0;
  if (bits & 1) mods |= ModLeftShift;
  if (bits & (2 | 32)) mods |= ModAlt;
  if (bits & 4) mods |= ModCtrl;
  return mods;
}

void KeyCode(InputEvent& event, uint8_t ch, uint8_t scan, uint8_t mods) {
  event = InputEvent{};
  event.kind = InputEvent::Kind::Key;
  event.key = KeyEvent{ch, scan, mods};
}

bool EmitNamed(Named key, uint8_t mods, InputEvent& event) {
  const KeyCodes& codes = NamedCodes[static_cast<size_t>(key)];
  if (key == Named::BackTab) mods |= ModLeftShift;
  uint8_t scan = (mods & ModAlt)    ? codes.alt
                 : (mods & ModCtrl) ? codes.ctrl
                 : (mods & ModShift) ? codes.shift
                                     : codes.plain;
  KeyCode(event, 0, scan, mods);
  return true;
}

// A key that types a character, with the modifiers its sequence named.
bool EmitText(char32_t c, uint8_t mods, InputEvent& event) {
  if (mods & ModAlt) {
    uint8_t scan = 0;
    if (c == 127 || c == 8) scan = 0x0E;  // Alt+Backspace
    else if (c == 13) scan = 0x1C;
    else if (c == 9) scan = 0xA5;
    else if (c == 27) scan = 0x01;
    else if (c == ' ') {
      KeyCode(event, ' ', 0, mods);
      return true;
    } else if (c < 0x80) scan = AsciiScan[c];
    if (scan != 0) {
      KeyCode(event, 0, scan, mods);
      return true;
    }
    // Alt with a character the PC keyboard has no Alt code for: the character.
  }
  if (mods & ModCtrl) {
    uint8_t ch = 0;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ch = static_cast<uint8_t>(c & 0x1F);
    else if (c == '[') ch = 27;
    else if (c == '\\') ch = 28;
    else if (c == ']') ch = 29;
    else if (c == '^' || c == '6') ch = 30;
    else if (c == '_' || c == '-') ch = 31;
    else if (c == 127 || c == 8) ch = 127;  // Ctrl+Backspace
    else if (c == 13) ch = 10;
    else if (c == '@' || c == ' ' || c == '2') {
      KeyCode(event, 0, 0x03, mods);  // Ctrl+@ is the extended code 3
      return true;
    } else if (c == 9) {
      KeyCode(event, 0, 0x94, mods);
      return true;
    }
    if (ch != 0) {
      KeyCode(event, ch, 0, mods);
      return true;
    }
  }
  if (c == 9 && (mods & ModShift)) {
    KeyCode(event, 0, 0x0F, mods);
    return true;
  }
  if (c == 127) {
    KeyCode(event, 8, 0, mods);  // the Backspace key
    return true;
  }
  if (c < 0x20) {
    KeyCode(event, static_cast<uint8_t>(c), 0, mods);
    return true;
  }
  uint8_t ch;
  if (!UnicodeToCp437(c, ch)) return false;
  KeyCode(event, ch, 0, mods);
  return true;
}

bool Emit(const Parsed& p, InputEvent& event) {
  switch (p.kind) {
    case Parsed::Kind::Named: return EmitNamed(p.key, p.mods, event);
    case Parsed::Kind::Text: return EmitText(p.codepoint, p.mods, event);
    case Parsed::Kind::Modifiers:
      event = InputEvent{};
      event.kind = InputEvent::Kind::Modifiers;
      event.mods = p.mods;
      return true;
    case Parsed::Kind::PasteStart:
    case Parsed::Kind::PasteEnd:
      event = InputEvent{};
      event.kind = p.kind == Parsed::Kind::PasteStart ? InputEvent::Kind::PasteStart : InputEvent::Kind::PasteEnd;
      return true;
    case Parsed::Kind::Mouse:
      KeyCode(event, 0, Key::Mouse, 0);
      event.key.button = p.button;
      event.key.column = p.column;
      event.key.row = p.row;
      return true;
    case Parsed::Kind::Skip: break;
  }
  return false;
}

// The key of a "CSI number ~" sequence (xterm, VT220, rxvt, Linux console).
bool TildeKey(unsigned number, Named& key, uint8_t& impliedMods) {
  impliedMods = 0;
  switch (number) {
    case 1: case 7: key = Named::Home; return true;
    case 2: key = Named::Ins; return true;
    case 3: key = Named::Del; return true;
    case 4: case 8: key = Named::End; return true;
    case 5: key = Named::PgUp; return true;
    case 6: key = Named::PgDn; return true;
    case 11: case 12: case 13: case 14: case 15:
      key = static_cast<Named>(static_cast<int>(Named::F1) + (number - 11));
      return true;
    case 17: case 18: case 19: case 20: case 21:
      key = static_cast<Named>(static_cast<int>(Named::F6) + (number - 17));
      return true;
    case 23: key = Named::F11; return true;
    case 24: key = Named::F12; return true;
    // rxvt and the Linux console send Shift+F3..F10 as the keys F13..F20.
    case 25: case 26: case 28: case 29: case 31: case 32: case 33: case 34: {
      constexpr unsigned Numbers[] = {25, 26, 28, 29, 31, 32, 33, 34};
      for (int i = 0; i < 8; ++i) {
        if (Numbers[i] == number) key = static_cast<Named>(static_cast<int>(Named::F3) + i);
      }
      impliedMods = ModLeftShift;
      return true;
    }
    default: return false;
  }
}

bool LetterKey(uint8_t final, Named& key) {
  switch (final) {
    case 'A': key = Named::Up; return true;
    case 'B': key = Named::Down; return true;
    case 'C': key = Named::Right; return true;
    case 'D': key = Named::Left; return true;
    case 'H': key = Named::Home; return true;
    case 'F': key = Named::End; return true;
    case 'P': key = Named::F1; return true;
    case 'Q': key = Named::F2; return true;
    case 'R': key = Named::F3; return true;
    case 'S': key = Named::F4; return true;
    case 'Z': key = Named::BackTab; return true;
    default: return false;
  }
}

// The parameters of a sequence: numbers separated by ';', each with up to
// three ':' sub-fields (the keyboard protocol's alternate keys, event type
// and text). A private marker ('<' '=' '>' '?') makes it a report or mouse
// event, never a key.
struct Params {
  std::array<unsigned, 4> value{};                  // the first sub-field of each
  std::array<std::array<unsigned, 3>, 4> sub{};     // all sub-fields
  std::array<int, 4> subCount{};
  int count = 0;
  bool privateMarker = false;
};

Params ParseParams(std::span<const uint8_t> text) {
  Params p;
  if (text.empty()) return p;
  p.count = 1;
  int subField = 0;
  p.subCount[0] = 1;
  for (uint8_t c : text) {
    const bool inRange = p.count <= static_cast<int>(p.value.size());
    if (c >= '0' && c <= '9') {
      if (inRange && subField < 3) {
        unsigned& v = p.sub[p.count - 1][subField];
        if (v < 10000000) v = v * 10 + (c - '0');
      }
    } else if (c == ';') {
      ++p.count;
      subField = 0;
      if (p.count <= static_cast<int>(p.value.size())) p.subCount[p.count - 1] = 1;
    } else if (c == ':') {
      ++subField;
      if (inRange && subField < 3) p.subCount[p.count - 1] = subField + 1;
    } else {
      p.privateMarker = true;
    }
  }
  for (size_t i = 0; i < p.value.size(); ++i) p.value[i] = std::min(p.sub[i][0], 100000u);
  return p;
}

unsigned Param(const Params& p, int index, unsigned fallback) {
  if (index >= p.count || index >= static_cast<int>(p.value.size())) return fallback;
  return p.value[index];
}

// A sub-field of a parameter; fallback when it is absent.
unsigned SubParam(const Params& p, int index, int subField, unsigned fallback) {
  if (index >= p.count || index >= static_cast<int>(p.value.size())) return fallback;
  if (subField >= p.subCount[static_cast<size_t>(index)]) return fallback;
  return p.sub[static_cast<size_t>(index)][static_cast<size_t>(subField)];
}

// The keyboard protocol's event types, the sub-field after the modifiers.
constexpr unsigned EventPress = 1, EventRelease = 3;

// The modifier keys of the keyboard protocol (left shift .. right meta) as
// the bit they stand for; 0 when the code is no modifier key.
uint8_t ModifierKeyBit(unsigned code) {
  switch (code) {
    case 57441: return ModLeftShift;
    case 57447: return ModRightShift;
    case 57442: case 57448: return ModCtrl;
    case 57443: case 57449: case 57446: case 57452: return ModAlt;  // alt, meta
    default: return 0;
  }
}

// What a modifier key event leaves held: the state the event names, with
// the key's own bit set by a press and cleared by its release (terminals
// differ in whether the field already counts the key itself).
uint8_t ModifiersAfter(unsigned code, unsigned modsParam, unsigned eventType) {
  uint8_t mods = ProtocolMods(modsParam);
  const uint8_t bit = ModifierKeyBit(code);
  if (eventType == EventRelease) {
    mods &= static_cast<uint8_t>(~(bit & ModShift ? ModShift : bit));
  } else {
    if (bit & ModShift) mods &= static_cast<uint8_t>(~ModShift);
    mods |= bit;
  }
  return mods;
}

// The keys of the protocol's private range that the program knows: the
// keypad (as the characters and keys it stands for). Others name nothing.
bool PrivateKey(unsigned code, uint8_t mods, Parsed& out) {
  if (code >= 57399 && code <= 57408) {
    out = TextKey(static_cast<char32_t>('0' + (code - 57399)), mods);
    return true;
  }
  constexpr char KeypadText[] = "./*-+\r=,";  // decimal .. enter, equal, separator
  if (code >= 57409 && code <= 57416) {
    out = TextKey(static_cast<char32_t>(KeypadText[code - 57409]), mods);
    return true;
  }
  constexpr Named KeypadKeys[] = {Named::Left, Named::Right, Named::Up,  Named::Down, Named::PgUp,
                                  Named::PgDn, Named::Home,  Named::End, Named::Ins,  Named::Del};
  if (code >= 57417 && code <= 57426) {
    out = NamedKey(KeypadKeys[code - 57417], mods);
    return true;
  }
  return false;
}

// An SGR mouse report "ESC [ < b ; x ; y M" (m: released). Only presses of
// a button or the wheel without Shift, Alt or Ctrl are kept: the program
// does nothing on a release or a drag, and Shift+click is the terminal's
// own selection.
Parsed MouseReport(const Params& p, bool press) {
  Parsed out;
  if (!press || p.count != 3 || p.privateMarker) return out;
  const unsigned b = Param(p, 0, 0), x = Param(p, 1, 0), y = Param(p, 2, 0);
  if (b & (4 | 8 | 16 | 32)) return out;
  if (b != MouseLeft && b != MouseMiddle && b != MouseRight && b != MouseWheelUp && b != MouseWheelDown) return out;
  if (x < 1 || y < 1 || x > 255 || y > 255) return out;
  out.kind = Parsed::Kind::Mouse;
  out.button = static_cast<uint8_t>(b);
  out.column = static_cast<uint8_t>(x);
  out.row = static_cast<uint8_t>(y);
  return out;
}

// Parses a sequence that begins with ESC [ or ESC O. Returns its length, or
// 0 when the bytes end before it does.
size_t ParseSequence(std::span<const uint8_t> b, Parsed& out) {
  const size_t n = b.size();
  const bool ss3 = b[1] == 'O';
  out = Parsed{};
  size_t i = 2;

  // Linux console F1-F5: ESC [ [ A..E.
  if (!ss3 && n > 2 && b[2] == '[') {
    if (n < 4) return 0;
    if (b[3] >= 'A' && b[3] <= 'E')
      out = NamedKey(static_cast<Named>(static_cast<int>(Named::F1) + (b[3] - 'A')), 0);
    return 4;
  }

  while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  const size_t paramEnd = i;
  while (i < n && b[i] >= 0x20 && b[i] <= 0x2F && !(i == paramEnd && b[i] == '$')) ++i;
  if (i >= n) {
    if (n > LongestSequence) return n;  // never ends: dropped as noise
    return 0;
  }
  const uint8_t final = b[i];
  const bool rxvtShiftFinal = final == '$' && i == paramEnd;
  if (!rxvtShiftFinal && (final < 0x40 || final > 0x7E)) {
    // Broken off by a control byte: drop what came before it. An SS3 that
    // is not one was Alt+O.
    if (ss3 && i == 2) {
      out = TextKey('O', ModAlt);
      return 2;
    }
    return i;
  }
  const size_t length = i + 1;
  if (paramEnd != i) return length;  // intermediate bytes: not a key
  if (!ss3 && paramEnd > 2 && b[2] == '<' && (final == 'M' || final == 'm')) {
    out = MouseReport(ParseParams(b.subspan(3, paramEnd - 3)), final == 'M');
    return length;
  }
  const Params params = ParseParams(b.subspan(2, paramEnd - 2));
  if (params.privateMarker) return length;

  if (ss3) {
    Named key;
    // Application keypad: Enter and the keypad's characters.
    if (final == 'M') {
      out = TextKey(13, 0);
    } else if (final >= 'j' && final <= 'y') {
      out = TextKey(static_cast<char32_t>("*+,-./0123456789"[final - 'j']), 0);
    } else if (final == 'X') {
      out = TextKey('=', 0);
    } else if (final >= 'a' && final <= 'd') {
      // rxvt Ctrl+cursor keys.
      constexpr Named Arrows[] = {Named::Up, Named::Down, Named::Right, Named::Left};
      out = NamedKey(Arrows[final - 'a'], ModCtrl);
    } else if (LetterKey(final, key)) {
      // A lone parameter of an SS3 key is its modifier (ESC O 5 P).
      unsigned m = params.count >= 2 ? Param(params, 1, 1) : Param(params, 0, 1);
      out = NamedKey(key, XtermMods(m));
    }
    return length;
  }

  Named key;
  uint8_t implied = 0;
  switch (final) {
    case '~':
    case '^':
    case '$':
    case '@': {
      unsigned number = Param(params, 0, 0);
      uint8_t mods = final == '~'   ? XtermMods(Param(params, 1, 1))
                     : final == '^' ? ModCtrl
                     : final == '$' ? ModLeftShift
                                    : static_cast<uint8_t>(ModCtrl | ModLeftShift);
      if (final == '~' && SubParam(params, 1, 1, EventPress) == EventRelease) break;  // a key let go
      if (final == '~' && (number == 200 || number == 201) && params.count == 1) {
        Parsed p;
        p.kind = number == 200 ? Parsed::Kind::PasteStart : Parsed::Kind::PasteEnd;
        out = p;
      } else if (final == '~' && number == 27 && params.count >= 3) {
        // xterm modifyOtherKeys: ESC [ 27 ; mods ; code ~
        out = TextKey(Param(params, 2, 0), XtermMods(Param(params, 1, 1)));
      } else if (TildeKey(number, key, implied)) {
        out = NamedKey(key, static_cast<uint8_t>(mods | implied));
      }
      break;
    }
    case 'u': {
      // CSI u (fixterms, the keyboard protocol):
      // ESC [ code[:shifted[:base]] ; mods[:event] ; text u
      const unsigned code = Param(params, 0, 0);
      if (params.count < 1 || code == 0) break;
      const unsigned modsParam = SubParam(params, 1, 0, 1);
      const unsigned eventType = SubParam(params, 1, 1, EventPress);
      if (ModifierKeyBit(code) != 0) {
        out.kind = Parsed::Kind::Modifiers;
        out.mods = ModifiersAfter(code, modsParam, eventType);
        break;
      }
      if (eventType == EventRelease) break;  // a key let go
      const uint8_t mods = ProtocolMods(modsParam);
      if (code >= 57344 && code <= 63743) {  // the protocol's functional keys
        PrivateKey(code, mods, out);
        break;
      }
      // The character the key typed: the text the terminal gives with it,
      // else its shifted form when Shift is held, else the key itself.
      char32_t c = code;
      const unsigned text = SubParam(params, 2, 0, 0);
      const unsigned shifted = SubParam(params, 0, 1, 0);
      if (text >= 0x20 && !(mods & (ModCtrl | ModAlt))) c = text;
      else if ((mods & ModShift) && shifted != 0) c = shifted;
      else if ((mods & ModShift) && !(mods & (ModCtrl | ModAlt)) && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
      out = TextKey(c, mods);
      break;
    }
    case 'I':
    case 'O':
      // Focus in and out: on leaving, every held modifier counts as let go.
      if (params.count == 0 && final == 'O') {
        out.kind = Parsed::Kind::Modifiers;
        out.mods = 0;
      }
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd': {
      // rxvt Shift+cursor keys.
      constexpr Named Arrows[] = {Named::Up, Named::Down, Named::Right, Named::Left};
      if (params.count == 0) out = NamedKey(Arrows[final - 'a'], ModLeftShift);
      break;
    }
    default:
      if (LetterKey(final, key)) {
        // ESC [ 1 ; 5 A; a lone number is a count, not a modifier.
        if (SubParam(params, 1, 1, EventPress) == EventRelease) break;  // a key let go
        out = NamedKey(key, XtermMods(Param(params, 1, 1)));
      }
      break;
  }
  return length;
}

DecodeStatus Result(const Parsed& p, size_t length, size_t& consumed, InputEvent& event) {
  consumed = length;
  return Emit(p, event) ? DecodeStatus::Event : DecodeStatus::Skip;
}

// A raw byte as a key: Backspace sends 127 (the program's 8), and the 8
// that Ctrl+Backspace sends is the program's 127.
Parsed RawByte(uint8_t b, uint8_t mods) {
  if (b == 127) return TextKey(127, mods);
  if (b == 8) return TextKey(127, static_cast<uint8_t>(mods | ModCtrl));
  if (b == 0) return TextKey('@', static_cast<uint8_t>(mods | ModCtrl));
  if (b < 0x20 && b != 9 && b != 13 && b != 27 && (mods & ModAlt)) {
    // Alt+Ctrl+letter: the letter with both modifiers.
    if (b >= 1 && b <= 26) return TextKey('a' + b - 1, static_cast<uint8_t>(mods | ModCtrl));
  }
  return TextKey(b, mods);
}

}  // namespace

DecodeStatus DecodeInput(std::span<const uint8_t> pending, int elapsedMs, size_t& consumed,
                         InputEvent& event) {
  consumed = 0;
  const size_t n = pending.size();
  if (n == 0) return DecodeStatus::NeedMore;
  const bool timedOut = elapsedMs >= EscapeTimeoutMs;
  const uint8_t first = pending[0];

  if (first == Esc) {
    if (n == 1) {
      if (!timedOut) return DecodeStatus::NeedMore;
      return Result(TextKey(27, 0), 1, consumed, event);
    }
    const uint8_t second = pending[1];
    Parsed p;
    if (second == '[' || second == 'O') {
      size_t length = ParseSequence(pending, p);
      if (length != 0) return Result(p, length, consumed, event);
      if (!timedOut) return DecodeStatus::NeedMore;
      // Never finished: Esc and one character typed together were Alt+it;
      // a broken longer sequence is dropped.
      if (n == 2) return Result(TextKey(second, ModAlt), 2, consumed, event);
      consumed = n;
      return DecodeStatus::Skip;
    }
    if (second == Esc) {
      // Esc before a whole sequence (rxvt, and xterm's metaSendsEscape) adds
      // Alt to it; otherwise the first Esc is a key on its own.
      if (n >= 3 && (pending[2] == '[' || pending[2] == 'O')) {
        size_t length = ParseSequence(pending.subspan(1), p);
        if (length == 0 && !timedOut) return DecodeStatus::NeedMore;
        if (length != 0 && p.kind != Parsed::Kind::Skip) {
          p.mods |= ModAlt;
          return Result(p, length + 1, consumed, event);
        }
      } else if (n == 2 && !timedOut) {
        return DecodeStatus::NeedMore;
      }
      return Result(TextKey(27, 0), 1, consumed, event);
    }
    if (second >= 0x80) {
      char32_t c;
      int length = DecodeUtf8(pending.subspan(1), c);
      if (length == 0 && !timedOut) return DecodeStatus::NeedMore;
      if (length > 0) return Result(TextKey(c, ModAlt), 1 + length, consumed, event);
      return Result(TextKey(27, 0), 1, consumed, event);
    }
    return Result(RawByte(second, ModAlt), 2, consumed, event);
  }

  if (first >= 0x80) {
    char32_t c;
    int length = DecodeUtf8(pending, c);
    if (length == 0) {
      if (!timedOut) return DecodeStatus::NeedMore;
      consumed = n;  // a character that never finished
      return DecodeStatus::Skip;
    }
    if (length < 0) {
      consumed = 1;
      return DecodeStatus::Skip;
    }
    return Result(TextKey(c, 0), static_cast<size_t>(length), consumed, event);
  }

  Parsed p = RawByte(first, 0);
  // Raw control bytes are what the terminal sends for Ctrl+letter etc.; they
  // name no modifier of their own, so the key carries none.
  InputEvent e;
  consumed = 1;
  if (!Emit(p, e)) return DecodeStatus::Skip;
  e.key.mods = 0;
  event = e;
  return DecodeStatus::Event;
}

DecodeStatus DecodePasting(PasteState& paste, std::span<const uint8_t> pending, int elapsedMs,
                           int64_t nowMs, size_t& consumed, InputEvent& event) {
  consumed = 0;
  if (paste.open && (nowMs - paste.startMs >= PasteLimitMs || paste.bytes >= PasteLimitBytes)) {
    paste = PasteState{};
    event = InputEvent{};
    event.kind = InputEvent::Kind::PasteEnd;
    return DecodeStatus::Event;
  }
  const DecodeStatus status = DecodeInput(pending, elapsedMs, consumed, event);
  if (status == DecodeStatus::NeedMore) return status;
  if (paste.open) paste.bytes += consumed;
  if (status != DecodeStatus::Event) return status;
  switch (event.kind) {
    case InputEvent::Kind::PasteStart:
      if (!paste.open) paste = PasteState{true, nowMs, 0};
      break;
    case InputEvent::Kind::PasteEnd: paste = PasteState{}; break;
    case InputEvent::Kind::Key: event.key.pasted = paste.open; break;
    case InputEvent::Kind::Modifiers: break;
  }
  return status;
}

ModeReply ParseModeReply(std::span<const uint8_t> b, size_t& consumed, ModeAnswers& answers) {
  consumed = 0;
  if (b.size() < 3 || b[0] != Esc || b[1] != '[' || b[2] != '?') return ModeReply::None;
  size_t i = 3;
  while (i < b.size() && i < LongestSequence && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) ++i;
  if (i >= b.size()) return i < LongestSequence ? ModeReply::NeedMore : ModeReply::None;
  const Params params = ParseParams(b.subspan(3, i - 3));
  if (b[i] == 'u') {
    answers.keyboardProtocol = true;
    consumed = i + 1;
    return ModeReply::Taken;
  }
  if (b[i] == '$') {
    if (i + 1 >= b.size()) return ModeReply::NeedMore;
    if (b[i + 1] != 'y' || params.count != 2) return ModeReply::None;
    const unsigned value = Param(params, 1, 0);
    if (Param(params, 0, 0) == 1006 && value >= 1 && value <= 3) answers.sgrMouse = true;
    if (Param(params, 0, 0) == 69 && value >= 1 && value <= 3) answers.leftRightMargins = true;
    consumed = i + 2;
    return ModeReply::Taken;
  }
  return ModeReply::None;
}

uint8_t LinuxShiftToMods(uint8_t shiftState) {
  uint8_t mods = 0;
  if (shiftState & 0x01) mods |= ModLeftShift;
  if (shiftState & 0x04) mods |= ModCtrl;
  if (shiftState & 0x08) mods |= ModAlt;
  return mods;
}

#include "platform/cp437.h"

#include <locale.h>
#include <wchar.h>

#include <array>

namespace {

constexpr std::array<char32_t, 256> Glyphs = {
    // 0x00-0x1F: blank, then the PC's graphic forms of the control codes
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7F: ASCII, with the house at 0x7F
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80-0xFF
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Characters that keyboards and input methods produce for a code's glyph
// under another Unicode name.
struct Alias {
  char32_t codepoint;
  uint8_t ch;
};
constexpr Alias Aliases[] = {
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2211, 0xE4},  // n-ary sum for sigma
    {0x03D5, 0xED},  // phi symbol
    {0x2205, 0xED},  // empty set, drawn as phi
    {0x2208, 0xEE},  // element of, drawn as epsilon
};

struct Utf8Glyph {
  std::array<char, 4> bytes{};
  uint8_t length = 0;
};

constexpr Utf8Glyph Encode(char32_t c) {
  Utf8Glyph g;
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.length = 1;
  } else if (c < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 2;
  } else if (c < 0x10000) {
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 3;
  } else {
    g.bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 4;
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> EncodedGlyphs = [] {
  std::array<Utf8Glyph, 256> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = Encode(Glyphs[i]);
  return table;
}();

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) { return Glyphs[ch]; }

std::string_view Cp437Utf8(uint8_t ch) {
  const Utf8Glyph& g = EncodedGlyphs[ch];
  return std::string_view(g.bytes.data(), g.length);
}

void AppendUtf8(std::string& out, char32_t codepoint) {
  if (codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) codepoint = 0xFFFD;
  Utf8Glyph g = Encode(codepoint);
  out.append(g.bytes.data(), g.length);
}

int DecodeUtf8(std::span<const uint8_t> bytes, char32_t& codepoint) {
  if (bytes.empty()) return 0;
  uint8_t lead = bytes[0];
  int length;
  char32_t value;
  if (lead < 0x80) {
    codepoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return -1;  // continuation byte, overlong lead or beyond U+10FFFF
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= bytes.size()) return 0;
    uint8_t b = bytes[i];
    if ((b & 0xC0) != 0x80) return -1;
    value = (value << 6) | (b & 0x3F);
  }
  constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < Smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return -1;
  codepoint = value;
  return length;
}

bool UnicodeToCp437(char32_t codepoint, uint8_t& ch) {
  if (codepoint >= 0x20 && codepoint <= 0x7E) {
    ch = static_cast<uint8_t>(codepoint);
    return true;
  }
  if (codepoint < 0x80) return false;
  for (int code = 0x80; code <= 0xFF; ++code) {
    if (Glyphs[code] == codepoint) {
      ch = static_cast<uint8_t>(code);
      return true;
    }
  }
  for (const Alias& a : Aliases) {
    if (a.codepoint == codepoint) {
      ch = a.ch;
      return true;
    }
  }
  return false;
}

bool IsSingleWidthShown(char32_t c) {
  // Right-to-left scripts (Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan
  // and their presentation forms) are left out: a terminal reorders them,
  // and the columns of a panel would no longer line up.
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return false;
  // The width is the C library's (wcwidth) in a UTF-8 locale of its own,
  // whatever the user's locale: a character's width is Unicode's, not the
  // locale's. Combining marks (0), wide (2) and unprintable (-1) characters
  // take no single cell.
  static const locale_t Utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (Utf8 == static_cast<locale_t>(nullptr)) return false;
  const locale_t previous = ::uselocale(Utf8);
  const int width = ::wcwidth(static_cast<wchar_t>(c));
  ::uselocale(previous);
  return width == 1;
}

ShownText DecodeHostText(std::string_view utf8) {
  ShownText shown;
  shown.ch.reserve(utf8.size());
  std::u16string uni;
  bool anyUni = false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = 0;
    int length = DecodeUtf8(std::span<const uint8_t>(bytes + i, utf8.size() - i), c);
    uint8_t code = PlaceholderGlyph;
    char16_t other = 0;
    if (length <= 0) {
      length = 1;  // a byte that is no UTF-8: one placeholder for it
    } else if (c >= 0x20 && c != 0x7F && UnicodeToCp437(c, code)) {
      // shown as its code page 437 glyph
    } else if (c <= 0xFFFF && IsSingleWidthShown(c)) {
      code = '?';
      other = static_cast<char16_t>(c);
      anyUni = true;
    } else {
      code = PlaceholderGlyph;
    }
    shown.ch.push_back(static_cast<char>(code));
    uni.push_back(other);
    i += static_cast<size_t>(length);
  }
  if (anyUni) shown.uni = std::move(uni);
  return shown;
}

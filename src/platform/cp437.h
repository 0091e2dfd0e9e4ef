// Code page 437 and UTF-8: the glyph a PC shows for each of the 256 codes,
// the UTF-8 codec the terminal speaks, and the way back from a typed
// character to its code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The Unicode character for a code as the PC draws it: the control codes
// 0x01-0x1F and 0x7F as their graphic forms, 0x00 as a blank.
char32_t Cp437ToUnicode(uint8_t ch);

// The UTF-8 bytes of that glyph (precomputed; the renderer's hot path).
std::string_view Cp437Utf8(uint8_t ch);

// Appends the UTF-8 encoding of a code point (invalid ones as U+FFFD).
void AppendUtf8(std::string& out, char32_t codepoint);

// Decodes one UTF-8 character from the start of the bytes: its length, 0
// when the bytes are a valid but unfinished beginning, -1 when the first
// byte cannot start a character here (overlong, surrogate, stray byte).
int DecodeUtf8(std::span<const uint8_t> bytes, char32_t& codepoint);

// The code a typed character stands for: ASCII 0x20-0x7E as itself, and
// the characters of codes 0x80-0xFF (plus a few look-alikes that keyboards
// produce for them). The graphic forms of the control codes are not mapped
// back: typing ☺ must not become Ctrl+A.
bool UnicodeToCp437(char32_t codepoint, uint8_t& ch);

// A host text (a name or path, UTF-8 bytes) as the screen shows it, one
// column a character: ch holds the code page 437 code of each column; where
// uni is not 0 the column shows that single-width character instead (one
// code page 437 lacks: Cyrillic, Greek, ...) and ch holds "?". uni is empty
// when no column needs it, else as long as ch. Wide or unprintable
// characters and bytes that are no UTF-8 show as the placeholder.
struct ShownText {
  std::string ch;
  std::u16string uni;
};
constexpr uint8_t PlaceholderGlyph = 0xB0;  // the light shade
ShownText DecodeHostText(std::string_view utf8);
// Whether a character other than code page 437's is shown in one cell.
bool IsSingleWidthShown(char32_t codepoint);

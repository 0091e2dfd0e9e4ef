/*
 * Checks the conversions between code page 437 bytes, Unicode characters and UTF-8. A table
 * written by hand pins down chosen glyphs, and loops over the code range then check that the
 * functions agree with each other. DecodeUtf8 reports a character's length in bytes, 0 when the
 * input stops too early and -1 when it can never become valid, so a caller can tell waiting from
 * rejecting.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Only a view: the characters must outlive the returned span.
std::span<const uint8_t> Cp437Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Cp437, GlyphsThePcShows) {
  const struct {
    uint8_t ch;
    char32_t glyph;
    const char* utf8;
  } cases[] = {
      {0x00, U' ', " "},         {0x01, U'☺', "\xe2\x98\xba"}, {0x07, U'•', "\xe2\x80\xa2"},
      {0x10, U'►', "\xe2\x96\xba"}, {0x11, U'◄', "\xe2\x97\x84"}, {0x18, U'↑', "\xe2\x86\x91"},
      {0x1F, U'▼', "\xe2\x96\xbc"}, {'A', U'A', "A"},            {0x7F, U'⌂', "\xe2\x8c\x82"},
      {0x82, U'é', "\xc3\xa9"},     {0xB0, U'░', "\xe2\x96\x91"}, {0xB3, U'│', "\xe2\x94\x82"},
      {0xC9, U'╔', "\xe2\x95\x94"}, {0xDA, U'┌', "\xe2\x94\x8c"}, {0xDF, U'▀', "\xe2\x96\x80"},
      {0xE1, U'ß', "\xc3\x9f"},     {0xF9, U'∙', "\xe2\x88\x99"}, {0xFA, U'·', "\xc2\xb7"},
      {0xFE, U'■', "\xe2\x96\xa0"}, {0xFF, U'\u00A0', "\xc2\xa0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(Cp437ToUnicode(c.ch), c.glyph);
    EXPECT_EQ(Cp437Utf8(c.ch), c.utf8);
  }
}

// A slip in the table shows up as two codes with one glyph.
TEST(Cp437, EveryCodeHasItsOwnGlyph) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 is shown as a space, the glyph that 0x20 already has.
  for (int code = 1; code < 256; ++code) {
    EXPECT_TRUE(seen.insert(Cp437ToUnicode(static_cast<uint8_t>(code))).second) << code;
  }
}

TEST(Cp437, EncodedGlyphsDecodeBack) {
  for (int code = 0; code < 256; ++code) {
    std::string_view bytes = Cp437Utf8(static_cast<uint8_t>(code));
    char32_t c = 0;
    ASSERT_EQ(DecodeUtf8(Cp437Bytes(bytes), c), static_cast<int>(bytes.size())) << code;
    EXPECT_EQ(c, Cp437ToUnicode(static_cast<uint8_t>(code))) << code;
  }
}

TEST(Cp437, TypedCharactersMapBackToTheirCodes) {
  for (int code = 0x20; code < 256; ++code) {
    // Code 0x7F has a picture but is not accepted as typed input, as the check on the house sign
    // below confirms.
    if (code == 0x7F) continue;
    uint8_t ch = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(code)), ch)) << code;
    EXPECT_EQ(ch, code);
  }
  uint8_t ch = 0;
  // Greek beta and the German sharp s share code 0xE1, so both map to it, though the code itself
  // turns into the sharp s.
  EXPECT_TRUE(UnicodeToCp437(U'β', ch));
  EXPECT_EQ(ch, 0xE1);
  EXPECT_TRUE(UnicodeToCp437(U'μ', ch));
  EXPECT_EQ(ch, 0xE6);
  // Control codes are keys, never typed through their pictures.
  for (int code = 1; code < 0x20; ++code)
    EXPECT_FALSE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(code)), ch)) << code;
  EXPECT_FALSE(UnicodeToCp437(U'⌂', ch));
  EXPECT_FALSE(UnicodeToCp437(U'€', ch));
  EXPECT_FALSE(UnicodeToCp437(U'\t', ch));
}

TEST(Utf8, DecodeAcceptsOnlyWellFormedCharacters) {
  const struct {
    const char* name;
    std::string bytes;
    int length;
    char32_t codepoint;
  } cases[] = {
      {"ascii", "a", 1, U'a'},
      {"two bytes", "\xc3\xa9z", 2, U'é'},
      {"three bytes", "\xe2\x94\x8c", 3, U'┌'},
      {"four bytes", "\xf0\x9f\x98\x80", 4, 0x1F600},
      {"unfinished", "\xe2\x94", 0, 0},
      {"unfinished four", "\xf0\x9f", 0, 0},
      {"stray continuation", "\x94", -1, 0},
      {"overlong", "\xc0\x80", -1, 0},
      {"overlong three", "\xe0\x80\x80", -1, 0},
      {"surrogate", "\xed\xa0\x80", -1, 0},
      {"beyond unicode", "\xf4\x90\x80\x80", -1, 0},
      {"broken by ascii", "\xe2" "A", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char32_t cp = 0;
    // Only the first character is measured: the "z" after the two-byte case does not count.
    ASSERT_EQ(DecodeUtf8(Cp437Bytes(c.bytes), cp), c.length);
    if (c.length > 0) {
      EXPECT_EQ(cp, c.codepoint);
    }
  }
}

TEST(Utf8, EncodeReplacesWhatIsNoCharacter) {
  std::string out;
  AppendUtf8(out, 0x1F600);
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  // A surrogate and a value above 0x10FFFF each become U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(out, "\xf0\x9f\x98\x80\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace

/*
 * Exercises line counting, walking in both directions, row rendering and key movement on small
 * literal texts, with no console involved. LineOffsets walks forward through CountTextLines and
 * SkipTextLine; the first test pins its result to literals, and later tests use it as the
 * reference for PreviousTextLine and MoveTextPosition. A TextPosition carries the top line's byte
 * offset, its number counted from 1 and the horizontal shift, and the first two have to move
 * together.
 */
#include "viewer/zxword_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ZxwordCoreText = std::vector<uint8_t>;

ZxwordCoreText Of(const std::string& s) { return ZxwordCoreText(s.begin(), s.end()); }

// The offsets of every line from the top, by walking on.
std::vector<uint32_t> LineOffsets(const ZxwordCoreText& text) {
  std::vector<uint32_t> offsets;
  // The count alone bounds the walk. An empty text gives no offsets, so a caller that uses back()
  // on the result must pass a text with at least one line.
  const uint32_t lines = CountTextLines(text);
  uint32_t at = 0;
  for (uint32_t i = 0; i < lines; ++i) {
    offsets.push_back(at);
    at = SkipTextLine(text, at);
  }
  return offsets;
}

std::string RowText(const TextRow& row) { return std::string(row.chars.begin(), row.chars.end()); }

std::string Pad80(std::string s) {
  s.resize(80, ' ');
  return s;
}

// n numbered lines "L1" ... joined by the line end.
ZxwordCoreText ZxwordCoreLines(int n, const std::string& end, bool finalEnd) {
  // With finalEnd the last line gets an end too, which adds no line, so the text counts n lines
  // either way: for n = 2 and a bare CR it is "L1\rL2" or "L1\rL2\r".
  std::string s;
  for (int i = 1; i <= n; ++i) {
    s += "L" + std::to_string(i);
    if (i < n || finalEnd) s += end;
  }
  return Of(s);
}

}  // namespace

TEST(TextLines, CountAndOffsets) {
  struct Case {
    const char* what;
    std::string text;
    // One start offset per line, so the size is also the expected count. In "ab\r\ncd\r\nef" the
    // first two lines take 4 bytes each with their ends, hence 0, 4, 8.
    std::vector<uint32_t> offsets;
  } cases[] = {
      {"empty file", "", {}},
      {"one line without an end", "abc", {0}},
      {"a final CR adds no line", "abc\r", {0}},
      {"a final CR LF adds no line", "abc\r\n", {0}},
      {"CR LF ends", "ab\r\ncd\r\nef", {0, 4, 8}},
      {"bare CR ends", "ab\rcd\ref", {0, 3, 6}},
      {"a LF not after a CR is a character", "ab\ncd", {0}},
      {"the LF after a CR LF is a character of the next line", "a\r\n\nb", {0, 3}},
      {"empty lines", "\r\r\rx", {0, 1, 2, 3}},
      {"a lone CR", "\r", {0}},
      {"two CRs", "\r\r", {0, 1}},
  };
  for (const Case& c : cases) {
    const ZxwordCoreText t = Of(c.text);
    EXPECT_EQ(CountTextLines(t), c.offsets.size()) << c.what;
    EXPECT_EQ(LineOffsets(t), c.offsets) << c.what;
  }
}

TEST(TextLines, BackFromEachLineLandsOnTheLineBefore) {
  for (const std::string& s : {std::string("ab\r\ncd\r\n\r\nef\r\n"), std::string("ab\rcd\r\rx\r"),
                               std::string("\r\n\r\nq"), std::string("a\r\n\nb\n\rc"), std::string("\rz")}) {
    const ZxwordCoreText t = Of(s);
    const std::vector<uint32_t> offsets = LineOffsets(t);
    for (size_t i = 1; i < offsets.size(); ++i)
      EXPECT_EQ(PreviousTextLine(t, offsets[i]), offsets[i - 1]) << i << " in " << ::testing::PrintToString(s);
    EXPECT_EQ(PreviousTextLine(t, 0), 0u);
    // From the end of the text: the start of the last line.
    EXPECT_EQ(PreviousTextLine(t, static_cast<uint32_t>(t.size())), offsets.back()) << ::testing::PrintToString(s);
    // On from the last line stays there.
    EXPECT_EQ(NextTextLine(t, offsets.back()), offsets.back());
  }
}

TEST(TextRows, TriangleMarksAtBothEdges) {
  const std::string eighty(80, 'x');
  struct Case {
    const char* what;
    std::string line;
    // Counted in columns after TAB expansion, not in bytes: in "abcde\tf" the TAB covers columns 5
    // to 7, so a shift of 6 leaves two of its spaces before the f.
    uint32_t shift;
    std::string shown;
    // The left mark needs text that remains after the shift: "abc" at shift 3 has none, "abcd"
    // has. The right mark comes on once the 80th column is filled, so exactly 80 characters set it
    // although none is cut off.
    bool left, right;
  } cases[] = {
      {"79 characters fit", std::string(79, 'x'), 0, Pad80(std::string(79, 'x')), false, false},
      {"80 characters reach the edge", eighty, 0, eighty, false, true},
      {"shift 1 of a short line", "abc", 1, Pad80("bc"), true, false},
      {"a line shorter than the shift is empty", "abc", 3, Pad80(""), false, false},
      {"a line as long as the shift plus one", "abcd", 3, Pad80("d"), true, false},
      {"TAB at column 5 gives three spaces", "abcde\tf", 0, Pad80("abcde   f"), false, false},
      {"a shift inside the TAB's spaces", "abcde\tf", 6, Pad80("  f"), true, false},
      {"a TAB at a stop moves a whole 8", "\tx", 0, Pad80("        x"), false, false},
      {"control codes are characters", std::string("\x01\x10\n\x7f", 4), 0, Pad80(std::string("\x01\x10\n\x7f", 4)),
       false, false},
      {"the line stops at its CR", "ab\rcd", 0, Pad80("ab"), false, false},
  };
  for (const Case& c : cases) {
    const ZxwordCoreText t = Of(c.line);
    const TextRow row = RenderTextRow(t, 0, c.shift);
    EXPECT_EQ(RowText(row), c.shown) << c.what;
    EXPECT_EQ(row.leftMark, c.left) << c.what;
    EXPECT_EQ(row.rightMark, c.right) << c.what;
  }
}

TEST(TextRows, ATabAcrossTheRightEdgeFillsIt) {
  // The TAB starts at column 78 and the next stop is 80, so its two spaces fill the row and the z
  // falls outside.
  const ZxwordCoreText t = Of(std::string(78, 'y') + "\tz");
  const TextRow row = RenderTextRow(t, 0, 0);
  EXPECT_EQ(RowText(row), std::string(78, 'y') + "  ");
  EXPECT_TRUE(row.rightMark);
}

TEST(TextRows, ExpandedLinesForTheBatchTool) {
  const ZxwordCoreText t = Of("a\tb\tc\r\n\t\r");
  EXPECT_EQ(ExpandTextLine(t, 0), "a       b       c");
  // Offset 7 is the second line, after five characters and CR LF. Unlike a rendered row, the
  // result is not padded to 80.
  EXPECT_EQ(ExpandTextLine(t, 7), "        ");
}

namespace {

// Applies the keys in order to its own copy of p and returns it, so calls can be chained. Keys
// that change nothing are accepted.
TextPosition After(const ZxwordCoreText& t, std::initializer_list<TextKey> keys, TextPosition p = {}) {
  const uint32_t n = CountTextLines(t);
  for (TextKey k : keys) MoveTextPosition(t, n, k, p);
  return p;
}

}  // namespace

TEST(TextKeys, ATextOf23LinesDoesNotScroll) {
  // A page has 23 rows, so 23 lines just fit; a text with no lines at all must behave the same.
  for (const ZxwordCoreText& t : {ZxwordCoreLines(23, "\r\n", true), ZxwordCoreLines(23, "\r", false), ZxwordCoreText{}}) {
    const uint32_t n = CountTextLines(t);
    for (TextKey k : {TextKey::Down, TextKey::PgDn, TextKey::End, TextKey::Up, TextKey::PgUp, TextKey::Home}) {
      TextPosition p;
      EXPECT_FALSE(MoveTextPosition(t, n, k, p)) << int(k);
      EXPECT_EQ(p.top, 0u);
      EXPECT_EQ(p.topLine, 1u);
    }
  }
}

TEST(TextKeys, CrLfAndBareCrTextsScrollAlike) {
  for (const std::string& end : {std::string("\r\n"), std::string("\r")}) {
    const ZxwordCoreText t = ZxwordCoreLines(100, end, true);
    const std::vector<uint32_t> offsets = LineOffsets(t);
    ASSERT_EQ(offsets.size(), 100u);
    struct Case {
      std::vector<TextKey> keys;
      // Paging moves 23 lines, and the last allowed top line is 100 - 22 = 78, which keeps the
      // page full. Three PgDn give 1 + 69 = 70 and the fourth adds only 8. Back from 78 the tops
      // are 55, 32, 9 and then 1.
      uint32_t topLine;
    } cases[] = {
        {{TextKey::Down}, 2},
        {{TextKey::Down, TextKey::Up}, 1},
        {{TextKey::PgDn}, 24},
        {{TextKey::PgDn, TextKey::PgDn, TextKey::PgDn}, 70},
        {{TextKey::PgDn, TextKey::PgDn, TextKey::PgDn, TextKey::PgDn}, 78},  // k = 100 - 22 - 70
        {{TextKey::PgDn, TextKey::PgDn, TextKey::PgDn, TextKey::PgDn, TextKey::PgDn}, 78},
        {{TextKey::End}, 78},
        {{TextKey::End, TextKey::Down}, 78},
        {{TextKey::End, TextKey::PgUp}, 55},
        {{TextKey::End, TextKey::PgUp, TextKey::PgUp, TextKey::PgUp}, 9},
        {{TextKey::End, TextKey::PgUp, TextKey::PgUp, TextKey::PgUp, TextKey::PgUp}, 1},  // 9 is not above 23
        {{TextKey::End, TextKey::Home}, 1},
        {{TextKey::End, TextKey::Up, TextKey::Up}, 76},
    };
    for (const Case& c : cases) {
      TextPosition p;
      for (TextKey k : c.keys) MoveTextPosition(t, 100, k, p);
      EXPECT_EQ(p.topLine, c.topLine) << c.keys.size();
      EXPECT_EQ(p.top, offsets[p.topLine - 1]) << c.keys.size();
    }
  }
}

TEST(TextKeys, HorizontalShiftStopsAt65000AndZero) {
  const ZxwordCoreText t = Of("abc");
  struct Case {
    uint32_t from;
    TextKey key;
    // Ctrl steps are 64 columns, clamped at both ends: 64935 + 64 = 64999 stays below the limit,
    // 64936 + 64 just reaches it. Home and End clear the shift too, which counts as a change even
    // though this single line cannot scroll.
    bool changes;
    uint32_t to;
  } cases[] = {
      {0, TextKey::Right, true, 1},           {65000, TextKey::Right, false, 65000},
      {64990, TextKey::CtrlRight, true, 65000}, {64936, TextKey::CtrlRight, true, 65000},
      {64935, TextKey::CtrlRight, true, 64999}, {65000, TextKey::CtrlRight, false, 65000},
      {0, TextKey::Left, false, 0},           {1, TextKey::Left, true, 0},
      {64, TextKey::CtrlLeft, true, 0},       {65, TextKey::CtrlLeft, true, 1},
      {0, TextKey::CtrlLeft, false, 0},       {5, TextKey::Home, true, 0},
      {5, TextKey::End, true, 0},             {0, TextKey::Home, false, 0},
  };
  for (const Case& c : cases) {
    TextPosition p;
    p.shift = c.from;
    EXPECT_EQ(MoveTextPosition(t, 1, c.key, p), c.changes) << c.from << " key " << int(c.key);
    EXPECT_EQ(p.shift, c.to) << c.from << " key " << int(c.key);
  }
}

TEST(TextKeys, EndAndHomeOnALongText) {
  const ZxwordCoreText t = ZxwordCoreLines(24, "\r", false);
  TextPosition p = After(t, {TextKey::End});
  EXPECT_EQ(p.topLine, 2u);
  EXPECT_EQ(p.top, LineOffsets(t)[1]);
  p = After(t, {TextKey::Home}, p);
  EXPECT_EQ(p.topLine, 1u);
  EXPECT_EQ(p.top, 0u);
}

/*
 * Walks, measures and renders text held as raw bytes, without an index of its lines. Offsets are
 * found by scanning for CRs, forwards in SkipTextLine and backwards in PreviousTextLine, and both
 * rely on PastLineEnd to treat CR LF as one line end. MoveTextPosition builds paging on these
 * steps and keeps the byte offset and the line number of the top line in step. Its lineCount must
 * come from CountTextLines over the same text, since the limits for scrolling are computed from
 * it.
 */
#include "viewer/zxword_core.h"

namespace {

constexpr uint8_t Cr = 13;
constexpr uint8_t Lf = 10;
constexpr uint8_t Tab = 9;
constexpr uint32_t TabWidth = 8;
constexpr uint32_t ScreenColumns = 80;
constexpr uint32_t ShiftStep = 64;

uint32_t Size(std::span<const uint8_t> text) { return static_cast<uint32_t>(text.size()); }

// Past a CR at `at` and a LF right after it.
uint32_t PastLineEnd(std::span<const uint8_t> text, uint32_t at) {
  // Steps over the CR without checking it, so the caller must already have found one at this
  // offset.
  ++at;
  if (at < Size(text) && text[at] == Lf) ++at;
  return at;
}

}  // namespace

uint16_t ZxWordFileLength(const CatalogueEntry& entry) {
  // With 2 sectors the limit is 512 bytes, so a Length of 600 gives 512.
  const uint32_t own = 256u * entry.sectorCount;
  return static_cast<uint16_t>(entry.length < own ? entry.length : own);
}

uint32_t CountTextLines(std::span<const uint8_t> text) {
  const uint32_t n = Size(text);
  if (n == 0) return 0;
  uint32_t lines = 1;
  for (uint32_t i = 0; i < n;) {
    if (text[i] != Cr) {
      ++i;
      continue;
    }
    i = PastLineEnd(text, i);
    // A line end that closes the text opens no further line: "A", CR, "B", CR counts as 2.
    if (i < n) ++lines;
  }
  return lines;
}

uint32_t SkipTextLine(std::span<const uint8_t> text, uint32_t offset) {
  const uint32_t n = Size(text);
  uint32_t i = offset;
  while (i < n && text[i] != Cr) ++i;
  return i < n ? PastLineEnd(text, i) : n;
}

uint32_t NextTextLine(std::span<const uint8_t> text, uint32_t top) {
  const uint32_t next = SkipTextLine(text, top);
  return next < Size(text) ? next : top;
}

uint32_t PreviousTextLine(std::span<const uint8_t> text, uint32_t top) {
  const uint32_t n = Size(text);
  if (top == 0 || n == 0) return 0;
  if (top > n) top = n;
  // Expects top at the start of a line or at the end of the text. In "AB" CR LF "CD" CR LF "EF"
  // with top 8, i moves to the CR at 6, the scan back from 5 stops at the CR at 2, and the result
  // is 4.
  uint32_t i = top - 1;
  // Over the end of the line before: its CR, or its CR LF pair.
  if (text[i] == Lf && top != 1 && text[top - 2] == Cr) i = top - 2;
  if (i == 0) return 0;
  --i;
  while (i > 0 && text[i] != Cr) --i;
  return text[i] == Cr ? PastLineEnd(text, i) : i;
}

TextRow RenderTextRow(std::span<const uint8_t> text, uint32_t lineOffset, uint32_t shift) {
  TextRow row;
  row.chars.fill(' ');
  const uint32_t n = Size(text);
  // t is the column within the expanded line, from 0; s is the next screen column to fill, from 1.
  // Until t reaches shift, characters advance t alone, so a line that ends before the shift gets
  // no left mark.
  uint64_t t = 0;  // TABs can take a long line's columns past 65535
  uint32_t s = 1;
  auto put = [&](uint8_t ch) {
    if (t >= shift) {
      row.chars[s - 1] = ch;
      if (s == 1 && shift > 0) row.leftMark = true;
      ++s;
    }
    ++t;
  };
  for (uint32_t p = lineOffset; p < n && text[p] != Cr && s <= ScreenColumns; ++p) {
    if (text[p] == Tab) {
      // The count is fixed before put advances t. A TAB at column 5 gives 3 spaces; with a shift
      // of 6 the first is hidden and two are drawn.
      for (uint64_t k = TabWidth - t % TabWidth; k > 0 && s <= ScreenColumns; --k) put(' ');
    } else {
      put(text[p]);
    }
  }
  row.rightMark = s > ScreenColumns;
  return row;
}

std::string ExpandTextLine(std::span<const uint8_t> text, uint32_t offset) {
  std::string line;
  const uint32_t n = Size(text);
  for (uint32_t p = offset; p < n && text[p] != Cr; ++p) {
    if (text[p] == Tab) {
      // One byte is stored per column, so the size so far is the current column: a TAB after "AB"
      // adds 6 spaces.
      line.append(TabWidth - line.size() % TabWidth, ' ');
    } else {
      line += static_cast<char>(text[p]);
    }
  }
  return line;
}

bool MoveTextPosition(std::span<const uint8_t> text, uint32_t lineCount, TextKey key,
                      TextPosition& position) {
  const uint32_t page = TextPageRows;
  auto on = [&](uint32_t lines) {
    for (; lines > 0; --lines) position.top = NextTextLine(text, position.top);
  };
  auto back = [&](uint32_t lines) {
    for (; lines > 0; --lines) position.top = PreviousTextLine(text, position.top);
  };
  // True while a line lies below the bottom row. With 30 lines the last possible topLine is 8, as
  // 8 + 22 reaches 30.
  const bool canGoOn = position.topLine + (page - 1) < lineCount;
  switch (key) {
    case TextKey::Up:
      if (position.topLine <= 1) return false;
      back(1);
      --position.topLine;
      return true;
    case TextKey::Down:
      if (!canGoOn) return false;
      on(1);
      ++position.topLine;
      return true;
    case TextKey::PgUp:
      if (position.topLine <= 1) return false;
      if (position.topLine > page) {
        back(page);
        position.topLine -= page;
      } else {
        position.top = 0;
        position.topLine = 1;
      }
      return true;
    case TextKey::PgDn: {
      if (!canGoOn) return false;
      // A full page is taken only if lines still remain below it. With 30 lines and topLine 1, k
      // is 30 - 22 - 1 = 7. The canGoOn check above keeps this subtraction from going below 1.
      uint32_t k = position.topLine + (2 * page - 1) < lineCount ? page
                                                                  : lineCount - (page - 1) - position.topLine;
      on(k);
      position.topLine += k;
      return true;
    }
    case TextKey::Home: {
      bool changed = false;
      if (position.shift != 0) {
        position.shift = 0;
        changed = true;
      }
      if (position.topLine > 1) {
        position.top = 0;
        position.topLine = 1;
        changed = true;
      }
      return changed;
    }
    case TextKey::End: {
      bool changed = false;
      if (position.shift != 0) {
        position.shift = 0;
        changed = true;
      }
      if (lineCount > page && canGoOn) {
        // The first step back from the end of the text lands on the last line, so 23 steps land on
        // line lineCount - 22, matching topLine below.
        position.top = Size(text);
        back(page);
        position.topLine = lineCount - (page - 1);
        changed = true;
      }
      return changed;
    }
    case TextKey::Right:
      if (position.shift >= MaxHorizontalShift) return false;
      ++position.shift;
      return true;
    case TextKey::Left:
      if (position.shift == 0) return false;
      --position.shift;
      return true;
    case TextKey::CtrlRight:
      if (position.shift >= MaxHorizontalShift) return false;
      // Compared before adding, so the shift stops exactly at the maximum: 64950 goes to 65000.
      position.shift = position.shift >= MaxHorizontalShift - ShiftStep ? MaxHorizontalShift
                                                                         : position.shift + ShiftStep;
      return true;
    case TextKey::CtrlLeft:
      if (position.shift == 0) return false;
      // Testing first keeps the unsigned value from wrapping: 100 goes to 36, then to 0.
      position.shift = position.shift <= ShiftStep ? 0 : position.shift - ShiftStep;
      return true;
  }
  return false;
}

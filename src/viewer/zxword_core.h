// ZXWord text, or any file taken as text: lines end at a CR (13), a LF (10)
// right after a CR belongs to the line end, a TAB (9) moves to the next
// column that is a multiple of 8, every other byte is one character (its
// code page 437 glyph). The line walking, the rows of the page and the
// view's key table; no screen here.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "formats/trd.h"

constexpr int TextPageRows = 23;

// The bytes the view shows: the entry's Length, but never more than the
// file's own sectors hold (a BASIC file may claim more).
uint16_t ZxWordFileLength(const CatalogueEntry& entry);
constexpr uint32_t MaxHorizontalShift = 65000;

// 0 for no bytes, else 1 plus the line ends that have a byte after them.
uint32_t CountTextLines(std::span<const uint8_t> text);
// The offset of the line after the one at `offset`: past its CR and a LF
// right after it; the text's size when there is none.
uint32_t SkipTextLine(std::span<const uint8_t> text, uint32_t offset);
// One line on from `top`: the next line's offset when it lies inside the
// text, else `top` itself.
uint32_t NextTextLine(std::span<const uint8_t> text, uint32_t top);
// One line back from `top` (0 stays 0).
uint32_t PreviousTextLine(std::span<const uint8_t> text, uint32_t top);

// One row of the page: the 80 characters of columns 1 to 80, and whether
// column 1 holds the left-pointing triangle (text hidden at the left) and
// column 80 the right-pointing one (text goes on), both in yellow.
struct TextRow {
  std::array<uint8_t, 80> chars{};
  bool leftMark = false;
  bool rightMark = false;
};
TextRow RenderTextRow(std::span<const uint8_t> text, uint32_t lineOffset, uint32_t shift);

// The whole line at `offset` with its TABs expanded, as code page 437
// bytes (no shift, no cut at 80 columns).
std::string ExpandTextLine(std::span<const uint8_t> text, uint32_t offset);

// What the view shows: the first line on the page, its number from 1, and
// the columns hidden at the left.
struct TextPosition {
  uint32_t top = 0;
  uint32_t topLine = 1;
  uint32_t shift = 0;
};
enum class TextKey { Up, Down, PgUp, PgDn, Home, End, Right, Left, CtrlRight, CtrlLeft };
// Applies a key of the view; false when nothing changed (no redraw).
bool MoveTextPosition(std::span<const uint8_t> text, uint32_t lineCount, TextKey key,
                      TextPosition& position);

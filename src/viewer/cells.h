// Direct writing of screen cells for the views' pages: text that never wraps
// or scrolls (the last column of the last row included), clipped at the
// right edge.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/screencells.h"

// Colour bytes of the views.
namespace ViewColour {
constexpr uint8_t Page = 0x1B;        // light cyan on blue
constexpr uint8_t Bar = 0x30;         // black on cyan: title and key lines
constexpr uint8_t BarKey = 0x3E;      // yellow on cyan
constexpr uint8_t SaveMark = 0xB4;    // red, blinking, on cyan
}  // namespace ViewColour

inline void PutCells(int column, int row, std::string_view text, uint8_t colour) {
  for (char c : text) {
    if (column > ScreenColumns) return;
    if (column >= 1) ScreenCell(column, row) = Cell{static_cast<uint8_t>(c), colour};
    ++column;
  }
}

inline void FillCells(int column, int row, int count, uint8_t ch, uint8_t colour) {
  for (int i = 0; i < count && column <= ScreenColumns; ++i, ++column)
    if (column >= 1) ScreenCell(column, row) = Cell{ch, colour};
}

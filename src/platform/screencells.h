// The in-memory text screen: 80 x 25 cells of a code page 437 character and a
// colour byte. This array is the truth; a console backend only presents it.
#pragma once
#include <array>
#include <cstdint>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t colour = 0x07;
  // A single-width character that code page 437 lacks (a Cyrillic or Greek
  // letter of a host name), shown in place of ch; 0 for none. Writing a
  // character to the cell clears it.
  char16_t uni = 0;
  bool operator==(const Cell&) const = default;
};

using ScreenCells = std::array<Cell, ScreenColumns * ScreenRows>;

// Console model: the cells, the current output window (1-based screen
// coordinates, inclusive), the cursor (relative to the window), the current
// colour and the cursor's visibility.
struct ConsoleState {
  ScreenCells cells{};
  int winLeft = 1, winTop = 1, winRight = ScreenColumns, winBottom = ScreenRows;
  int curX = 1, curY = 1;
  uint8_t colour = 0x07;
  bool cursorVisible = true;
  bool textMode = true;  // false while the graphics screen is shown
};

extern ConsoleState Console;

inline Cell& ScreenCell(int column, int row) {
  return Console.cells[(row - 1) * ScreenColumns + (column - 1)];
}

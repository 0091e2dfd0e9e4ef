/*
 * Draws by changing the console's cells, cursor and colours, and keeps copies of the screen for
 * dialogs. Text positions count from 1 within the current output window, while shadow cells and
 * rectangles use screen coordinates. Saving and restoring the screen covers the cells alone, so a
 * caller that moved the window must set it back itself.
 */
#include "ui/screen.h"

#include <cstring>

ScreenCells ScreenBackdrop;
ScreenCells EditorBackdrop;

// Built from a list of bytes, not a C string, so that a zero survives: black gives the two bytes
// 0x10, 0x00.
std::string MarkFg(int colour) { return {Markup::Foreground, static_cast<char>(colour)}; }
std::string MarkBg(int colour) { return {Markup::Background, static_cast<char>(colour)}; }
std::string MarkAt(int x, int y) { return {Markup::GotoXY, static_cast<char>(x), static_cast<char>(y)}; }
// The count is held in one byte, so 300 would come out as 44.
std::string MarkRepeat(int count, uint8_t ch) {
  return {Markup::Repeat, static_cast<char>(count), static_cast<char>(ch)};
}
std::string MarkLiteral(uint8_t ch) { return {Markup::Literal, static_cast<char>(ch)}; }

void WriteMarkup(std::string_view m) {
  size_t i = 0;
  // Reads past the end give 0, and the cases below act only when their operands are there; a code
  // cut off at the end of the text draws nothing.
  auto operand = [&](size_t k) -> uint8_t { return i + k < m.size() ? static_cast<uint8_t>(m[i + k]) : 0; };
  while (i < m.size()) {
    uint8_t b = static_cast<uint8_t>(m[i]);
    switch (b) {
      case 0x00:
        if (i + 1 < m.size()) WriteGlyph(operand(1));
        i += 2;
        break;
      case 0x10:
        if (i + 1 < m.size()) SetForeground(operand(1));
        i += 2;
        break;
      case 0x11:
        if (i + 1 < m.size()) SetBackground(operand(1));
        i += 2;
        break;
      case 0x16:
        if (i + 2 < m.size()) MoveCursor(operand(1), operand(2));
        i += 3;
        break;
      case 0x1F:
        // The markup holds the count first, RepeatChar takes the character first.
        if (i + 2 < m.size()) RepeatChar(operand(2), operand(1));
        i += 3;
        break;
      default:
        WriteChar(b);
        i += 1;
        break;
    }
  }
}

void WriteAt(int x, int y, std::string_view text) {
  MoveCursor(x, y);
  WriteText(text);
}

void WriteGlyphsAt(int x, int y, std::string_view text) {
  MoveCursor(x, y);
  for (char c : text) WriteGlyph(static_cast<uint8_t>(c));
}

void PutCharKeepColour(int x, int y, uint8_t ch) {
  MoveCursor(x, y);
  // Window to screen, both from 1: x 3 in a window starting at column 10 is column 12.
  int col = Console.winLeft + x - 1, row = Console.winTop + y - 1;
  if (col >= 1 && col <= ScreenColumns && row >= 1 && row <= ScreenRows) ScreenCell(col, row).ch = ch;
}

void RepeatChar(uint8_t ch, int n) {
  for (int i = 0; i < n; ++i) WriteGlyph(ch);
}

void RepeatCharDown(uint8_t ch, int n) {
  int x = Console.curX, y = Console.curY;
  for (int i = 0; i < n; ++i) {
    MoveCursor(x, y + i);
    // The position is read back to see whether the move was taken; the cell itself is written
    // directly, which leaves the cursor alone.
    if (Console.curY != y + i) break;  // below the window
    int col = Console.winLeft + x - 1, row = Console.winTop + y + i - 1;
    ScreenCell(col, row) = Cell{ch, Console.colour};
  }
  MoveCursor(x, y);
}

void SetShadowCell(int column, int row) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  // Light grey on black; the character underneath stays readable.
  ScreenCell(column, row).colour = 0x07;
}

static bool RectOnScreen(int x, int y, int w, int h) {
  return x >= 1 && y >= 1 && w >= 1 && h >= 1 && x + w - 1 <= ScreenColumns && y + h - 1 <= ScreenRows &&
         Console.textMode;
}

void SaveRect(Cell* area, int x, int y, int w, int h) {
  if (!RectOnScreen(x, y, w, h)) return;
  // The area is packed, row r starting at r * w, so it must hold w * h cells and be restored with
  // the same width.
  for (int r = 0; r < h; ++r)
    std::memcpy(area + r * w, &ScreenCell(x, y + r), sizeof(Cell) * static_cast<size_t>(w));
}

void RestoreRect(const Cell* area, int x, int y, int w, int h) {
  if (!RectOnScreen(x, y, w, h)) return;
  for (int r = 0; r < h; ++r)
    std::memcpy(&ScreenCell(x, y + r), area + r * w, sizeof(Cell) * static_cast<size_t>(w));
}

void SaveScreen(ScreenCells& area) { area = Console.cells; }
void RestoreScreen(const ScreenCells& area) { Console.cells = area; }

void CursorOn() { Console.cursorVisible = true; }
void CursorOff() { Console.cursorVisible = false; }

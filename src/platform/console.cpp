/*
 * All operations work on the one global Console and change its screen cells at once; the active
 * backend is called here only for the bell. The cursor counts from 1 inside the window, so a write
 * adds the window's left and top edges, less one, to find its cell. Text passes from WriteText
 * through WriteChar, which handles four control codes, to WriteGlyph, which wraps and scrolls.
 */
#include "platform/console.h"

#include "platform/backend.h"

ConsoleState Console;

// Not owned: nothing here deletes it, and while it is null Bell does nothing.
static ConsoleBackend* activeBackend = nullptr;

void SetConsoleBackend(ConsoleBackend* backend) { activeBackend = backend; }
ConsoleBackend* CurrentBackend() { return activeBackend; }

void ResetConsole() {
  Console = ConsoleState{};
}

static int WindowWidth() { return Console.winRight - Console.winLeft + 1; }
static int WindowHeight() { return Console.winBottom - Console.winTop + 1; }

void SetWindow(int left, int top, int right, int bottom) {
  // A window is kept on the screen and at least one cell large.
  if (left < 1) left = 1;
  if (top < 1) top = 1;
  if (right > ScreenColumns) right = ScreenColumns;
  if (bottom > ScreenRows) bottom = ScreenRows;
  // A left edge beyond ScreenColumns lands here once right is clamped; the old window and cursor
  // then stay.
  if (right < left || bottom < top) return;
  Console.winLeft = left;
  Console.winTop = top;
  Console.winRight = right;
  Console.winBottom = bottom;
  Console.curX = 1;
  Console.curY = 1;
}

void MoveCursor(int x, int y) {
  // Positions outside the window are refused, as the console does.
  if (x < 1 || y < 1 || x > WindowWidth() || y > WindowHeight()) return;
  Console.curX = x;
  Console.curY = y;
}

int CursorColumn() { return Console.curX; }
int CursorRow() { return Console.curY; }

static void FillRow(int screenRow, int fromColumn, int toColumn) {
  for (int c = fromColumn; c <= toColumn; ++c) ScreenCell(c, screenRow) = Cell{' ', Console.colour};
}

void ClearWindow() {
  for (int r = Console.winTop; r <= Console.winBottom; ++r) FillRow(r, Console.winLeft, Console.winRight);
  Console.curX = 1;
  Console.curY = 1;
}

void ClearToLineEnd() {
  FillRow(Console.winTop + Console.curY - 1, Console.winLeft + Console.curX - 1, Console.winRight);
}

void SetForeground(int colour) {
  uint8_t c = static_cast<uint8_t>(colour);
  uint8_t fg = c & 0x0F;
  uint8_t blink = c > 15 ? 0x80 : 0x00;
  // Over colour 0x17, foreground 20 (0x14) gives 0x10 | 0x04 | 0x80 = 0x94: the background stays.
  Console.colour = static_cast<uint8_t>((Console.colour & 0x70) | fg | blink);
}

void SetBackground(int colour) {
  uint8_t bg = static_cast<uint8_t>(colour) & 0x07;
  // The mask 0x8F keeps the foreground and the blink bit.
  Console.colour = static_cast<uint8_t>((Console.colour & 0x8F) | (bg << 4));
}

void SetColour(uint8_t colourByte) { Console.colour = colourByte; }
uint8_t CurrentColour() { return Console.colour; }

static void ScrollWindowUp() {
  // Top row first, so each row is copied up before it is overwritten.
  for (int r = Console.winTop; r < Console.winBottom; ++r)
    for (int c = Console.winLeft; c <= Console.winRight; ++c) ScreenCell(c, r) = ScreenCell(c, r + 1);
  FillRow(Console.winBottom, Console.winLeft, Console.winRight);
}

static void LineFeed() {
  if (Console.curY < WindowHeight()) {
    ++Console.curY;
  } else {
    ScrollWindowUp();
  }
}

void Bell() {
  if (activeBackend) activeBackend->Bell();
}

void WriteGlyph(uint8_t ch) {
  // Filling the bottom right cell scrolls at once, not at the next character.
  ScreenCell(Console.winLeft + Console.curX - 1, Console.winTop + Console.curY - 1) = Cell{ch, Console.colour};
  if (Console.curX < WindowWidth()) {
    ++Console.curX;
  } else {
    Console.curX = 1;
    LineFeed();
  }
}

void WriteChar(uint8_t ch) {
  switch (ch) {
    case 7:
      Bell();
      return;
    case 8:
      // Moves without erasing, and stops at column 1.
      if (Console.curX > 1) --Console.curX;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      Console.curX = 1;
      return;
    default:
      WriteGlyph(ch);
      return;
  }
}

void WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

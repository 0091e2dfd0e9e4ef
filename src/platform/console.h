// Console operations on the in-memory screen: window, cursor, colours and
// plain text output with wrapping and scrolling.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/screencells.h"

void SetWindow(int left, int top, int right, int bottom);  // cursor to (1, 1)
void MoveCursor(int x, int y);                             // window position
int CursorColumn();
int CursorRow();
void ClearWindow();     // spaces in the current colour; cursor to (1, 1)
void ClearToLineEnd();  // from the cursor to the window's right edge
// A foreground above 15 gives its low 4 bits with the blink bit set.
void SetForeground(int colour);
// Only the low 3 bits are used, so 15 gives light grey.
void SetBackground(int colour);
void SetColour(uint8_t colourByte);
uint8_t CurrentColour();
void WriteText(std::string_view text);
void WriteChar(uint8_t ch);
// Writes any byte as its glyph, control codes included.
void WriteGlyph(uint8_t ch);
void Bell();
// Resets the console model to a cleared whole-screen window (start-up, tests).
void ResetConsole();

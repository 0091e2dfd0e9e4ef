// Text-mode toolkit over the console: markup text, direct cell access,
// rectangle save and restore, cursor shape.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screencells.h"

// Colour numbers.
enum Colour : uint8_t {
  Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
  LightGrey = 7, DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
  LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15,
};

// Markup codes.
namespace Markup {
constexpr char Literal = 0x00;     // next byte is written as a character
constexpr char Foreground = 0x10;  // next byte: colour number
constexpr char Background = 0x11;  // next byte: colour number
constexpr char GotoXY = 0x16;      // next bytes: column, row
constexpr char Repeat = 0x1F;      // next bytes: count, character
}  // namespace Markup

// Builders for markup strings.
std::string MarkFg(int colour);
std::string MarkBg(int colour);
std::string MarkAt(int x, int y);
std::string MarkRepeat(int count, uint8_t ch);
std::string MarkLiteral(uint8_t ch);

void WriteMarkup(std::string_view markup);
void WriteAt(int x, int y, std::string_view text);
// Every byte as its glyph, control codes included: names and labels from
// images and host directories, which may hold any byte.
void WriteGlyphsAt(int x, int y, std::string_view text);
void PutCharKeepColour(int x, int y, uint8_t ch);
void RepeatChar(uint8_t ch, int n);
void RepeatCharDown(uint8_t ch, int n);
void SetShadowCell(int column, int row);
// Rectangles in screen coordinates; nothing happens unless the rectangle
// lies on the screen and the console is in text mode.
void SaveRect(Cell* area, int x, int y, int w, int h);
void RestoreRect(const Cell* area, int x, int y, int w, int h);
void SaveScreen(ScreenCells& area);
void RestoreScreen(const ScreenCells& area);
void CursorOn();
void CursorOff();

// Whole-screen save areas: dialogs of the shell and toolkit use the first,
// the viewer and the disk editor the second for their own dialogs.
extern ScreenCells ScreenBackdrop;
extern ScreenCells EditorBackdrop;

// Code page 437 characters the program draws.
namespace Glyph {
constexpr uint8_t SingleTopLeft = 0xDA, SingleHoriz = 0xC4, SingleTopRight = 0xBF;
constexpr uint8_t SingleVert = 0xB3, SingleBottomRight = 0xD9, SingleBottomLeft = 0xC0;
constexpr uint8_t DoubleTopLeft = 0xC9, DoubleHoriz = 0xCD, DoubleTopRight = 0xBB;
constexpr uint8_t DoubleVert = 0xBA, DoubleBottomRight = 0xBC, DoubleBottomLeft = 0xC8;
constexpr uint8_t SepLeft = 0xC7, SepRight = 0xB6;  // ╟ ╢
constexpr uint8_t ColumnTop = 0xD1, ColumnBottom = 0xC1;  // ╤ ┴
constexpr uint8_t Shade = 0xB0;          // ░
constexpr uint8_t DeletedMark = 0xF9;    // ∙
constexpr uint8_t RightPointer = 0x10;   // ►
constexpr uint8_t LeftPointer = 0x11;    // ◄
constexpr uint8_t UpArrow = 0x18;        // ↑
}  // namespace Glyph

// ZX Spectrum screen pictures: the 6912-byte screen layout drawn as pixels,
// on the 640 x 480 graphics screen or as a plain 256 x 192 picture. No
// screen or file access here, so the batch tool shares it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/graphics.h"

constexpr size_t ScreenBitmapBytes = 6144;
constexpr size_t ScreenBufferBytes = 6912;
constexpr int ZxWidth = 256, ZxHeight = 192;
constexpr int ScreenCellColumns = 32, ScreenCellRows = 24;
constexpr int ScreenCellCount = ScreenCellColumns * ScreenCellRows;
// Where the doubled picture sits on the 640 x 480 screen.
constexpr int PictureLeft = 64, PictureTop = 40, PictureScale = 2;

using ScreenBuffer = std::array<uint8_t, ScreenBufferBytes>;

// The sixteen ZX colours (BRIGHT as bit 3), red, green, blue on 0..63.
extern const std::array<std::array<uint8_t, 3>, 16> ZxPalette;

// Bitmap 0, attributes 56 (black ink on white paper).
void ClearScreenBuffer(ScreenBuffer& screen);
// How many bytes of a file the picture reads: 6912 for a type 'C' file of
// 192 sectors, else the smaller of its length and 6912.
size_t ScreenBytesToRead(uint8_t type, uint8_t sectorCount, uint16_t length);
// A buffer filled as the view fills it, then the first bytes of data.
ScreenBuffer ScreenFromBytes(std::span<const uint8_t> data);

// The offset of the bitmap byte of character row r, pixel line k, column c.
constexpr size_t ScreenBitmapOffset(int r, int k, int c) {
  return static_cast<size_t>(2048 * (r / 8) + 256 * k + 32 * (r % 8) + c);
}
// Ink and paper colour numbers (0..15) of cell n in the phase.
void CellColours(const ScreenBuffer& screen, int n, bool flashPhase, uint8_t& ink, uint8_t& paper);
bool HasFlashCells(const ScreenBuffer& screen);

// Draws cell n onto the 640 x 480 frame, each ZX pixel a 2 x 2 block.
void DrawScreenCell(GraphicsFrame& frame, const ScreenBuffer& screen, int n, bool flashPhase);
// The whole picture on a black 640 x 480 frame with the ZX palette.
void DrawScreenPicture(GraphicsFrame& frame, const ScreenBuffer& screen, bool flashPhase);
// The 256 x 192 picture, one colour number per pixel, row by row.
std::vector<uint8_t> ZxPixels(const ScreenBuffer& screen, bool flashPhase);
// The picture for export: 256 x 192, or with `border` the whole 640 x 480
// screen, each pixel made a scale x scale block. Colour numbers, row by row.
std::vector<uint8_t> ScreenPicturePixels(const ScreenBuffer& screen, bool flashPhase, int scale, bool border,
                                         int& width, int& height);
// The ZX palette as 0xRRGGBB (components times 255, divided by 63).
std::array<uint32_t, 16> ZxPaletteRgb();

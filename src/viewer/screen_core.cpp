/*
 * Turns the bytes of a Spectrum screen into pixels that hold colour numbers 0..15, to be looked up
 * in ZxPalette. CellColours decodes a cell's attribute for both ways of drawing, the doubled
 * picture in a graphics frame and the plain one of ZxPixels. ScreenPicturePixels takes one of
 * these as its base and enlarges it for export.
 */
#include "viewer/screen_core.h"

#include <algorithm>

// Entries 0 and 8 are both black, so BRIGHT changes nothing on black.
const std::array<std::array<uint8_t, 3>, 16> ZxPalette = {{
    {0, 0, 0}, {0, 0, 42}, {42, 0, 0}, {42, 0, 42},
    {0, 42, 0}, {0, 42, 42}, {42, 42, 0}, {42, 42, 42},
    {0, 0, 0}, {21, 21, 63}, {63, 10, 10}, {63, 21, 63},
    {21, 63, 21}, {21, 63, 63}, {63, 63, 21}, {63, 63, 63},
}};

void ClearScreenBuffer(ScreenBuffer& screen) {
  std::fill(screen.begin(), screen.begin() + ScreenBitmapBytes, uint8_t{0});
  std::fill(screen.begin() + ScreenBitmapBytes, screen.end(), uint8_t{56});
}

size_t ScreenBytesToRead(uint8_t type, uint8_t sectorCount, uint16_t length) {
  // Length is ignored here, so a memory image with a Length of 0 still gives a whole screen.
  if (type == 'C' && sectorCount == 192) return ScreenBufferBytes;
  return std::min<size_t>(length, ScreenBufferBytes);
}

ScreenBuffer ScreenFromBytes(std::span<const uint8_t> data) {
  ScreenBuffer screen;
  ClearScreenBuffer(screen);
  // Shorter data leaves the fill values behind it; longer data is cut at 6912 bytes.
  std::copy_n(data.begin(), std::min(data.size(), screen.size()), screen.begin());
  return screen;
}

void CellColours(const ScreenBuffer& screen, int n, bool flashPhase, uint8_t& ink, uint8_t& paper) {
  const uint8_t attr = screen[ScreenBitmapBytes + static_cast<size_t>(n)];
  // BRIGHT raises both colours: attribute 0x47 gives ink 7 + 8 = 15 and paper 0 + 8 = 8.
  const uint8_t bright = (attr & 0x40) ? 8 : 0;
  ink = static_cast<uint8_t>((attr & 0x07) + bright);
  paper = static_cast<uint8_t>(((attr >> 3) & 0x07) + bright);
  if (flashPhase && (attr & 0x80)) std::swap(ink, paper);
}

bool HasFlashCells(const ScreenBuffer& screen) {
  return std::any_of(screen.begin() + ScreenBitmapBytes, screen.end(), [](uint8_t a) { return (a & 0x80) != 0; });
}

void DrawScreenCell(GraphicsFrame& frame, const ScreenBuffer& screen, int n, bool flashPhase) {
  const int c = n % ScreenCellColumns, r = n / ScreenCellColumns;
  uint8_t ink, paper;
  CellColours(screen, n, flashPhase, ink, paper);
  // Cell 33 is column 1 of row 1, so its corner is at x = 64 + 16 = 80, y = 40 + 16 = 56.
  const int x = PictureLeft + 16 * c, y = PictureTop + 16 * r;
  for (int k = 0; k < 8; ++k) {
    const uint8_t bits = screen[ScreenBitmapOffset(r, k, c)];
    uint8_t* line = frame.pixels.data() + static_cast<size_t>(y + 2 * k) * GraphicsFrame::Width + x;
    for (int b = 0; b < 8; ++b) {
      const uint8_t colour = (bits & (0x80 >> b)) ? ink : paper;
      line[2 * b] = line[2 * b + 1] = colour;
    }
    // The finished line is repeated below itself, which doubles the height; the loop steps two
    // lines at a time for this.
    std::copy_n(line, 16, line + GraphicsFrame::Width);
  }
}

void DrawScreenPicture(GraphicsFrame& frame, const ScreenBuffer& screen, bool flashPhase) {
  // The cells cover only the middle 512 x 384 pixels, so the border gets its black here.
  std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t{0});
  frame.palette = ZxPalette;
  for (int n = 0; n < ScreenCellCount; ++n) DrawScreenCell(frame, screen, n, flashPhase);
}

std::vector<uint8_t> ZxPixels(const ScreenBuffer& screen, bool flashPhase) {
  std::vector<uint8_t> pixels(static_cast<size_t>(ZxWidth) * ZxHeight);
  for (int n = 0; n < ScreenCellCount; ++n) {
    const int c = n % ScreenCellColumns, r = n / ScreenCellColumns;
    uint8_t ink, paper;
    CellColours(screen, n, flashPhase, ink, paper);
    for (int k = 0; k < 8; ++k) {
      const uint8_t bits = screen[ScreenBitmapOffset(r, k, c)];
      uint8_t* line = pixels.data() + static_cast<size_t>(8 * r + k) * ZxWidth + 8 * c;
      for (int b = 0; b < 8; ++b) line[b] = (bits & (0x80 >> b)) ? ink : paper;
    }
  }
  return pixels;
}

std::vector<uint8_t> ScreenPicturePixels(const ScreenBuffer& screen, bool flashPhase, int scale, bool border,
                                         int& width, int& height) {
  std::vector<uint8_t> base;
  int baseW, baseH;
  if (border) {
    GraphicsFrame frame;
    DrawScreenPicture(frame, screen, flashPhase);
    base = std::move(frame.pixels);
    baseW = GraphicsFrame::Width;
    baseH = GraphicsFrame::Height;
  } else {
    base = ZxPixels(screen, flashPhase);
    baseW = ZxWidth;
    baseH = ZxHeight;
  }
  // A scale below 1 counts as 1, which also keeps the divisions below from dividing by zero.
  scale = std::max(scale, 1);
  width = baseW * scale;
  height = baseH * scale;
  if (scale == 1) return base;
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = base.data() + static_cast<size_t>(y / scale) * static_cast<size_t>(baseW);
    uint8_t* dst = out.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    // The whole-number division repeats each source pixel: at scale 3, x = 3, 4 and 5 all read
    // pixel 1.
    for (int x = 0; x < width; ++x) dst[x] = src[x / scale];
  }
  return out;
}

std::array<uint32_t, 16> ZxPaletteRgb() {
  std::array<uint32_t, 16> rgb{};
  // Red goes to bits 16..23, green to 8..15 and blue to 0..7: entry 9, {21, 21, 63}, becomes
  // 0x5555FF.
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = static_cast<uint32_t>(PaletteComponent8(ZxPalette[i][0])) << 16 |
             static_cast<uint32_t>(PaletteComponent8(ZxPalette[i][1])) << 8 | PaletteComponent8(ZxPalette[i][2]);
  return rgb;
}

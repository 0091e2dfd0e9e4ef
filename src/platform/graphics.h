// The graphics screen: 640 x 480 pixels, each one of 16 colours whose
// palette holds 6-bit red, green and blue components. The framebuffer is the
// truth while the screen is shown; a console backend only presents it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct GraphicsFrame {
  static constexpr int Width = 640, Height = 480;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(Width * Height, 0);
  std::array<std::array<uint8_t, 3>, 16> palette{};  // 0..63 each
};

extern GraphicsFrame GraphicsScreen;

// A 6-bit palette component on the 0..255 scale (times 255, divided by 63).
constexpr uint8_t PaletteComponent8(uint8_t component6) {
  return static_cast<uint8_t>((component6 > 63 ? 63 : component6) * 255 / 63);
}
// Palette entry i of a frame as 0xRRGGBB.
uint32_t PaletteRgb(const GraphicsFrame& frame, int index);

// Switches to the graphics screen: every pixel colour 0, the palette black.
void EnterGraphicsScreen();
// Sets palette entry index (0..15) from 6-bit components.
void SetGraphicsPalette(int index, uint8_t red, uint8_t green, uint8_t blue);
// Fills a rectangle, clipped to the screen.
void FillGraphicsRect(int x, int y, int width, int height, uint8_t colour);
// Hands the framebuffer to the backend to show.
void PresentGraphicsScreen();
// Tells the backend of a frame that will be shown soon.
void PreloadGraphicsFrame(const GraphicsFrame& frame);
// Back to the text screen; the caller restores its contents.
void LeaveGraphicsScreen();
bool GraphicsScreenShown();

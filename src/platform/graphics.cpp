/*
 * Keeps the one framebuffer that drawing calls change and hands it to the current console backend
 * to be seen. Console.textMode is the switch these calls share: entering clears it, leaving sets
 * it, and presenting, preloading or leaving does nothing while it is set. Fills and palette
 * changes touch only memory, so they show at the next present.
 */
#include "platform/graphics.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/console.h"

// The pixels are made when the screen is entered: a program that never
// shows it (the batch tool) allocates and clears none at start.
GraphicsFrame GraphicsScreen{{}, {}};

// The index wraps to its low four bits, so 17 reads entry 1. An entry of {63, 32, 0} scales to
// 255, 129 and 0, giving 0xFF8100.
uint32_t PaletteRgb(const GraphicsFrame& frame, int index) {
  const auto& p = frame.palette[static_cast<size_t>(index & 0x0F)];
  return static_cast<uint32_t>(PaletteComponent8(p[0])) << 16 |
         static_cast<uint32_t>(PaletteComponent8(p[1])) << 8 | PaletteComponent8(p[2]);
}

void EnterGraphicsScreen() {
  GraphicsScreen = GraphicsFrame{};
  Console.textMode = false;
  if (ConsoleBackend* b = CurrentBackend()) b->EnterGraphics();
}

void SetGraphicsPalette(int index, uint8_t red, uint8_t green, uint8_t blue) {
  if (index < 0 || index > 15) return;
  GraphicsScreen.palette[static_cast<size_t>(index)] = {static_cast<uint8_t>(red & 63),
                                                        static_cast<uint8_t>(green & 63),
                                                        static_cast<uint8_t>(blue & 63)};
}

void FillGraphicsRect(int x, int y, int width, int height, uint8_t colour) {
  if (GraphicsScreen.pixels.empty()) return;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + width, GraphicsFrame::Width), y1 = std::min(y + height, GraphicsFrame::Height);
  for (int row = y0; row < y1; ++row) {
    uint8_t* line = GraphicsScreen.pixels.data() + static_cast<size_t>(row) * GraphicsFrame::Width;
    // A rectangle wholly off the left edge has x1 below x0 (x -20 and width 10 give -10 against
    // 0); the max makes the range empty instead of reversed.
    std::fill(line + x0, line + std::max(x0, x1), static_cast<uint8_t>(colour & 0x0F));
  }
}

void PresentGraphicsScreen() {
  if (Console.textMode) return;
  if (ConsoleBackend* b = CurrentBackend()) b->PresentGraphics(GraphicsScreen);
}

void PreloadGraphicsFrame(const GraphicsFrame& frame) {
  if (Console.textMode) return;
  if (ConsoleBackend* b = CurrentBackend()) b->PreloadGraphics(frame);
}

void LeaveGraphicsScreen() {
  if (Console.textMode) return;
  if (ConsoleBackend* b = CurrentBackend()) b->LeaveGraphics();
  Console.textMode = true;
}

bool GraphicsScreenShown() { return !Console.textMode; }

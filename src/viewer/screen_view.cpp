#include "viewer/screen_view.h"

#include "platform/graphics.h"
#include "platform/hostfile.h"
#include "platform/keyboard.h"
#include "ui/screen.h"

namespace {

// Redraws every FLASH cell of the graphics screen in the phase.
void DrawFlashCells(GraphicsFrame& frame, const ScreenBuffer& screen, bool flashPhase) {
  for (int n = 0; n < ScreenCellCount; ++n)
    if (screen[ScreenBitmapBytes + static_cast<size_t>(n)] & 0x80) DrawScreenCell(frame, screen, n, flashPhase);
}

}  // namespace

void ShowScreenPicture(const ScreenBuffer& screen) {
  EnterGraphicsScreen();
  for (int i = 0; i < 16; ++i) {
    const auto& c = ZxPalette[static_cast<size_t>(i)];
    SetGraphicsPalette(i, c[0], c[1], c[2]);
  }
  bool flashPhase = false;
  for (int n = 0; n < ScreenCellCount; ++n) DrawScreenCell(GraphicsScreen, screen, n, flashPhase);
  PresentGraphicsScreen();
  const bool flashing = HasFlashCells(screen);
  if (flashing) {
    // The other phase goes to the terminal ahead, so a blink costs little.
    GraphicsFrame other = GraphicsScreen;
    DrawFlashCells(other, screen, true);
    PreloadGraphicsFrame(other);
  }
  while (!KeyWaiting()) {
    for (int step = 0; step < 49 && !KeyWaiting(); ++step) Pause(10);
    // The first redraw repeats the normal picture: FLASH cells first change
    // after about a second, then every half second. A key that ended the
    // wait ends the picture without one more change (a key in the first
    // second leaves before anything flashed).
    if (KeyWaiting()) break;
    if (flashing) {
      DrawFlashCells(GraphicsScreen, screen, flashPhase);
      PresentGraphicsScreen();
    }
    flashPhase = !flashPhase;
  }
  if (ReadKeyCode() == 0) ReadKeyCode();  // both bytes of an extended key
  LeaveGraphicsScreen();
}

int ScreenImageView(const PanelEntry& entry, uint32_t dataOffset, const std::string& imagePath) {
  ScreenBuffer screen;
  ClearScreenBuffer(screen);
  // Bytes that cannot be read (an image shorter than the file's extent, or
  // one that cannot be opened) keep their fill values.
  const size_t wanted = ScreenBytesToRead(entry.fileType, entry.sectorCount, entry.length);
  HostFile image;
  if (image.Open(imagePath, HostFile::Mode::ReadOnly) && image.Seek(dataOffset)) {
    size_t got = 0;
    while (got < wanted) {
      const size_t n = image.Read(screen.data() + got, wanted - got);
      if (n == 0) break;
      got += n;
    }
  }
  image.Close();
  ShowScreenPicture(screen);
  CursorOff();
  return 255;
}

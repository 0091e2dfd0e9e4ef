// The screen picture chosen in the viewer's selection window: the picture
// of the file's bytes, then the panels exactly as they were.
#include <gtest/gtest.h>

#include "panels/render.h"
#include "viewer/viewer_fixture.h"
#include "viewer/viewfile.h"

namespace {

class ScreenViewFileTest : public ViewerTest {};

TEST_F(ScreenViewFileTest, EnterOnScreenImageShowsThePictureAndGivesThePanelsBack) {
  Bytes data(6912, 0);
  data[0] = 0xFF;                                   // top line of cell (0, 0) ink
  for (size_t i = 6144; i < 6912; ++i) data[i] = 0x0A;  // red ink (2) on blue paper (1)
  AddFile({"first", 'C', 32768, 100, 1}, Bytes(100, 0x11));
  AddFile({"scr", 'C', 16384, 6912, 27}, data);
  OpenOn(1);
  DrawPanelFrame(LeftPanelState);
  DrawPanel(LeftPanelState);
  const ScreenCells before = Console.cells;
  b->Char(13).CharAt('x', 200);  // Screen image is offered first
  ViewFile();
  EXPECT_TRUE(b->ScriptDone());
  ASSERT_FALSE(b->graphicsFrames.empty());
  const GraphicsFrame& f = b->graphicsFrames.front();
  auto at = [&](int x, int y) { return f.palette[f.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]]; };
  EXPECT_EQ(at(64, 40), (std::array<uint8_t, 3>{42, 0, 0})) << "ink";
  EXPECT_EQ(at(64, 42), (std::array<uint8_t, 3>{0, 0, 42})) << "paper";
  EXPECT_EQ(at(10, 10), (std::array<uint8_t, 3>{0, 0, 0})) << "border";
  EXPECT_FALSE(b->inGraphics);
  EXPECT_TRUE(Console.textMode);
  EXPECT_EQ(Console.cells, before) << "the text screen is back as it was";
  EXPECT_FALSE(Console.cursorVisible);
}

}  // namespace

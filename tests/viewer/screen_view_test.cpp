// The screen picture view on the headless backend: the frames it showed,
// pixel by pixel, and when they were shown.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/hostfile.h"
#include "platform/keyboard.h"
#include "shell/panel_fixture.h"
#include "viewer/screen_view.h"

namespace {

// The sixteen colours as the table gives them (red, green, blue, 0..63).
constexpr uint8_t Table[16][3] = {
    {0, 0, 0},   {0, 0, 42},   {42, 0, 0},   {42, 0, 42},   {0, 42, 0},   {0, 42, 42},   {42, 42, 0},   {42, 42, 42},
    {0, 0, 0},   {21, 21, 63}, {63, 10, 10}, {63, 21, 63},  {21, 63, 21}, {21, 63, 63},  {63, 63, 21},  {63, 63, 63},
};

// The colour a frame shows at (x, y), as its 6-bit components.
std::array<uint8_t, 3> At(const GraphicsFrame& frame, int x, int y) {
  return frame.palette[frame.pixels[static_cast<size_t>(y) * GraphicsFrame::Width + static_cast<size_t>(x)]];
}
std::array<uint8_t, 3> Colour(int n) { return {Table[n][0], Table[n][1], Table[n][2]}; }

// Compares a whole frame with the colour the expectation gives each pixel;
// reports the first few differences.
void ExpectFrame(const GraphicsFrame& frame, const std::function<int(int x, int y)>& expected) {
  int faults = 0;
  for (int y = 0; y < GraphicsFrame::Height && faults < 5; ++y)
    for (int x = 0; x < GraphicsFrame::Width && faults < 5; ++x)
      if (At(frame, x, y) != Colour(expected(x, y))) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") should be colour " << expected(x, y);
        ++faults;
      }
}

bool InPicture(int x, int y) { return x >= 64 && x < 576 && y >= 40 && y < 424; }

PanelEntry Entry(char type, uint16_t length, uint8_t sectors, uint16_t start = 0) {
  PanelEntry e;
  e.fileType = static_cast<uint8_t>(type);
  e.length = length;
  e.sectorCount = sectors;
  e.start = start;
  return e;
}

// An "image" file holding some bytes before the data and the data itself.
std::string WriteData(const TempTree& tree, uint32_t offset, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes(offset, 0x55);
  bytes.insert(bytes.end(), data.begin(), data.end());
  HostFile f;
  EXPECT_TRUE(f.Create(tree.Host("pic.trd")));
  EXPECT_EQ(f.Write(bytes.data(), bytes.size()), bytes.size());
  return tree.Host("pic.trd");
}

TEST(ScreenView, HundredByteFileBlackensOnlyTheTopLinesOfRowsZeroToThreeStart) {
  TempTree tree;
  const std::string path = WriteData(tree, 4096, std::vector<uint8_t>(100, 0xFF));
  HeadlessBackend& b = StartHeadless();
  b.CharAt('x', 0);
  EXPECT_EQ(ScreenImageView(Entry('C', 100, 1), 4096, path), 255);
  ASSERT_FALSE(b.graphicsFrames.empty());
  // Byte 32 * q + c for q = 0..2 is the top pixel line of character row q;
  // bytes 96..99 are the first four cells of row 3.
  ExpectFrame(b.graphicsFrames.front(), [](int x, int y) {
    if (!InPicture(x, y)) return 0;
    const int zx = (x - 64) / 2, zy = (y - 40) / 2;
    const bool black = (zy == 0 || zy == 8 || zy == 16) || (zy == 24 && zx < 32);
    return black ? 0 : 7;
  });
  EXPECT_TRUE(b.ScriptDone());
  EXPECT_FALSE(b.inGraphics) << "the text screen is back";
}

// A 48K memory image (type C, 192 sectors) whose length field says less:
// all 6912 screen bytes are read and nothing after them.
TEST(ScreenView, MemoryImageAndScreenFileShowTheSame) {
  std::vector<uint8_t> data(49152, 0);
  for (size_t i = 0; i < 6144; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
  for (size_t i = 6144; i < 6912; ++i) data[i] = static_cast<uint8_t>((i * 13) & 0x7F);
  for (size_t i = 6912; i < data.size(); ++i) data[i] = 0xAA;  // not part of the picture
  TempTree tree;
  const std::string path = WriteData(tree, 8192, data);
  HeadlessBackend& b = StartHeadless();
  b.CharAt(' ', 0);
  ScreenImageView(Entry('C', 1000, 192, 16384), 8192, path);
  ASSERT_FALSE(b.graphicsFrames.empty());
  const GraphicsFrame memory = b.graphicsFrames.front();

  TempTree tree2;
  const std::string screenPath = WriteData(tree2, 256, std::vector<uint8_t>(data.begin(), data.begin() + 6912));
  HeadlessBackend& b2 = StartHeadless();
  b2.CharAt(' ', 0);
  ScreenImageView(Entry('C', 6912, 27, 16384), 256, screenPath);
  ASSERT_FALSE(b2.graphicsFrames.empty());
  EXPECT_EQ(b2.graphicsFrames.front().pixels, memory.pixels);

  // One pixel worked out by hand: cell (r 9, c 5), line 3 is byte
  // 2048 + 256*3 + 32*1 + 5 = 2853; its attribute is 6144 + 32*9 + 5.
  const uint8_t bits = data[2853], attr = data[6144 + 293];
  for (int b7 = 0; b7 < 8; ++b7) {
    const int colour = (bits & (0x80 >> b7)) ? (attr & 7) + ((attr & 0x40) ? 8 : 0)
                                               : ((attr >> 3) & 7) + ((attr & 0x40) ? 8 : 0);
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        EXPECT_EQ(At(memory, 64 + 80 + 2 * b7 + dx, 40 + 144 + 6 + dy), Colour(colour));
  }
}

// FLASH, BRIGHT, white ink on black paper over a cell of ink and paper.
TEST(ScreenView, FlashCellAlternatesBrightWhiteAndBlack) {
  std::vector<uint8_t> data(6912, 0);
  for (size_t i = 6144; i < 6912; ++i) data[i] = 56;
  // Cell (r 0, c 0): left half of every line ink.
  for (int k = 0; k < 8; ++k) data[static_cast<size_t>(256 * k)] = 0xF0;
  data[6144] = 0xC7;
  TempTree tree;
  const std::string path = WriteData(tree, 0, data);
  HeadlessBackend& b = StartHeadless();
  b.CharAt('q', 2000);
  ScreenImageView(Entry('C', 6912, 27), 0, path);
  ASSERT_GE(b.graphicsFrames.size(), 4u);
  // Ink pixel at (64, 40), paper pixel at (64 + 15, 40 + 15).
  for (size_t i = 0; i < b.graphicsFrames.size(); ++i) {
    const GraphicsFrame& f = b.graphicsFrames[i];
    const int ms = b.graphicsFrameMs[i];
    const bool swapped = ms >= 950 && ((ms - 950) / 490) % 2 == 0;
    SCOPED_TRACE("frame " + std::to_string(i) + " at " + std::to_string(ms) + " ms");
    EXPECT_EQ(At(f, 64, 40), Colour(swapped ? 0 : 15));
    EXPECT_EQ(At(f, 79, 55), Colour(swapped ? 15 : 0));
    EXPECT_EQ(At(f, 80, 40), Colour(7)) << "the next cell does not flash";
  }
  // The shown phases: normal at 0 and about 0.5 s, exchanged at about 1 s,
  // normal at 1.5 s.
  ASSERT_GE(b.graphicsFrameMs.size(), 4u);
  EXPECT_EQ(b.graphicsFrameMs[0], 0);
  EXPECT_EQ(b.graphicsFrameMs[1], 490);
  EXPECT_EQ(b.graphicsFrameMs[2], 980);
  EXPECT_EQ(b.graphicsFrameMs[3], 1470);
  EXPECT_EQ(At(b.graphicsFrames[2], 64, 40), Colour(0));
  EXPECT_EQ(At(b.graphicsFrames[3], 64, 40), Colour(15));
  EXPECT_EQ(b.preloads, 1) << "the exchanged phase goes to the backend ahead";
}

TEST(ScreenView, BrightBlackPaperIsBlack) {
  std::vector<uint8_t> data(6912, 0);
  for (size_t i = 6144; i < 6912; ++i) data[i] = 0x41;  // BRIGHT, blue ink, black paper
  data[0] = 0x80;  // one ink pixel top left
  TempTree tree;
  const std::string path = WriteData(tree, 0, data);
  HeadlessBackend& b = StartHeadless();
  b.CharAt(13, 0);
  ScreenImageView(Entry('C', 6912, 27), 0, path);
  ASSERT_FALSE(b.graphicsFrames.empty());
  ExpectFrame(b.graphicsFrames.front(), [](int x, int y) {
    if (x < 66 && y < 42 && InPicture(x, y)) return 9;  // bright blue
    return 0;  // bright black paper and the border alike
  });
}

TEST(ScreenView, KeyInTheFirstSecondLeavesBeforeAnyCellFlashed) {
  std::vector<uint8_t> data(6912, 0);
  for (size_t i = 6144; i < 6912; ++i) data[i] = 0xC7;  // every cell flashes
  TempTree tree;
  const std::string path = WriteData(tree, 0, data);
  HeadlessBackend& b = StartHeadless();
  b.ExtAt(0x3B, 900);  // F1, an extended key: both bytes are taken
  ScreenImageView(Entry('C', 6912, 27), 0, path);
  EXPECT_TRUE(b.ScriptDone());
  ASSERT_FALSE(b.graphicsFrames.empty());
  for (const GraphicsFrame& f : b.graphicsFrames) EXPECT_EQ(At(f, 100, 100), Colour(0)) << "paper, never ink";
  EXPECT_LT(b.sleptMs, 1000);
  EXPECT_FALSE(KeyWaiting()) << "the key was consumed";
  EXPECT_FALSE(b.inGraphics);
}

TEST(ScreenView, UnreadableImageShowsTheFillPicture) {
  TempTree tree;
  HeadlessBackend& b = StartHeadless();
  b.CharAt(27, 0);
  EXPECT_EQ(ScreenImageView(Entry('C', 6912, 27), 0, tree.Host("missing.trd")), 255);
  ASSERT_FALSE(b.graphicsFrames.empty());
  ExpectFrame(b.graphicsFrames.front(), [](int x, int y) { return InPicture(x, y) ? 7 : 0; });
}

// An image that ends inside the picture: what was read shows, the rest is
// the fill.
TEST(ScreenView, ShortImageKeepsTheFillBeyondItsEnd) {
  TempTree tree;
  const std::string path = WriteData(tree, 512, std::vector<uint8_t>(32, 0xFF));
  HeadlessBackend& b = StartHeadless();
  b.CharAt(27, 0);
  ScreenImageView(Entry('C', 6912, 27), 512, path);
  ASSERT_FALSE(b.graphicsFrames.empty());
  ExpectFrame(b.graphicsFrames.front(), [](int x, int y) {
    if (!InPicture(x, y)) return 0;
    return (y - 40) / 2 == 0 ? 0 : 7;
  });
}

}  // namespace

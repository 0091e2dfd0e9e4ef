// pelmora-cli screen: the PNG pictures compared pixel by pixel with the
// frame the screen view shows on the headless backend.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "formats/image_fixture.h"
#include "platform/headless.h"
#include "png_reader.h"
#include "viewer/screen_view.h"

namespace {

// Compares the PNG files written by pelmora-cli screen with the frames that the screen view draws
// on the headless backend for the same bytes. The test picture reaches the program as a raw file
// or inside a TRD image, and the view directly in this process; both results are then read as RGB
// values and compared point by point. The runner joins standard error to the output, so a failed
// check can print the message, and returns -1 when the program did not start or did not exit
// normally. Refusals are checked by what they leave on disk.
int ScreenCliRunCli(const std::string& arguments, std::string* errors = nullptr) {
  const std::string command = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // Handed over whatever the exit status turns out to be, since the refusal tests need the message
  // of a failed run.
  if (errors) *errors = out;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture with every colour, BRIGHT and FLASH cells.
Bytes TestScreen() {
  Bytes s(6912);
  for (size_t i = 0; i < 6144; ++i) s[i] = static_cast<uint8_t>((i * 37) ^ (i >> 3));
  // The last 768 bytes are the attributes, one per cell. The first is 6144 * 11 + 192, which is
  // 192 in a byte: FLASH and BRIGHT set. The shifted term grows by one for each row of 32 cells.
  for (size_t i = 6144; i < 6912; ++i) s[i] = static_cast<uint8_t>(i * 11 + (i >> 5));
  return s;
}

// The frames the view shows for the bytes: the first, and one of the other
// phase.
void ViewFrames(const Bytes& screenBytes, GraphicsFrame& normal, GraphicsFrame& flashed) {
  HeadlessBackend& b = StartHeadless();
  b.CharAt(' ', 1200);
  ShowScreenPicture(ScreenFromBytes(screenBytes));
  // Frame 2 is read below, so fewer than three must stop here. ASSERT returns from this function
  // alone; the calling test goes on.
  ASSERT_GE(b.graphicsFrames.size(), 3u);
  normal = b.graphicsFrames[0];
  flashed = b.graphicsFrames[2];
}

uint32_t FrameRgb(const GraphicsFrame& f, int x, int y) {
  // A frame holds palette indexes row by row, so the index must go through that frame's own
  // palette before it can be compared with a PNG's RGB value.
  return PaletteRgb(f, f.pixels[static_cast<size_t>(y) * GraphicsFrame::Width + static_cast<size_t>(x)]);
}

TEST(ScreenCli, BorderPictureIsTheShownFramePixelForPixel) {
  ScratchDir dir;
  const Bytes screen = TestScreen();
  WriteBytes(dir.File("pic.scr"), screen);
  std::string out;
  ASSERT_EQ(ScreenCliRunCli("screen '" + dir.File("pic.scr") + "' --png '" + dir.File("pic.png") + "' --border --flash", &out), 0)
      << out;
  GraphicsFrame normal, flashed;
  ViewFrames(screen, normal, flashed);
  RgbPicture a, b;
  ASSERT_TRUE(ReadPngFile(dir.File("pic.png"), a));
  // With --flash the second phase goes into a file of its own, with "-flash" put before the
  // extension.
  ASSERT_TRUE(ReadPngFile(dir.File("pic-flash.png"), b));
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(a.height, 480);
  // Limits the output when the pictures differ widely: one point can add two failures, so at most
  // six are reported for 307200 points.
  int faults = 0;
  for (int y = 0; y < 480 && faults < 5; ++y)
    for (int x = 0; x < 640 && faults < 5; ++x) {
      if (a.At(x, y) != FrameRgb(normal, x, y)) {
        ADD_FAILURE() << "normal phase differs at (" << x << ", " << y << ")";
        ++faults;
      }
      if (b.At(x, y) != FrameRgb(flashed, x, y)) {
        ADD_FAILURE() << "FLASH phase differs at (" << x << ", " << y << ")";
        ++faults;
      }
    }
  // Equal pictures would mean that the FLASH comparison above proved nothing.
  EXPECT_NE(a.rgb, b.rgb) << "the test picture has FLASH cells";
}

// 256 x 192 by default, each ZX pixel once; --scale 3 makes 3 x 3 blocks.
TEST(ScreenCli, PlainAndScaledPicturesSampleTheFrame) {
  ScratchDir dir;
  const Bytes screen = TestScreen();
  ImageBuilder image;
  image.AddFile({"pic", 'C', 16384, 6912, 27}, 1);
  image.FillSectors(16, 27, [&] {
    Bytes data(27 * 256, 0);
    std::copy(screen.begin(), screen.end(), data.begin());
    return data;
  }());
  image.Save(dir.File("a.trd"));
  std::string out;
  ASSERT_EQ(ScreenCliRunCli("screen '" + dir.File("a.trd") + "' pic.C --png '" + dir.File("one.png") + "'", &out), 0) << out;
  ASSERT_EQ(ScreenCliRunCli("screen '" + dir.File("a.trd") + "' '#0' --png '" + dir.File("three.png") + "' --scale 3", &out), 0)
      << out;
  GraphicsFrame normal, flashed;
  ViewFrames(screen, normal, flashed);
  RgbPicture one, three;
  ASSERT_TRUE(ReadPngFile(dir.File("one.png"), one));
  ASSERT_TRUE(ReadPngFile(dir.File("three.png"), three));
  ASSERT_EQ(one.width, 256);
  ASSERT_EQ(one.height, 192);
  ASSERT_EQ(three.width, 768);
  ASSERT_EQ(three.height, 576);
  int faults = 0;
  for (int y = 0; y < 192 && faults < 5; ++y)
    for (int x = 0; x < 256 && faults < 5; ++x) {
      // The ZX picture starts at (64, 40) in the frame and each of its pixels covers 2 x 2 points;
      // the + 1 takes the lower right one. Pixel (255, 191) is read at (575, 423).
      const uint32_t shown = FrameRgb(normal, 64 + 2 * x + 1, 40 + 2 * y + 1);
      // Two opposite corners stand for the 3 x 3 block: pixel (255, 191) is checked at (765, 573)
      // and (767, 575).
      if (one.At(x, y) != shown || three.At(3 * x, 3 * y) != shown || three.At(3 * x + 2, 3 * y + 2) != shown) {
        ADD_FAILURE() << "ZX pixel (" << x << ", " << y << ") differs";
        ++faults;
      }
    }
}

TEST(ScreenCli, RefusalsLeaveNoFile) {
  ScratchDir dir;
  WriteBytes(dir.File("pic.scr"), TestScreen());
  ImageBuilder image;
  image.AddFile({"pic", 'C', 16384, 6912, 27}, 1);
  image.Save(dir.File("a.trd"));
  std::string out;
  EXPECT_EQ(ScreenCliRunCli("screen '" + dir.File("a.trd") + "' nothere.C --png '" + dir.File("x.png") + "'", &out), 1);
  EXPECT_NE(out.find("no file \"nothere.C\""), std::string::npos) << out;
  EXPECT_EQ(ScreenCliRunCli("screen '" + dir.File("pic.scr") + "' --png '" + dir.File("x.png") + "' --scale 0", &out), 1);
  // Covers both refusals above, as they name the same output file.
  EXPECT_FALSE(FileThere(dir.File("x.png")));
  // An existing picture is replaced only with --force.
  const Bytes old = Pattern(100, 5);
  // These bytes are no PNG, so reading a picture from the same path at the end proves that --force
  // replaced them.
  WriteBytes(dir.File("x.png"), old);
  EXPECT_EQ(ScreenCliRunCli("screen '" + dir.File("pic.scr") + "' --png '" + dir.File("x.png") + "'", &out), 1);
  EXPECT_NE(out.find("give --force"), std::string::npos) << out;
  EXPECT_EQ(ReadBytes(dir.File("x.png")), old);
  EXPECT_EQ(ScreenCliRunCli("screen '" + dir.File("pic.scr") + "' --png '" + dir.File("x.png") + "' --force", &out), 0) << out;
  RgbPicture pic;
  EXPECT_TRUE(ReadPngFile(dir.File("x.png"), pic));
}

}  // namespace

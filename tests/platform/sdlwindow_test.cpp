// The desktop window of the graphics screen, on SDL's offscreen video
// driver (no display needed): the pixels it shows and the keys it gives.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/sdlwindow.h"

namespace {

class GraphicsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string reason;
    if (!OpenGraphicsWindow(reason)) GTEST_SKIP() << "SDL cannot open even an offscreen window: " << reason;
  }
  void TearDown() override {
    CloseGraphicsWindow();
    unsetenv("SDL_VIDEODRIVER");
  }
};

TEST_F(GraphicsWindowTest, ShowsTheFramePixelForPixel) {
  GraphicsFrame frame;
  for (int i = 0; i < 16; ++i)
    frame.palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i * 4), static_cast<uint8_t>(63 - i * 4),
                                             static_cast<uint8_t>((i * 21) % 64)};
  for (int y = 0; y < GraphicsFrame::Height; ++y)
    for (int x = 0; x < GraphicsFrame::Width; ++x)
      frame.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] = static_cast<uint8_t>((x ^ y) & 15);
  ShowInGraphicsWindow(frame);
  std::vector<uint32_t> shown;
  ASSERT_TRUE(ReadGraphicsWindow(shown));
  int faults = 0;
  for (int y = 0; y < GraphicsFrame::Height && faults < 5; ++y)
    for (int x = 0; x < GraphicsFrame::Width && faults < 5; ++x) {
      const auto& c = frame.palette[static_cast<size_t>((x ^ y) & 15)];
      const uint32_t expected = static_cast<uint32_t>(c[0] * 255 / 63) << 16 |
                                static_cast<uint32_t>(c[1] * 255 / 63) << 8 | static_cast<uint32_t>(c[2] * 255 / 63);
      if (shown[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] != expected) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        ++faults;
      }
    }
}

TEST_F(GraphicsWindowTest, KeysOfTheWindowAreThoseOfThePcKeyboard) {
  auto push = [](SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  // SDL's poll stops once at the end of each batch of events it gathered,
  // so a key pushed meanwhile comes at the next look or the one after.
  auto next = [](KeyEvent& key) {
    for (int look = 0; look < 3; ++look)
      if (PollGraphicsWindow(key)) return true;
    return false;
  };
  KeyEvent key;
  while (next(key)) {
  }
  push(SDLK_F1);
  ASSERT_TRUE(next(key));
  EXPECT_EQ(key, (KeyEvent{0, 0x3B, 0}));
  push(SDLK_DOWN);
  ASSERT_TRUE(next(key));
  EXPECT_EQ(key, (KeyEvent{0, 0x50, 0}));
  push(SDLK_ESCAPE);
  ASSERT_TRUE(next(key));
  EXPECT_EQ(key.ch, 27);
  push(SDLK_c, KMOD_LCTRL);
  ASSERT_TRUE(next(key));
  EXPECT_EQ(key.ch, 3);
  // A character key gives its character through the text event.
  push(SDLK_a);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "a");
  SDL_PushEvent(&text);
  ASSERT_TRUE(next(key));
  EXPECT_EQ(key.ch, 'a');
  EXPECT_FALSE(next(key));
  // Closing the window is Esc.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  ASSERT_TRUE(next(key));
  EXPECT_EQ(key.ch, 27);
}

}  // namespace

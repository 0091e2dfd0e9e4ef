// The screen picture on a real pseudo-terminal: the terminal's answers pick
// the way it is drawn, the bytes follow the kitty graphics and sixel forms,
// a blink costs little, and whatever was drawn is removed on every way out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "png_reader.h"
#include "viewer/screen_view.h"

namespace {

constexpr char Leave[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A child on the slave side of a new pseudo-terminal of 120 x 40 cells of
// 8 x 16 pixels, with the environment variable set as given.
class GraphicsChild {
 public:
  GraphicsChild(const std::function<void()>& body, const char* override = nullptr) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    const std::string slaveName = ptsname(master_);
    slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_col = 120;
    ws.ws_row = 40;
    ws.ws_xpixel = 960;
    ws.ws_ypixel = 640;
    ioctl(master_, TIOCSWINSZ, &ws);
    tcgetattr(slave_, &original_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int fd = open(slaveName.c_str(), O_RDWR);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
      close(master_);
      close(slave_);
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      if (override) setenv("PELMORA_GRAPHICS", override, 1);
      else unsetenv("PELMORA_GRAPHICS");
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("TERM", "xterm-256color", 1);
      body();
      _exit(98);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~GraphicsChild() {
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }
  void Resize(int columns, int rows, int xPixels, int yPixels) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(xPixels);
    ws.ws_ypixel = static_cast<unsigned short>(yPixels);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool WaitFor(const std::string& text, size_t from = 0, int timeoutMs = 10000) {
    const int64_t end = NowMs() + timeoutMs;
    while (output_.find(text, from) == std::string::npos) {
      if (NowMs() > end) return false;
      Drain(10);
    }
    return true;
  }
  int Wait(int timeoutMs = 10000) {
    const int64_t end = NowMs() + timeoutMs;
    int status = 0;
    for (;;) {
      Drain(5);
      if (waitpid(pid_, &status, WNOHANG) == pid_) break;
      if (NowMs() > end) {
        ADD_FAILURE() << "the child did not end";
        return -1;
      }
    }
    Drain(20);
    finished_ = true;
    return status;
  }
  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }
  termios Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& Original() const { return original_; }

 private:
  void Drain(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<size_t>(n));
    }
  }
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool finished_ = false;
  termios original_{};
  std::string output_;
};

// White paper everywhere, the top-left cell FLASH BRIGHT white on black with
// its left half ink.
ScreenBuffer FlashScreen() {
  ScreenBuffer s;
  ClearScreenBuffer(s);
  for (int k = 0; k < 8; ++k) s[ScreenBitmapOffset(0, k, 0)] = 0xF0;
  s[ScreenBitmapBytes] = 0xC7;
  return s;
}

// The child: the terminal taken, the picture shown until a key, then the
// text screen back and the program ended.
void ShowPictureThenExit() {
  std::string reason;
  ConsoleBackend* backend = StartTerminalBackend(reason);
  if (!backend) _exit(99);
  SetConsoleBackend(backend);
  InstallExitHandlers();
  ShowScreenPicture(FlashScreen());
  backend->Present(Console);
  ExitProgram(0);
}

std::vector<uint8_t> FromBase64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

// The payload of the kitty transmission that begins at `at`, over its chunks.
std::string KittyPayload(const std::string& out, size_t at) {
  std::string payload;
  for (;;) {
    const size_t end = out.find("\x1b\\", at);
    const std::string body = out.substr(at + 3, end - at - 3);
    const size_t semi = body.find(';');
    payload += body.substr(semi + 1);
    if (body.substr(0, semi).find("m=1") == std::string::npos) return payload;
    at = out.find("\x1b_G", end);
  }
}

uint32_t Rgb8(int r6, int g6, int b6) {
  return static_cast<uint32_t>(r6 * 255 / 63) << 16 | static_cast<uint32_t>(g6 * 255 / 63) << 8 |
         static_cast<uint32_t>(b6 * 255 / 63);
}

TEST(GraphicsPty, KittyTerminalGetsThePngOnceAndBlinksByPlacement) {
  GraphicsChild child(ShowPictureThenExit);
  ASSERT_TRUE(child.WaitFor("\x1b[c")) << "the queries end with device attributes";
  EXPECT_NE(child.Output().find("a=q"), std::string::npos);
  child.Send("\x1b_Gi=7300;OK\x1b\\\x1b[?62;22c");
  ASSERT_TRUE(child.WaitFor("a=T,f=100"));
  ASSERT_TRUE(child.WaitFor("a=p,", 0, 5000)) << "a blink within a few seconds";
  const size_t blinkAt = child.Output().find("a=p,");
  child.Send("x");
  ASSERT_TRUE(child.WaitFor(Leave));
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string& out = child.Output();

  // The picture: placed at its cell, 640 x 480 as a PNG of the exact colours.
  const size_t sent = out.find("\x1b_Ga=T");
  EXPECT_EQ(out.rfind("\x1b[6;21H", sent), sent - 7) << "centred on 120 x 40 cells of 8 x 16";
  RgbPicture pic;
  ASSERT_TRUE(ReadPngBytes(FromBase64(KittyPayload(out, sent)), pic));
  ASSERT_EQ(pic.width, 640);
  ASSERT_EQ(pic.height, 480);
  EXPECT_EQ(pic.At(0, 0), 0u) << "black border";
  EXPECT_EQ(pic.At(64, 40), Rgb8(63, 63, 63)) << "bright white ink";
  EXPECT_EQ(pic.At(79, 55), 0u) << "black paper";
  EXPECT_EQ(pic.At(300, 200), Rgb8(42, 42, 42)) << "white paper";
  // The other phase went ahead, not shown.
  const size_t preload = out.find("\x1b_Ga=t,f=100");
  ASSERT_NE(preload, std::string::npos);
  RgbPicture other;
  ASSERT_TRUE(ReadPngBytes(FromBase64(KittyPayload(out, preload)), other));
  EXPECT_EQ(other.At(64, 40), 0u);
  EXPECT_EQ(other.At(79, 55), Rgb8(63, 63, 63));
  // A blink: one placement and one placement deleted, a few dozen bytes.
  const size_t blinkEnd = out.find("\x1b_G", out.find("a=d,d=i", blinkAt));
  EXPECT_LT(out.find("a=d,d=i", blinkAt) - out.rfind("\x1b[", blinkAt), 100u);
  EXPECT_NE(blinkEnd, std::string::npos);
  // Leaving deletes both images before the text screen is drawn again.
  const size_t del1 = out.find("a=d,d=I,i=7301"), del2 = out.find("a=d,d=I,i=7302");
  EXPECT_NE(del1, std::string::npos);
  EXPECT_NE(del2, std::string::npos);
  EXPECT_LT(std::max(del1, del2), out.rfind("\x1b[2J"));
  termios now = child.Modes();
  EXPECT_EQ(now.c_lflag, child.Original().c_lflag);
}

TEST(GraphicsPty, SixelTerminalGetsTheWholePictureThenTheFlashingCellOnly) {
  GraphicsChild child(ShowPictureThenExit);
  ASSERT_TRUE(child.WaitFor("\x1b[c"));
  child.Send("\x1b[?62;4;22c");  // sixel, no kitty answer
  ASSERT_TRUE(child.WaitFor("\x1bP0;1;0q"));
  const size_t first = child.Output().find("\x1bP0;1;0q");
  ASSERT_TRUE(child.WaitFor("\x1b\\", first));
  ASSERT_TRUE(child.WaitFor("\x1bP0;1;0q", first + 10, 5000)) << "a blink within a few seconds";
  child.Send("\x1b[B");  // Down, an extended key
  ASSERT_TRUE(child.WaitFor(Leave));
  child.Wait();
  const std::string& out = child.Output();
  EXPECT_EQ(out.find("\x1b_Ga=T"), std::string::npos) << "no kitty picture";
  EXPECT_EQ(out.rfind("\x1b[6;21H", first), first - 7);
  EXPECT_EQ(out.compare(first + 8, 14, "\"1;1;640;480#0"), 0) << out.substr(first, 40);
  const size_t firstEnd = out.find("\x1b\\", first);
  const size_t blink = out.find("\x1bP0;1;0q", firstEnd);
  const size_t blinkEnd = out.find("\x1b\\", blink);
  // The flashing cell's rectangle of terminal cells, at its cell.
  EXPECT_EQ(out.rfind("\x1b[8;29H", blink), blink - 7) << out.substr(blink - 12, 20);
  // (x 64..79, y 40..55 lie in cells 8..9 and rows 2..3 of the picture.)
  EXPECT_EQ(out.compare(blink + 8, 12, "\"1;1;16;32#0"), 0) << out.substr(blink, 40);
  EXPECT_LT(blinkEnd - blink, firstEnd - first);
  EXPECT_GT(out.rfind("\x1b[2J"), blinkEnd) << "the text screen is drawn again over the picture";
}

TEST(GraphicsPty, OverrideChoosesBlocksOverAKittyAnswer) {
  GraphicsChild child(ShowPictureThenExit, "blocks");
  ASSERT_TRUE(child.WaitFor("\x1b[c"));
  child.Send("\x1b_Gi=7300;OK\x1b\\\x1b[?62;4;22c");
  ASSERT_TRUE(child.WaitFor("\xe2\x96")) << "block characters (U+2580..U+259F)";
  child.Send("q");
  ASSERT_TRUE(child.WaitFor(Leave));
  child.Wait();
  EXPECT_EQ(child.Output().find("\x1b_Ga=T"), std::string::npos);
  EXPECT_EQ(child.Output().find("\x1bP0;1;0q"), std::string::npos);
}

TEST(GraphicsPty, SilentTerminalGetsBlocksAfterAShortWait) {
  GraphicsChild child(ShowPictureThenExit);
  ASSERT_TRUE(child.WaitFor("\x1b[c"));
  const int64_t start = NowMs();
  ASSERT_TRUE(child.WaitFor("\xe2\x96")) << "block characters (U+2580..U+259F)";
  EXPECT_GE(NowMs() - start, 300) << "the answers were waited for";
  child.Send("q");
  ASSERT_TRUE(child.WaitFor(Leave));
  child.Wait();
}

// A key typed before the terminal answered is kept, not lost or mistaken.
TEST(GraphicsPty, KeyBeforeTheAnswersEndsThePicture) {
  GraphicsChild child(ShowPictureThenExit);
  ASSERT_TRUE(child.WaitFor("\x1b[c"));
  child.Send("z\x1b[?62;4;22c");
  ASSERT_TRUE(child.WaitFor(Leave)) << child.Output().substr(0, 300);
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(GraphicsPty, KilledWhileShowingDeletesTheKittyImages) {
  GraphicsChild child(ShowPictureThenExit);
  ASSERT_TRUE(child.WaitFor("\x1b[c"));
  child.Send("\x1b_Gi=7300;OK\x1b\\\x1b[?62;22c");
  ASSERT_TRUE(child.WaitFor("a=t,f=100"));
  const size_t before = child.Output().size();
  kill(child.Pid(), SIGTERM);
  ASSERT_TRUE(child.WaitFor(Leave, before));
  child.Wait();
  const std::string tail = child.Output().substr(before);
  EXPECT_NE(tail.find("\x1b_Ga=d,d=I,i=7301,q=2\x1b\\\x1b_Ga=d,d=I,i=7302,q=2\x1b\\"), std::string::npos);
  EXPECT_LT(tail.find("a=d,d=I"), tail.find(Leave));
  termios now = child.Modes();
  EXPECT_EQ(now.c_lflag, child.Original().c_lflag);
}

}  // namespace

namespace {

// A resize while the picture is shown lays it out again: the kitty images
// are deleted and the picture placed at its new cell, scaled to fit.
TEST(GraphicsPty, ResizeRedrawsThePictureForTheNewSize) {
  GraphicsChild child(ShowPictureThenExit);
  ASSERT_TRUE(child.WaitFor("\x1b[c"));
  child.Send("\x1b_Gi=7300;OK\x1b\\\x1b[?62;22c");
  ASSERT_TRUE(child.WaitFor("a=t,f=100"));
  const size_t before = child.Output().size();
  child.Resize(80, 25, 640, 400);  // 8 x 16 cells: 640 x 384 without the last row
  ASSERT_TRUE(child.WaitFor("a=T,f=100", before));
  const std::string tail = child.Output().substr(before);
  EXPECT_LT(tail.find("a=d,d=I"), tail.find("a=T,f=100")) << "the old images go first";
  EXPECT_NE(tail.find("\x1b[1;9H\x1b_Ga=T"), std::string::npos) << "512 x 384 from column 9";
  EXPECT_NE(tail.find(",c=64,r=24"), std::string::npos);
  child.Send("q");
  ASSERT_TRUE(child.WaitFor(Leave, before));
  child.Wait();
}

}  // namespace

// PNG pictures and whole-file replacement: the N-th write failing, and a
// writer killed part way, leave the old file or the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "formats/image_fixture.h"
#include "platform/pngfile.h"
#include "png_reader.h"

namespace {

std::vector<std::string> PngfileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PngFile, IndexedPictureReadsBackWithItsColours) {
  ScratchDir dir;
  // 5 x 3 pixels of four colours.
  const std::vector<uint8_t> pixels = {0, 1, 2, 3, 0, 3, 2, 1, 0, 3, 1, 1, 1, 1, 2};
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00AA55, 0x123456};
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodeIndexedPng(5, 3, pixels, palette, png));
  int error = -1;
  ASSERT_TRUE(ReplaceFileWhole(dir.File("p.png"), png, &error));
  EXPECT_EQ(error, 0);
  RgbPicture pic;
  ASSERT_TRUE(ReadPngFile(dir.File("p.png"), pic));
  ASSERT_EQ(pic.width, 5);
  ASSERT_EQ(pic.height, 3);
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pic.rgb[i], palette[pixels[i]]) << "pixel " << i;
}

TEST(PngFile, RefusesPixelsThatDoNotMatchTheSize) {
  std::vector<uint8_t> png;
  const std::vector<uint32_t> palette = {0, 0xFFFFFF};
  EXPECT_FALSE(EncodeIndexedPng(4, 4, std::vector<uint8_t>(15, 0), palette, png));
  EXPECT_FALSE(EncodeIndexedPng(0, 4, {}, palette, png));
}

// Every write of a three-block file failing in turn: the old file stays as
// it was and nothing else appears in the directory.
TEST(PngFile, FailingWriteKeepsTheOldFile) {
  ScratchDir dir;
  const Bytes old = Pattern(1000, 3);
  WriteBytes(dir.File("out.png"), old);
  const Bytes fresh = Pattern(3 * 65536 + 17, 9);
  for (int n = 1; n <= 4; ++n) {
    int error = 0;
    EXPECT_FALSE(ReplaceFileWhole(dir.File("out.png"), fresh, &error, n)) << "write " << n;
    EXPECT_EQ(error, 101) << "a full disk";
    EXPECT_EQ(ReadBytes(dir.File("out.png")), old);
    EXPECT_EQ(PngfileNames(dir.Path()), std::vector<std::string>{"out.png"});
  }
  EXPECT_TRUE(ReplaceFileWhole(dir.File("out.png"), fresh, nullptr));
  EXPECT_EQ(ReadBytes(dir.File("out.png")), fresh);
  EXPECT_EQ(PngfileNames(dir.Path()), std::vector<std::string>{"out.png"});
}

TEST(PngFile, MissingDirectoryIsReported) {
  ScratchDir dir;
  int error = 0;
  EXPECT_FALSE(ReplaceFileWhole(dir.File("no/such/out.png"), Bytes(10, 1), &error));
  EXPECT_NE(error, 0);
}

// A writer killed at many moments: out.png is always the old bytes or the
// new ones, and a name other than out.png only ever holds the new bytes
// whole.
TEST(PngFile, KilledWriterLeavesOldOrNewFile) {
  ScratchDir dir;
  const Bytes old = Pattern(5000, 1);
  const Bytes fresh = Pattern(8 << 20, 2);  // long enough to be caught part way
  bool sawOld = false, sawNew = false;
  for (int attempt = 0; attempt < 24; ++attempt) {
    WriteBytes(dir.File("out.png"), old);
    const pid_t pid = fork();
    if (pid == 0) {
      ReplaceFileWhole(dir.File("out.png"), fresh, nullptr);
      _exit(0);
    }
    usleep(static_cast<useconds_t>(attempt * 1500));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const Bytes now = ReadBytes(dir.File("out.png"));
    ASSERT_TRUE(now == old || now == fresh) << "attempt " << attempt << ": " << now.size() << " bytes";
    sawOld = sawOld || now == old;
    sawNew = sawNew || now == fresh;
    for (const std::string& name : PngfileNames(dir.Path())) {
      if (name == "out.png") continue;
      EXPECT_EQ(ReadBytes(dir.File(name)), fresh) << name << " is a part of a file";
      std::filesystem::remove(dir.File(name));
    }
  }
  EXPECT_TRUE(sawOld) << "no kill came before the file was replaced";
  if (!sawNew) std::printf("note: no writer finished before its kill\n");
}

}  // namespace

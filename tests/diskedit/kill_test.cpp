// The image is whole whenever the process dies: a child saves tracks and
// puts chunks in over and over, and is killed at an arbitrary moment.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "diskedit/chunk_core.h"
#include "diskedit/track_core.h"
#include "formats/image_fixture.h"

namespace {

// Runs body(i) for i = 0, 1, 2 ... in a child that reports each completed
// call through a pipe; kills it after `completed` reports.
template <typename Body>
void KillAfter(int completed, Body body) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    for (int i = 0;; ++i) {
      body(i);
      if (write(fds[1], "x", 1) != 1) _exit(1);
    }
  }
  close(fds[1]);
  char c;
  for (int k = 0; k < completed; ++k) ASSERT_EQ(read(fds[0], &c, 1), 1);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  EXPECT_TRUE(WIFSIGNALED(status));
}

bool AllEqual(const Bytes& b, size_t from, size_t count, uint8_t value) {
  return std::all_of(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + count),
                     [value](uint8_t x) { return x == value; });
}

TEST(DiskEditKillTest, ATrackSaveIsTheOldTrackOrTheNewWheneverTheProcessDies) {
  ScratchDir dir;
  const std::string image = dir.File("disk.trd");
  const Bytes original = Pattern(TrdImageSize, 6);
  WriteBytes(image, original);
  TrackData a, b;
  a.fill(0xAA);
  b.fill(0x55);
  for (int round = 0; round < 24; ++round) {
    KillAfter(1 + round % 4, [&](int i) {
      int error = 0;
      WriteImageTrack(image, 7, i % 2 ? a : b, error);
    });
    const Bytes after = ReadBytes(image);
    ASSERT_EQ(after.size(), TrdImageSize);
    EXPECT_TRUE(AllEqual(after, 7 * 4096, 4096, 0xAA) || AllEqual(after, 7 * 4096, 4096, 0x55)) << round;
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 7 * 4096, original.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 8 * 4096, after.end(), original.begin() + 8 * 4096));
  }
}

TEST(DiskEditKillTest, AChunkInputIsAllOrNothingWheneverTheProcessDies) {
  ScratchDir dir;
  const std::string image = dir.File("disk.trd");
  const Bytes original = Pattern(TrdImageSize, 7);
  WriteBytes(image, original);
  WriteBytes(dir.File("a.$C"), HoBetaBytes({"a", 'C', 0, 65280, 255}, Bytes(65280, 0xAA)));
  WriteBytes(dir.File("b.$C"), HoBetaBytes({"b", 'C', 0, 65280, 255}, Bytes(65280, 0x55)));
  constexpr uint32_t at = 1000;
  for (int round = 0; round < 16; ++round) {
    KillAfter(1 + round % 3, [&](int i) {
      uint32_t written = 0;
      int error = 0;
      InputChunk(image, at, 65280, dir.File(i % 2 ? "a.$C" : "b.$C"), written, error);
    });
    const Bytes after = ReadBytes(image);
    ASSERT_EQ(after.size(), TrdImageSize);
    EXPECT_TRUE(AllEqual(after, at, 65280, 0xAA) || AllEqual(after, at, 65280, 0x55)) << round;
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + at, original.begin()));
    EXPECT_TRUE(std::equal(after.begin() + at + 65280, after.end(), original.begin() + at + 65280));
  }
}

}  // namespace

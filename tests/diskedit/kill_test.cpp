// The image is whole whenever the process dies: a child saves tracks over
// and over, or puts a chunk in at a moment that the kill window moves
// towards the work, and is killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "diskedit/chunk_core.h"
#include "diskedit/track_core.h"
#include "formats/image_fixture.h"
#include "kill_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the work once in a child and kills it after the delay, unless it
// ended first; true when it ran to its end.
template <typename Work>
bool RunKilledAfter(std::chrono::microseconds delay, Work work) {
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  const auto deadline = Clock::now() + delay;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto now = Clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::microseconds(100)));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename Work>
std::chrono::microseconds TimeOf(Work work) {
  const auto t0 = Clock::now();
  RunKilledAfter(std::chrono::seconds(30), work);
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
}

bool AllEqual(const Bytes& b, size_t from, size_t count, uint8_t value) {
  return std::all_of(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + count),
                     [value](uint8_t x) { return x == value; });
}

size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

// Runs body(i) for i = 0, 1, 2 ... in a child that reports each completed
// call through a pipe; kills it after `completed` reports. A track goes in
// with one write in place, which a kill cannot split: the kill lands in the
// run of saves, before or after one.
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

// The changed image is made beside the old one and renamed over it: a kill
// inside leaves that work file, and the image old or new.
TEST(DiskEditKillTest, AChunkInputIsAllOrNothingWheneverTheProcessDies) {
  ScratchDir dir;
  const std::string image = dir.File("disk.trd");
  const Bytes original = Pattern(TrdImageSize, 7);
  WriteBytes(dir.File("a.$C"), HoBetaBytes({"a", 'C', 0, 65280, 255}, Bytes(65280, 0xAA)));
  constexpr uint32_t at = 1000;
  auto input = [&] {
    uint32_t written = 0;
    int error = 0;
    InputChunk(image, at, 65280, dir.File("a.$C"), written, error);
  };
  const auto clear = [&] {
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      if (e.path().filename() != "a.$C") std::filesystem::remove(e.path());
    WriteBytes(image, original);
  };
  clear();
  KillWindow window{0, static_cast<long>(TimeOf(input).count())};
  std::mt19937 random(37);
  int inside = 0, kills = 0;
  for (; MoreKills(kills, inside); ++kills) {
    clear();
    const auto delay = window.Next(random);
    const bool finished = RunKilledAfter(delay, input);
    const Bytes after = ReadBytes(image);
    ASSERT_EQ(after.size(), TrdImageSize);
    const bool isOld = after == original;
    const bool isNew = AllEqual(after, at, 65280, 0xAA) && std::equal(after.begin(), after.begin() + at, original.begin()) &&
                       std::equal(after.begin() + at + 65280, after.end(), original.begin() + at + 65280);
    ASSERT_TRUE(isOld || isNew) << "killed after " << delay.count() << " us";
    const bool workLeft = FilesIn(dir.Path()) > 2;
    inside += !finished && workLeft;
    window.Learn(delay, isOld && !workLeft, finished || (isNew && !workLeft));
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills";
}

}  // namespace

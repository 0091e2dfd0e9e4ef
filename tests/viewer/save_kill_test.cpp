// A save of the viewer killed (SIGKILL) at random moments: the image is
// afterwards the old one or the new one, whole, and the next save leaves
// no work file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "formats/image_fixture.h"
#include "kill_window.h"
#include "viewer/session_core.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the save in a child process and kills it after the delay (or lets it
// finish first). True when the child ran to its end.
bool SaveKilledAfter(std::chrono::microseconds delay, const std::string& path, const Bytes& bytes) {
  const pid_t pid = fork();
  if (pid == 0) _exit(WriteViewedBytes(path, 16 * 4096, bytes, nullptr) == SaveResult::Saved ? 0 : 1);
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

TEST(SaveKillTest, AKilledSaveLeavesTheOldImageOrTheNewOne) {
  ScratchDir dir;
  const std::string path = dir.File("img.trd");
  const Bytes original = Pattern(655360, 5);
  const Bytes fresh(49152, 0xC3);
  Bytes saved = original;
  std::copy(fresh.begin(), fresh.end(), saved.begin() + 16 * 4096);

  WriteBytes(path, original);
  const auto t0 = Clock::now();
  ASSERT_TRUE(SaveKilledAfter(std::chrono::seconds(30), path, fresh));
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);

  std::mt19937 random(20261224);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    WriteBytes(path, original);
    std::filesystem::remove(SaveWorkPath(path));
    const auto delay = window.Next(random);
    const bool finished = SaveKilledAfter(delay, path, fresh);
    const Bytes now = ReadBytes(path);
    const bool isOld = now == original, isNew = now == saved;
    ASSERT_TRUE(isOld || isNew) << "kill " << kills << " after " << delay.count() << " us";
    if (finished) {
      EXPECT_TRUE(isNew);
    }
    // A kill inside the save leaves its work file.
    const bool workLeft = FileThere(SaveWorkPath(path));
    inside += workLeft;
    window.Learn(delay, isOld && !workLeft, finished || (isNew && !workLeft));
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills";
  // The next save runs through and leaves no work file.
  WriteBytes(path, original);
  EXPECT_EQ(WriteViewedBytes(path, 16 * 4096, fresh, nullptr), SaveResult::Saved);
  EXPECT_TRUE(ReadBytes(path) == saved);
  EXPECT_FALSE(FileThere(SaveWorkPath(path)));
}

}  // namespace

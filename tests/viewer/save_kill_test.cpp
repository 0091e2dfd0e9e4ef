// A save of the viewer killed (SIGKILL) at random moments: the image is
// afterwards the old one or the new one, whole, and the next save leaves
// no work file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "formats/image_fixture.h"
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
  int killedOld = 0, killedNew = 0;
  for (int i = 0; i < 40; ++i) {
    WriteBytes(path, original);
    const auto delay = std::chrono::microseconds(random() % (full.count() + 1));
    const bool finished = SaveKilledAfter(delay, path, fresh);
    const Bytes now = ReadBytes(path);
    const bool isOld = now == original, isNew = now == saved;
    ASSERT_TRUE(isOld || isNew) << "kill " << i << " after " << delay.count() << " us";
    if (finished) {
      EXPECT_TRUE(isNew);
    } else {
      (isOld ? killedOld : killedNew) += 1;
    }
  }
  // The next save runs through and leaves no work file.
  WriteBytes(path, original);
  EXPECT_EQ(WriteViewedBytes(path, 16 * 4096, fresh, nullptr), SaveResult::Saved);
  EXPECT_TRUE(ReadBytes(path) == saved);
  EXPECT_FALSE(FileThere(SaveWorkPath(path)));
  std::printf("killed saves: %d left the old image, %d the new one\n", killedOld, killedNew);
}

}  // namespace

// The batch tool killed at random moments while it writes a tape's files
// into an image and while it writes image files onto a tape: the image is
// sound with the old files and then whole new ones; the tape is the old
// one or the complete new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/image_checks.h"
#include "formats/image_fixture.h"
#include "formats/tape_fixture.h"
#include "kill_window.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string TapeCli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";

pid_t StartCli(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = TapeCli;
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
    execv(TapeCli.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid, bool* killed = nullptr) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (killed) *killed = WIFSIGNALED(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TapeKillRunAndKill(const std::vector<std::string>& args, std::chrono::microseconds delay) {
  const pid_t pid = StartCli(args);
  // The kill moment is the point of the test, not a wait for something.
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  bool killed = false;
  Wait(pid, &killed);
  return killed;
}

// The files a killed run left beside the tape: its hidden work file.
std::vector<std::string> LeftBeside(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    if (name != "t.tap" && name != "i.trd") names.push_back(name);
  }
  return names;
}

}  // namespace

TEST(TapeKill, AddingATapeKilledAnywhereLeavesOldFilesPlusWholeNewOnes) {
  ScratchDir dir;
  ImageBuilder base;
  base.AddFile({"old", 'C', 0, 512, 2}, 3);
  const std::string image = dir.File("d.trd");
  tapefix::Bytes tape;
  std::vector<Bytes> datas;
  for (int i = 0; i < 60; ++i) {
    datas.push_back(tapefix::TapePattern(256 * 30, static_cast<uint8_t>(i)));
    tapefix::Append(tape, tapefix::TapFile(tapefix::Header(3, "f" + std::to_string(i), 256 * 30, 1000 + i, 32768),
                                           datas.back()));
  }
  WriteBytes(dir.File("big.tap"), tape);
  const std::vector<std::string> args = {"add", image, dir.File("big.tap")};
  // Entry e (from 1) must be file e - 1 with its 30 sectors whole.
  auto check = [&](const Bytes& got) -> std::string {
    if (!std::equal(base.bytes.begin(), base.bytes.begin() + 16, got.begin())) return "old entry changed";
    for (int e = 1; e < 128 && got[16 * e] != 0; ++e) {
      const std::string name(got.begin() + 16 * e, got.begin() + 16 * e + 8);
      if (name != ("f" + std::to_string(e - 1) + "       ").substr(0, 8))
        return "entry " + std::to_string(e) + " is " + name;
      const int at = 16 * got[16 * e + 15] + got[16 * e + 14];
      const Bytes& d = datas[static_cast<size_t>(e - 1)];
      if (!std::equal(d.begin(), d.end(), got.begin() + 256 * at)) return "entry " + std::to_string(e) + " not whole";
    }
    return {};
  };
  base.Save(image);
  const auto t0 = Clock::now();
  ASSERT_EQ(Wait(StartCli(args)), 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  ASSERT_EQ(ReadBytes(image)[2048 + 0xE4], 61);
  ASSERT_EQ(check(ReadBytes(image)), "");
  std::mt19937 random(23);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    base.Save(image);
    const auto delay = window.Next(random);
    const long at = delay.count();
    TapeKillRunAndKill(args, delay);
    const Bytes got = ReadBytes(image);
    ASSERT_EQ(ImageProblems(image), "") << "killed after " << at << " us";
    ASSERT_EQ(check(got), "") << "killed after " << at << " us";
    const int files = got[2048 + 0xE4];
    inside += files > 1 && files < 61;
    window.Learn(delay, files == 1, files == 61);
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills (a whole add takes " << full.count() << " us)";
}

TEST(TapeKill, ExtractToTapKilledAnywhereLeavesTheOldTapeOrTheNewOne) {
  ScratchDir dir;
  ImageBuilder image;
  for (int i = 0; i < 9; ++i) image.AddFile({"c" + std::to_string(i), 'C', 0, 255 * 256, 255}, static_cast<uint8_t>(i));
  image.Save(dir.File("i.trd"));
  const std::string tap = dir.File("t.tap");
  const Bytes old = tapefix::TapFile(tapefix::Header(3, "first", 3, 0, 32768), tapefix::TapePattern(3, 1));
  const std::vector<std::string> args = {"extract", "--append", "--tap", tap, dir.File("i.trd")};
  WriteBytes(tap, old);
  const auto t0 = Clock::now();
  ASSERT_EQ(Wait(StartCli(args)), 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  const Bytes complete = ReadBytes(tap);
  ASSERT_GT(complete.size(), 9u * 65280);
  std::mt19937 random(29);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    WriteBytes(tap, old);
    for (const std::string& name : LeftBeside(dir)) std::filesystem::remove(dir.File(name));
    const auto delay = window.Next(random);
    const long at = delay.count();
    const bool cut = TapeKillRunAndKill(args, delay);
    const Bytes got = ReadBytes(tap);
    ASSERT_TRUE(got == old || got == complete) << "killed after " << at << " us: " << got.size() << " bytes";
    // What a killed run can leave is its own hidden work file (the next run
    // replaces it), never a change to another file; left, it shows the kill
    // came inside the run.
    const std::vector<std::string> left = LeftBeside(dir);
    for (const std::string& name : left) EXPECT_EQ(name.rfind(".pelmora-t.tap", 0), 0u) << name;
    inside += cut && !left.empty();
    window.Learn(delay, cut && left.empty() && got == old, !cut || (left.empty() && got == complete));
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills (a whole extract takes " << full.count() << " us)";
}

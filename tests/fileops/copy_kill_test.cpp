// Copies and writes killed (SIGKILL) at random moments: afterwards the
// target is whole. A host file holds its old bytes or the new ones; an
// image passes its own checks and lists its old files plus whole copies
// in order; the next copy leaves no work file behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "fileops/copy_core.h"
#include "formats/image_checks.h"
#include "formats/image_fixture.h"
#include "kill_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the work in a child process and kills it after the delay (or lets
// it finish when it is quicker). Returns whether it ran to its end.
template <typename Work>
bool CopyKillRunKilledAfter(std::chrono::microseconds delay, Work work) {
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  // The kill lands at the delay, or not at all when the child is done first.
  const auto deadline = Clock::now() + delay;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto now = Clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::microseconds(200)));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The batch tool, its output thrown away.
void CopyKillRunCli(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  static std::string cli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";
  argv.push_back(cli.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  execv(cli.c_str(), argv.data());
  _exit(127);
}

template <typename Work>
std::chrono::microseconds CopyKillTimeOf(Work work) {
  const auto t0 = Clock::now();
  CopyKillRunKilledAfter(std::chrono::seconds(30), work);  // a full run, never killed in time
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Files of 20 sectors make the batches long enough for kills to land inside.
constexpr int kSectors = 20;

TEST(CopyKill, AHostCopyOverAnOldFileKilledAnywhereLeavesTheOldOrTheNewFile) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("to"));
  const Bytes newBytes = Pattern(8 << 20, 5), oldBytes = Pattern(3 << 20, 6);
  WriteBytes(dir.File("big.scl"), newBytes);
  const std::string source = dir.File("big.scl"), target = dir.File("to/big.scl");
  auto copy = [&] { CopyHostFile(source, target, false, nullptr, nullptr); };
  WriteBytes(target, oldBytes);
  const auto full = CopyKillTimeOf(copy);
  ASSERT_EQ(ReadBytes(target), newBytes);
  std::mt19937 r(11);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    WriteBytes(target, oldBytes);
    const auto delay = window.Next(r);
    const bool finished = CopyKillRunKilledAfter(delay, copy);
    const Bytes now = ReadBytes(target);
    ASSERT_TRUE(now == oldBytes || now == newBytes) << "killed after " << delay.count() << " us";
    // A kill inside the copy leaves its work file beside the target.
    const bool workLeft = Names(dir.File("to")).size() > 1;
    inside += workLeft;
    window.Learn(delay, now == oldBytes && !workLeft, finished || now == newBytes);
    // The next copy of the same target takes away what the killed one left.
    ASSERT_TRUE(CopyHostFile(source, target, false, nullptr, nullptr));
    EXPECT_EQ(Names(dir.File("to")), std::vector<std::string>{"big.scl"});
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills";
}

// The old files, then whole copies of the source's files in order.
std::string BatchProblems(const std::string& path, const Bytes& oldImage, int oldFiles, const Bytes& source) {
  if (std::string p = ImageProblems(path); !p.empty()) return p;
  const Bytes out = ReadBytes(path);
  Catalogue c;
  std::copy_n(out.begin(), c.size(), c.begin());
  const int end = CatalogueEnd(c);
  if (end < oldFiles) return "old files lost";
  for (int i = 0; i < oldFiles; ++i)
    if (!std::equal(out.begin() + 16 * i, out.begin() + 16 * i + 16, oldImage.begin() + 16 * i))
      return "old entry " + std::to_string(i) + " changed";
  for (int i = oldFiles; i < end; ++i) {
    const CatalogueEntry got = EntryAt(c, i);
    const int from = i - oldFiles;
    if (!std::equal(out.begin() + 16 * i, out.begin() + 16 * i + 14, source.begin() + 16 * from))
      return "entry " + std::to_string(i) + " is not the copy of source entry " + std::to_string(from);
    const int want = 16 + kSectors * from;  // the source's files follow each other from sector 16
    if (!std::equal(out.begin() + 256 * FirstLogicalSector(got),
                    out.begin() + 256 * (FirstLogicalSector(got) + kSectors), source.begin() + 256 * want))
      return "entry " + std::to_string(i) + " has wrong data";
  }
  return {};
}

TEST(CopyKill, AnImageCopyOf120FilesKilledAnywhereLeavesTheOldFilesPlusWholeCopies) {
  ScratchDir dir;
  ImageBuilder s, d;
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    s.AddFile({"f" + std::to_string(i), 'C', 0, 256 * kSectors, kSectors}, static_cast<uint8_t>(i));
    names.push_back("#" + std::to_string(i));
  }
  s.Save(dir.File("s.trd"));
  d.AddFile({"old1", 'C', 0, 512, 2}, 200);
  d.AddFile({"old2", 'B', 5, 5, 1}, 201);
  const std::string dst = dir.File("d.trd");
  std::vector<std::string> args = {"copy", dir.File("s.trd"), dst};
  args.insert(args.end(), names.begin(), names.end());
  auto copy = [&] { CopyKillRunCli(args); };
  d.Save(dst);
  const auto full = CopyKillTimeOf(copy);
  ASSERT_EQ(BatchProblems(dst, d.bytes, 2, s.bytes), "");
  ASSERT_EQ(ReadBytes(dst)[2048 + 0xE4], 122);
  std::mt19937 r(12);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    d.Save(dst);
    const auto delay = window.Next(r);
    CopyKillRunKilledAfter(delay, copy);
    ASSERT_EQ(BatchProblems(dst, d.bytes, 2, s.bytes), "") << "killed after " << delay.count() << " us";
    const int files = ReadBytes(dst)[2048 + 0xE4];
    inside += files > 2 && files < 122;
    window.Learn(delay, files == 2, files == 122);
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills";
}

TEST(CopyKill, AWriteOf120HoBetaFilesKilledAnywhereLeavesTheOldFilesPlusWholeOnes) {
  ScratchDir dir;
  ImageBuilder s, d;  // s: what the image holds when every file went in
  std::vector<std::string> args = {"add", dir.File("d.trd")};
  for (int i = 0; i < 120; ++i) {
    const FileSpec f{"h" + std::to_string(i), 'C', 0, 256 * kSectors, kSectors};
    const Bytes data = s.AddFile(f, static_cast<uint8_t>(i));
    char name[16];
    std::snprintf(name, sizeof name, "h%03d.$C", i);
    WriteBytes(dir.File(name), HoBetaBytes(f, data));
    args.push_back(dir.File(name));
  }
  d.AddFile({"old1", 'C', 0, 512, 2}, 200);
  d.AddFile({"old2", 'B', 5, 5, 1}, 201);
  const std::string dst = dir.File("d.trd");
  auto write = [&] { CopyKillRunCli(args); };
  d.Save(dst);
  const auto full = CopyKillTimeOf(write);
  ASSERT_EQ(BatchProblems(dst, d.bytes, 2, s.bytes), "");
  ASSERT_EQ(ReadBytes(dst)[2048 + 0xE4], 122);
  std::mt19937 r(13);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    d.Save(dst);
    const auto delay = window.Next(r);
    CopyKillRunKilledAfter(delay, write);
    ASSERT_EQ(BatchProblems(dst, d.bytes, 2, s.bytes), "") << "killed after " << delay.count() << " us";
    const int files = ReadBytes(dst)[2048 + 0xE4];
    inside += files > 2 && files < 122;
    window.Learn(delay, files == 2, files == 122);
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills";
}

}  // namespace

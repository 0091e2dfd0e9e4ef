// The batch tool killed at random moments while it adds a large batch,
// while it squeezes (an image alone, renamed over, and one with a second
// hard link, written in place under a recovery file) and while `new
// --force` replaces an image: after every kill the image is sound and holds
// the old files, the new ones, or the old ones plus whole new files, once
// the next writing command has finished a cut write; no work file is left
// behind, beside the image or in $TMPDIR.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "formats/image_checks.h"
#include "formats/image_fixture.h"
#include "formats/trd.h"
#include "kill_window.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string KillCli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";

// The batch tool's $TMPDIR, where it would put a fallback work file; a
// directory of the test's own, so that what a killed run leaves there shows.
std::string ChildTmpDir;

pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = KillCli;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
    if (!ChildTmpDir.empty()) setenv("TMPDIR", ChildTmpDir.c_str(), 1);
    execv(KillCli.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

int KillRunCli(const std::vector<std::string>& args) {
  const pid_t pid = Start(args);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the command and kills it after `delay`, unless it ended first;
// true when the kill came before it ended.
bool RunAndKill(const std::vector<std::string>& args, std::chrono::microseconds delay) {
  const pid_t pid = Start(args);
  // The kill moment is the point of the test, not a wait for something.
  const auto deadline = Clock::now() + delay;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    const auto now = Clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::microseconds(200)));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

struct Added {
  FileSpec fileSpec;
  Bytes data;
};

// Checks that the image holds the old entries unchanged and then a prefix
// of the added files, each with its data whole. Empty when so.
std::string Holds(const Bytes& image, const Bytes& old, int oldEntries, const std::vector<Added>& added) {
  if (!std::equal(old.begin(), old.begin() + 16 * oldEntries, image.begin())) return "old entries changed";
  for (int e = 0; e < oldEntries; ++e) {
    const int at = 16 * old[16 * e + 15] + old[16 * e + 14];
    const int n = old[16 * e + 13];
    if (!std::equal(old.begin() + 256 * at, old.begin() + 256 * (at + n), image.begin() + 256 * at))
      return "old file " + std::to_string(e) + " changed";
  }
  for (int e = oldEntries; e < 128 && image[16 * e] != 0; ++e) {
    const size_t k = static_cast<size_t>(e - oldEntries);
    if (k >= added.size()) return "an entry nobody added";
    const Bytes header = HeaderBytes(added[k].fileSpec);
    if (!std::equal(header.begin(), header.end(), image.begin() + 16 * e))
      return "entry " + std::to_string(e) + " is not the next added file";
    const int at = 16 * image[16 * e + 15] + image[16 * e + 14];
    if (!std::equal(added[k].data.begin(), added[k].data.end(), image.begin() + 256 * at))
      return "entry " + std::to_string(e) + " is listed without its whole data";
  }
  return {};
}

bool OnlyImageLeft(const ScratchDir& dir, const std::vector<std::string>& keep) {
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) return false;
  }
  return true;
}

TEST(KillTest, AnAddBatchKilledAnywhereLeavesTheOldFilesPlusWholeNewOnes) {
  ScratchDir dir;
  ImageBuilder base;
  for (int i = 0; i < 3; ++i) base.AddFile({"old" + std::to_string(i), 'C', 0, 512, 2}, static_cast<uint8_t>(i));
  const std::string image = dir.File("d.trd");
  std::vector<std::string> args = {"add", image};
  std::vector<std::string> keep = {"d.trd"};
  std::vector<Added> added;
  for (int i = 0; i < 40; ++i) {
    Added a{{"h" + std::to_string(i), 'C', 0, 256 * 15, 15}, Pattern(256 * 15, static_cast<uint8_t>(40 + i))};
    const std::string name = "h" + std::to_string(i) + ".$c";
    WriteBytes(dir.File(name), HoBetaBytes(a.fileSpec, a.data));
    args.push_back(dir.File(name));
    keep.push_back(name);
    added.push_back(a);
  }
  std::vector<FileSpec> fileSpecs;
  std::vector<Bytes> datas;
  for (int i = 0; i < 30; ++i) {
    Added a{{"s" + std::to_string(i), 'B', 10, 256 * 8, 8}, Pattern(256 * 8, static_cast<uint8_t>(90 + i))};
    fileSpecs.push_back(a.fileSpec);
    datas.push_back(a.data);
    added.push_back(a);
  }
  WriteBytes(dir.File("batch.scl"), SclBytes(fileSpecs, datas));
  args.push_back(dir.File("batch.scl"));
  keep.push_back("batch.scl");

  base.Save(image);
  const auto t0 = Clock::now();
  ASSERT_EQ(KillRunCli(args), 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  ASSERT_EQ(Holds(ReadBytes(image), base.bytes, 3, added), "");
  ASSERT_EQ(ReadBytes(image)[2048 + 0xE4], 73);

  std::mt19937 random(17);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    base.Save(image);
    const auto delay = window.Next(random);
    const long at = delay.count();
    RunAndKill(args, delay);
    const Bytes got = ReadBytes(image);
    ASSERT_EQ(ImageProblems(image), "") << "killed after " << at << " us";
    ASSERT_EQ(Holds(got, base.bytes, 3, added), "") << "killed after " << at << " us";
    const int files = got[2048 + 0xE4];
    inside += files > 3 && files < 73;
    window.Learn(delay, files == 3, files == 73);
    // The next add goes after whatever the cut one left.
    EXPECT_EQ(KillRunCli({"add", image, dir.File("h0.$c")}), 0) << at;
    EXPECT_EQ(ImageProblems(image), "") << at;
    EXPECT_TRUE(OnlyImageLeft(dir, keep));
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills (a whole add takes " << full.count() << " us)";
}

// The same with the sources read from a ZIP archive: the members unpacked
// into memory change nothing about what a kill may leave.
TEST(KillTest, AnAddFromAnArchiveKilledAnywhereLeavesTheOldFilesPlusWholeNewOnes) {
  ASSERT_EQ(std::system("command -v zip >/dev/null 2>&1"), 0) << "zip is missing";
  ScratchDir dir;
  ImageBuilder base;
  for (int i = 0; i < 3; ++i) base.AddFile({"old" + std::to_string(i), 'C', 0, 512, 2}, static_cast<uint8_t>(i));
  const std::string image = dir.File("d.trd");
  std::vector<std::string> args = {"add", image};
  std::vector<Added> added;
  std::string members;
  for (int i = 0; i < 40; ++i) {
    Added a{{"z" + std::to_string(i), 'C', 0, 256 * 15, 15}, Pattern(256 * 15, static_cast<uint8_t>(7 + i))};
    const std::string name = "z" + std::to_string(i) + ".$c";
    WriteBytes(dir.File(name), HoBetaBytes(a.fileSpec, a.data));
    members += " '" + name + "'";
    args.push_back(dir.File("set.zip") + "/" + name);
    added.push_back(a);
  }
  ASSERT_EQ(std::system(("cd " + dir.Path() + " && zip -q set.zip" + members + " && rm" + members).c_str()), 0);
  const std::vector<std::string> keep = {"d.trd", "set.zip"};

  base.Save(image);
  const auto t0 = Clock::now();
  ASSERT_EQ(KillRunCli(args), 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  ASSERT_EQ(Holds(ReadBytes(image), base.bytes, 3, added), "");
  ASSERT_EQ(ReadBytes(image)[2048 + 0xE4], 43);

  std::mt19937 random(23);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    base.Save(image);
    const auto delay = window.Next(random);
    const long at = delay.count();
    RunAndKill(args, delay);
    const Bytes got = ReadBytes(image);
    ASSERT_EQ(ImageProblems(image), "") << "killed after " << at << " us";
    ASSERT_EQ(Holds(got, base.bytes, 3, added), "") << "killed after " << at << " us";
    EXPECT_TRUE(OnlyImageLeft(dir, keep));
    const int files = got[2048 + 0xE4];
    inside += files > 3 && files < 43;
    window.Learn(delay, files == 3, files == 43);
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills (a whole add takes " << full.count() << " us)";
}

TEST(KillTest, ASqueezeKilledAnywhereLeavesTheOldImageOrTheNewOne) {
  ScratchDir dir;
  ScratchDir tmp;
  ChildTmpDir = tmp.Path();
  ImageBuilder base;
  base.SetTitle("killme");
  for (int i = 0; i < 60; ++i) {
    base.AddFile({"f" + std::to_string(i), 'C', 0, 256 * 30, 30}, static_cast<uint8_t>(i));
    if (i % 3 == 1) {
      base.bytes[16 * i] = 1;  // every third file deleted: the rest must move
      ++base.Info(0xF4);
    }
  }
  const std::string image = dir.File("d.trd");
  base.Save(image);
  const auto t0 = Clock::now();
  ASSERT_EQ(KillRunCli({"squeeze", image}), 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  const Bytes squeezed = ReadBytes(image);
  ASSERT_NE(squeezed, base.bytes);
  ASSERT_EQ(ImageProblems(image), "");
  ASSERT_TRUE(OnlyImageLeft(dir, {"d.trd"}));

  std::mt19937 random(23);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    base.Save(image);
    const auto delay = window.Next(random);
    const long at = delay.count();
    const bool cut = RunAndKill({"squeeze", image}, delay);
    const Bytes got = ReadBytes(image);
    ASSERT_TRUE(got == base.bytes || got == squeezed) << "killed after " << at << " us: a mixed image";
    EXPECT_EQ(ImageProblems(image), "") << at;
    // A kill inside the squeeze leaves its work file; one before it began
    // leaves the old image alone, one after its end the new one.
    const bool workLeft = !OnlyImageLeft(dir, {"d.trd"}) || !std::filesystem::is_empty(tmp.Path());
    inside += cut && workLeft;
    window.Learn(delay, cut && !workLeft && got == base.bytes, !cut || (!workLeft && got == squeezed));
    // The next squeeze finishes the job and tidies up.
    KillRunCli({"squeeze", image});
    EXPECT_EQ(ReadBytes(image), squeezed) << at;
    EXPECT_TRUE(OnlyImageLeft(dir, {"d.trd"})) << "a work file was left after " << at << " us";
    // The image's directory takes the work file, so none is made elsewhere.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path())) << "a fallback work file was left after " << at << " us";
  }
  ChildTmpDir.clear();
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills (a whole squeeze takes " << full.count() << " us)";
}

// Killed anywhere while it squeezes an image that has a second hard link
// (so it is written in place): the next command that writes finishes a cut
// copy from its recovery file, both names see the same image, and it is the
// old one or the new one.
TEST(KillTest, AHardLinkedSqueezeKilledAnywhereIsFinishedByTheNextWrite) {
  ScratchDir dir;
  ImageBuilder base;
  for (int i = 0; i < 60; ++i) {
    base.AddFile({"f" + std::to_string(i), 'C', 0, 256 * 30, 30}, static_cast<uint8_t>(i));
    if (i % 3 == 1) {
      base.bytes[16 * i] = 1;
      ++base.Info(0xF4);
    }
  }
  const std::string image = dir.File("d.trd");
  base.Save(image);
  ASSERT_EQ(link(image.c_str(), dir.File("other.trd").c_str()), 0);
  const auto t0 = Clock::now();
  ASSERT_EQ(KillRunCli({"squeeze", image}), 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  const Bytes squeezed = ReadBytes(image);
  ASSERT_NE(squeezed, base.bytes);
  ASSERT_TRUE(OnlyImageLeft(dir, {"d.trd", "other.trd"}));

  std::mt19937 random(29);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(full.count())};
  for (; MoreKills(kills, inside); ++kills) {
    WriteBytes(image, base.bytes);  // in place: the link stays
    const auto delay = window.Next(random);
    const long at = delay.count();
    const bool cut = RunAndKill({"squeeze", image}, delay);
    // Inside the squeeze a kill leaves its work or recovery file beside the
    // image, or the image cut in its copy.
    const Bytes cutImage = ReadBytes(image);
    const bool workLeft = !OnlyImageLeft(dir, {"d.trd", "other.trd"});
    const bool untouched = !workLeft && cutImage == base.bytes, done = !workLeft && cutImage == squeezed;
    inside += cut && !untouched && !done;
    window.Learn(delay, cut && untouched, !cut || done);
    EXPECT_EQ(KillRunCli({"recover", image}), 0) << at;
    const Bytes got = ReadBytes(image);
    EXPECT_TRUE(got == base.bytes || got == squeezed) << "killed after " << at << " us: a mixed image";
    EXPECT_EQ(ReadBytes(dir.File("other.trd")), got) << at;
    EXPECT_EQ(ImageProblems(image), "") << at;
    EXPECT_TRUE(OnlyImageLeft(dir, {"d.trd", "other.trd"})) << "a file was left after " << at << " us";
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills (a whole squeeze takes " << full.count() << " us)";
}

// Killed anywhere while `new --force` replaces an image: the old image
// whole or the blank one, never an empty or partial file, and no work file.
TEST(KillTest, ANewForceKilledAnywhereLeavesTheOldImageOrTheBlankOne) {
  ScratchDir dir;
  ImageBuilder full;
  for (int i = 0; i < 40; ++i) full.AddFile({"f" + std::to_string(i), 'C', 0, 256 * 60, 60}, static_cast<uint8_t>(i));
  const std::string image = dir.File("d.trd");
  full.Save(image);
  const auto t0 = Clock::now();
  ASSERT_EQ(KillRunCli({"new", "--force", "--title", "blank", image}), 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  const Bytes blank = ReadBytes(image);
  ASSERT_EQ(blank.size(), TrdImageSize);
  ASSERT_EQ(ImageProblems(image), "");

  std::mt19937 random(31);
  int inside = 0, kills = 0;
  KillWindow window{0, static_cast<long>(took.count())};
  for (; MoreKills(kills, inside); ++kills) {
    full.Save(image);
    const auto delay = window.Next(random);
    const long at = delay.count();
    const bool cut = RunAndKill({"new", "--force", "--title", "blank", image}, delay);
    const Bytes got = ReadBytes(image);
    ASSERT_TRUE(got == full.bytes || got == blank)
        << "killed after " << at << " us: " << got.size() << " bytes, neither image";
    // Inside the command a kill leaves the new image's work file beside it.
    const bool workLeft = !OnlyImageLeft(dir, {"d.trd"});
    inside += cut && workLeft;
    window.Learn(delay, cut && !workLeft && got == full.bytes, !cut || (!workLeft && got == blank));
    // The next run on the image removes what a killed one left beside it.
    EXPECT_EQ(KillRunCli({"title", image, "x"}), 0) << at;
    EXPECT_TRUE(OnlyImageLeft(dir, {"d.trd"})) << "a work file was left after " << at << " us";
  }
  EXPECT_GE(inside, InsideKills) << "of " << kills << " kills (a whole run takes " << took.count() << " us)";
}

// Killed anywhere while `new --from` makes an image from sources, new or
// with --force over an old image: the image is absent (or the old one,
// whole) or whole with every source in, never an empty or partial file,
// and the next run removes the work file a kill left beside it.
TEST(KillTest, ANewFromSourcesKilledAnywhereLeavesNoImageOrTheOldOneOrTheWholeNewOne) {
  ScratchDir dir;
  std::vector<FileSpec> headers;
  std::vector<Bytes> datas;
  for (int i = 0; i < 60; ++i) {
    headers.push_back({"s" + std::to_string(i), 'C', 0, 256 * 20, 20});
    datas.push_back(Pattern(256 * 20, static_cast<uint8_t>(i)));
  }
  WriteBytes(dir.File("many.scl"), SclBytes(headers, datas));
  const FileSpec loose{"loose", 'B', 10, 256 * 30, 30};
  WriteBytes(dir.File("loose.$b"), HoBetaBytes(loose, Pattern(256 * 30, 200)));
  ImageBuilder old;
  for (int i = 0; i < 30; ++i) old.AddFile({"o" + std::to_string(i), 'C', 0, 256 * 50, 50}, static_cast<uint8_t>(i));
  const std::string image = dir.File("d.trd");
  const std::vector<std::string> keep = {"many.scl", "loose.$b", "d.trd"};
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "over an old image" : "a new image");
    std::vector<std::string> args = {"new", "--from", dir.File("many.scl"), dir.File("loose.$b"), image};
    if (replacing) args.insert(args.begin() + 1, "--force");
    auto before = [&] {
      std::filesystem::remove(image);
      if (replacing) old.Save(image);
    };
    before();
    const auto t0 = Clock::now();
    ASSERT_EQ(KillRunCli(args), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
    const Bytes whole = ReadBytes(image);
    ASSERT_EQ(whole[2048 + 0xE4], 61);
    ASSERT_EQ(ImageProblems(image), "");

    std::mt19937 random(replacing ? 41 : 37);
    int inside = 0, kills = 0;
    KillWindow window{0, static_cast<long>(took.count())};
    for (; MoreKills(kills, inside); ++kills) {
      before();
      const auto delay = window.Next(random);
      const long at = delay.count();
      const bool cut = RunAndKill(args, delay);
      const bool there = FileThere(image);
      const bool isOld = there && replacing && ReadBytes(image) == old.bytes;
      if (there && !isOld) {
        EXPECT_EQ(ReadBytes(image), whole) << "killed after " << at << " us: a partial image";
      }
      EXPECT_TRUE(there || !replacing) << "killed after " << at << " us: the old image is gone";
      const bool workLeft = !OnlyImageLeft(dir, keep);
      inside += cut && workLeft;
      window.Learn(delay, cut && !workLeft && (!there || isOld), !cut || (there && !isOld));
      before();
      EXPECT_EQ(KillRunCli(args), 0) << at;
      EXPECT_EQ(ReadBytes(image), whole) << at;
      EXPECT_TRUE(OnlyImageLeft(dir, keep)) << "a work file was left after " << at << " us";
    }
    EXPECT_GE(inside, InsideKills) << "of " << kills << " kills (a whole run takes " << took.count() << " us)";
  }
}

}  // namespace

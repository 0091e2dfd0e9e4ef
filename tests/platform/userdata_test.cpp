// An installed program's first start: the demo files are copied into the
// user's own directory whole, or the directory is not there at all, whatever
// operation fails and whenever the process is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "formats/image_fixture.h"
#include "platform/hostfile.h"
#include "platform/userdata.h"

namespace {

namespace fs = std::filesystem;

// An installation's data directory: the help file and three demo files.
struct Installation {
  ScratchDir dir;
  std::string share, to;
  Bytes trd = Pattern(655360, 1), scl = Pattern(57441, 2), hob = Pattern(273, 3), help = Pattern(5000, 4);
  Installation() {
    share = dir.File("share");
    to = dir.File("home/.local/share/pelmora");
    fs::create_directories(share);
    WriteBytes(share + "/demo.trd", trd);
    WriteBytes(share + "/demo.scl", scl);
    WriteBytes(share + "/fill.$c", hob);
    WriteBytes(share + "/Pelmora.hlp", help);
  }
  // The user's directory holds exactly the demo files, byte for byte.
  void ExpectWhole() const {
    ASSERT_TRUE(fs::is_directory(to));
    EXPECT_EQ(ReadBytes(to + "/demo.trd"), trd);
    EXPECT_EQ(ReadBytes(to + "/demo.scl"), scl);
    EXPECT_EQ(ReadBytes(to + "/fill.$c"), hob);
    EXPECT_EQ(std::distance(fs::directory_iterator(to), fs::directory_iterator{}), 3);
  }
  // Nothing but the user's directory (when made) beside it: no work directory.
  void ExpectNoWorkLeft() const {
    const std::string parent = fs::path(to).parent_path();
    if (!fs::exists(parent)) return;
    for (const auto& e : fs::directory_iterator(parent))
      EXPECT_EQ(e.path().filename(), "pelmora") << "left behind: " << e.path();
  }
};

TEST(UserDataTest, AFirstStartCopiesTheDemoFilesAndLaterStartsKeepTheUsersCopy) {
  Installation in;
  int error = -1;
  ASSERT_TRUE(FillUserDataDirectory(in.share, in.to, &error));
  EXPECT_EQ(error, 0);
  in.ExpectWhole();
  in.ExpectNoWorkLeft();
  EXPECT_TRUE(UsableUserDataDirectory(in.to));
  // The user's changes stay: a later start copies nothing over them.
  WriteBytes(in.to + "/demo.trd", Pattern(655360, 9));
  ASSERT_TRUE(FillUserDataDirectory(in.share, in.to, &error));
  EXPECT_EQ(ReadBytes(in.to + "/demo.trd"), Pattern(655360, 9));
  // The installation is only read.
  EXPECT_EQ(ReadBytes(in.share + "/demo.trd"), in.trd);
}

TEST(UserDataTest, ALinkOrAFileInThePlaceOfTheDirectoryIsNotUsed) {
  Installation in;
  fs::create_directories(in.dir.File("elsewhere"));
  fs::create_directories(fs::path(in.to).parent_path());
  fs::create_directory_symlink(in.dir.File("elsewhere"), in.to);
  EXPECT_FALSE(UsableUserDataDirectory(in.to));
  fs::remove(in.to);
  WriteBytes(in.to, Bytes{1, 2, 3});
  EXPECT_FALSE(UsableUserDataDirectory(in.to));
  EXPECT_FALSE(UsableUserDataDirectory(in.dir.File("nothing")));
}

TEST(UserDataTest, EveryFailedOperationLeavesNoDirectoryAndTheNextStartMakesItWhole) {
  uint32_t operations = 0;
  {
    Installation in;
    ScopedHostFault count(HostOpAll, 0, 0);
    int error = 0;
    ASSERT_TRUE(FillUserDataDirectory(in.share, in.to, &error));
    operations = HostFaultCount();
  }
  ASSERT_GT(operations, 10u);
  for (uint32_t n = 1; n <= operations; ++n) {
    Installation in;
    bool made = false;
    int error = 0;
    {
      ScopedHostFault fault(HostOpAll, n, 39);
      made = FillUserDataDirectory(in.share, in.to, &error);
    }
    if (made) {
      in.ExpectWhole();  // only the last directory flush may fail unseen
    } else {
      EXPECT_NE(error, 0) << "operation " << n;
      EXPECT_FALSE(fs::exists(in.to)) << "operation " << n;
    }
    in.ExpectNoWorkLeft();
    ASSERT_TRUE(FillUserDataDirectory(in.share, in.to, &error)) << "operation " << n;
    in.ExpectWhole();
  }
}

TEST(UserDataTest, EveryFileIsFlushedBeforeTheDirectoryIsRenamedIntoPlace) {
  Installation in;
  StartHostOpTrace();
  int error = 0;
  const bool made = FillUserDataDirectory(in.share, in.to, &error);
  const std::vector<HostOpRecord> trace = StopHostOpTrace();
  ASSERT_TRUE(made);
  size_t rename = trace.size();
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].kind == HostOpRename) rename = i;
  ASSERT_LT(rename, trace.size());
  EXPECT_EQ(trace[rename].to, in.to);
  const std::string work = trace[rename].path;
  // Each file written into the work directory is flushed, and the work
  // directory itself, before the rename; the parent after it.
  std::set<std::string> written, flushed;
  bool workFlushed = false;
  for (size_t i = 0; i < rename; ++i) {
    if (trace[i].kind == HostOpWrite) written.insert(trace[i].path);
    if (trace[i].kind == HostOpFlush) flushed.insert(trace[i].path);
    if (trace[i].kind == HostOpDirFlush && trace[i].path == work) workFlushed = true;
    EXPECT_EQ(trace[i].path.rfind(in.share, 0) == 0 || trace[i].path.rfind(work, 0) == 0, true) << trace[i].path;
  }
  EXPECT_EQ(written.size(), 3u);
  EXPECT_EQ(written, flushed);
  EXPECT_TRUE(workFlushed);
  ASSERT_EQ(rename + 2, trace.size());
  EXPECT_EQ(trace[rename + 1].kind, HostOpDirFlush);
  EXPECT_EQ(trace[rename + 1].path, fs::path(in.to).parent_path().string());
}

TEST(UserDataTest, AKilledFirstStartLeavesNoDirectoryOrAWholeOne) {
  using Clock = std::chrono::steady_clock;
  auto killedAfter = [](const Installation& in, std::chrono::microseconds delay) {
    const pid_t pid = fork();
    if (pid == 0) {
      int error = 0;
      _exit(FillUserDataDirectory(in.share, in.to, &error) ? 0 : 1);
    }
    const auto deadline = Clock::now() + delay;
    int status = 0;
    while (Clock::now() < deadline)
      if (waitpid(pid, &status, WNOHANG) == pid) return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  };
  std::chrono::microseconds full;
  {
    Installation in;
    const auto t0 = Clock::now();
    killedAfter(in, std::chrono::seconds(30));
    full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
    in.ExpectWhole();
  }
  std::mt19937 random(20261225);
  for (int i = 0; i < 30; ++i) {
    Installation in;
    killedAfter(in, std::chrono::microseconds(random() % (full.count() + 1)));
    if (fs::exists(in.to)) in.ExpectWhole();
    // The next start finishes the work and removes what the killed one left.
    int error = 0;
    ASSERT_TRUE(FillUserDataDirectory(in.share, in.to, &error));
    in.ExpectWhole();
    in.ExpectNoWorkLeft();
  }
}

}  // namespace

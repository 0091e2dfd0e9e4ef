// Named pipes given as images, archives and sources are refused at once,
// with a message naming them: a pipe is never opened in a way that waits
// for a writer, nor read. Each case runs in a child process with a
// deadline, so that one that would wait fails instead of hanging the suite.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fileops/copy_core.h"
#include "fileops/write_source_core.h"
#include "formats/image_fixture.h"
#include "formats/trd.h"
#include "viewer/session_core.h"

namespace {

const std::string Cli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";
constexpr auto Deadline = std::chrono::seconds(10);

// Waits for the child until the deadline, then kills it: its exit code,
// or -1 when it had to be killed or did not exit.
int AwaitChild(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + Deadline;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the batch tool with its standard error in errPath.
int FifoRefusalRunCli(const std::vector<std::string>& args, const std::string& errPath) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  std::string program = Cli;
  argv.push_back(program.data());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    if (err < 0 || null < 0 || dup2(err, 2) < 0 || dup2(null, 1) < 0 || dup2(null, 0) < 0) _exit(126);
    execv(Cli.c_str(), argv.data());
    _exit(127);
  }
  return AwaitChild(pid);
}

// Runs the test in a child: 0 when it held, 1 when not.
int InChild(const std::function<bool()>& holds) {
  const pid_t pid = fork();
  if (pid == 0) _exit(holds() ? 0 : 1);
  return AwaitChild(pid);
}

class FifoTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string image = dir.File("disk.trd");
  Bytes imageBytes;
  void SetUp() override {
    ImageBuilder b;
    b.AddFile({"one", 'C', 0, 256, 1}, 1);
    imageBytes = b.bytes;
    b.Save(image);
    for (const char* name : {"fifo.$c", "fifo.trd", "fifo.scl", "fifo.tap"}) ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0644), 0);
  }
  std::string Fifo(const std::string& name) const { return dir.File("fifo." + name); }
  static std::string CantOpen(const std::string& path) { return "Can't open the file \"" + path + "\"."; }
};

TEST_F(FifoTest, TheBatchToolRefusesAPipeAtOnceAndNamesIt) {
  struct Case {
    std::vector<std::string> args;
    std::string said;  // a line of its standard error
  };
  const std::string hob = Fifo("$c"), trd = Fifo("trd"), scl = Fifo("scl"), tap = Fifo("tap");
  const Case cases[] = {
      {{"add", image, hob}, hob + ": " + CantOpen(hob)},
      {{"add", image, scl}, scl + ": " + CantOpen(scl)},
      {{"add", image, trd}, trd + ": " + CantOpen(trd)},
      {{"ls", trd}, CantOpen(trd)},
      {{"info", trd}, CantOpen(trd)},
      {{"copy", trd, image, "one.C"}, CantOpen(trd)},
      {{"dump", trd}, CantOpen(trd)},
      {{"check", hob}, hob + ": " + CantOpen(hob)},
      {{"check", trd}, trd + ": " + CantOpen(trd)},
      {{"squeeze", trd}, CantOpen(trd)},
      {{"clean", trd}, CantOpen(trd)},
      {{"pad", trd}, CantOpen(trd)},
      {{"check", scl}, scl + ": " + CantOpen(scl)},
      {{"ls", tap}, tap + ": " + CantOpen(tap)},
      {{"add", image, tap}, tap + ": " + CantOpen(tap)},
      {{"extract", image, "--tap", tap, "--force"}, tap + ": Can't open the file \"" + tap + "\"; the tape is as it was"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const std::string errPath = dir.File("err.txt");
    EXPECT_EQ(FifoRefusalRunCli(c.args, errPath), 1);
    const Bytes err = ReadBytes(errPath);
    EXPECT_NE(std::string(err.begin(), err.end()).find(c.said + "\n"), std::string::npos)
        << std::string(err.begin(), err.end());
    EXPECT_EQ(ReadBytes(image), imageBytes);
  }
}

// The cores behind the program's panels, viewer, Copy and Write.
TEST_F(FifoTest, TheProgramsCoresRefuseAPipeAtOnce) {
  const std::string hob = Fifo("$c"), trd = Fifo("trd"), scl = Fifo("scl"), tap = Fifo("tap");
  struct Case {
    const char* what;
    std::function<bool()> refused;
  };
  const Case cases[] = {
      {"an image opened to read", [&] { HostFile f; return !OpenTrdImage(trd, false, f, nullptr); }},
      {"an image opened to write", [&] { HostFile f; return !OpenTrdImage(trd, true, f, nullptr); }},
      {"the viewer's bytes", [&] { uint8_t b[16]; int e = 0; return !ReadViewedBytes(trd, 0, b, &e) && e != 0; }},
      {"a Write source", [&] {
         CoreMessage m;
         SourceNeeds needs;
         return !MeasureSource(scl, needs, &m) && m.kind == MessageKind::CantOpenFile && m.first == scl;
       }},
      {"a source written into the image", [&] {
         HostFile dest;
         WriteBatch batch;
         CoreMessage m;
         return OpenTrdImage(image, true, dest, nullptr) && StartWriteBatch(dest, batch) &&
                AddSource(hob, dest, batch, &m) != SourceOutcome::Written && m.kind == MessageKind::CantOpenFile &&
                m.first == hob;
       }},
      {"a host file copied", [&] {
         CoreMessage m;
         return !CopyHostFile(hob, dir.File("copy.$c"), false, {}, &m) && m.kind == MessageKind::CantOpenFile &&
                !FileThere(dir.File("copy.$c"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InChild(c.refused), 0);
  }
  EXPECT_EQ(ReadBytes(image), imageBytes);
}

}  // namespace

// find --all into output that cannot be written stops at the first failed
// write and says so, as every other subcommand does, instead of searching
// on for every hit. The work done is counted as the opens of the image
// (each hit reopens it), seen through inotify from outside the process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "formats/image_fixture.h"

namespace {

// Far fewer than the hits of a blank image (every zero byte is one), far
// more than the lines the output buffer holds before its first write.
constexpr int MostOpens = 5000;

struct FindIntoFullRun {
  int code = -1;  // -1: killed after MostOpens opens
  int opens = 0;
  std::string err;
};

FindIntoFullRun FindAllZerosIntoFullOutput(const ScratchDir& dir, const std::string& image) {
  FindIntoFullRun run;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, image.c_str(), IN_OPEN) < 0) return run;
  const std::string errPath = dir.File("stderr.txt");
  const std::string cli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";
  const pid_t pid = fork();
  if (pid == 0) {
    const int full = open("/dev/full", O_WRONLY);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (full < 0 || err < 0 || dup2(full, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    execl(cli.c_str(), cli.c_str(), "find", "--all", image.c_str(), "00", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool exited = false;
  while (!exited) {
    pollfd p{watch, POLLIN, 0};
    poll(&p, 1, 20);
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buffer + at)->len)
        ++run.opens;
    exited = waitpid(pid, &status, WNOHANG) == pid;
    if (!exited && run.opens > MostOpens) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(watch);
      return run;
    }
  }
  close(watch);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes err = ReadBytes(errPath);
  run.err.assign(err.begin(), err.end());
  return run;
}

TEST(FindOutputTest, AllHitsIntoAFullOutputStopAtTheFirstFailedWrite) {
  ScratchDir dir;
  const std::string image = dir.File("blank.trd");
  ImageBuilder blank;
  blank.Save(image);
  const FindIntoFullRun run = FindAllZerosIntoFullOutput(dir, image);
  EXPECT_LE(run.opens, MostOpens) << "the search went on after its output failed";
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "pelmora-cli: standard output: No space left on device\n");
}

}  // namespace

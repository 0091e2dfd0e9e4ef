// The real program left alone on a terminal that cannot report held
// modifier keys: it sleeps until input comes, with no wake-ups at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int64_t IdleNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The times the process gave up the processor of its own accord: every
// wake-up from a wait adds one.
long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

TEST(IdleProgram, SleepsUntilAKeyArrives) {
  char dir[] = "/tmp/pelmora-idle-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  int master = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(90);
    setenv("TERM", "xterm", 1);
    execl(PELMORA_BUILD_DIR "/pelmora", "pelmora", static_cast<char*>(nullptr));
    _exit(91);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string output;
  auto drain = [&](int waitMs) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char buffer[65536];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  };
  const int64_t deadline = IdleNowMs() + 10000;
  while (output.find("Quit") == std::string::npos && IdleNowMs() < deadline) drain(20);
  ASSERT_NE(output.find("Quit"), std::string::npos) << "the screen never came";
  drain(300);  // whatever start-up still does
  const long before = VoluntarySwitches(pid);
  const int64_t end = IdleNowMs() + 1500;
  while (IdleNowMs() < end) drain(static_cast<int>(end - IdleNowMs()));
  const long after = VoluntarySwitches(pid);
  ASSERT_GE(before, 0);
  EXPECT_LE(after - before, 1) << "the idle program woke up " << (after - before) << " times in 1.5 s";

  ASSERT_EQ(write(master, "\x1b[21~", 5), 5);  // F10
  int status = 0;
  const int64_t quitBy = IdleNowMs() + 5000;
  while (waitpid(pid, &status, WNOHANG) == 0 && IdleNowMs() < quitBy) drain(20);
  if (IdleNowMs() >= quitBy) kill(pid, SIGKILL);
  close(master);
  std::filesystem::remove_all(dir);
}

}  // namespace

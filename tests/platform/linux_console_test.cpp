// The Linux virtual console's shift state on the terminal backend, with the
// kernel request replaced by a test double; and on a terminal that is no
// virtual console, the kernel request itself finds nothing to report.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/backend.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

int64_t LinuxConsoleNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The shift state the double reports: the last byte the test wrote into
// its pipe.
int StatePipe[2] = {-1, -1};
uint8_t DoubleState = 0;
bool ReadDoubleState(uint8_t& state) {
  uint8_t b;
  while (read(StatePipe[0], &b, 1) == 1) DoubleState = b;
  state = DoubleState;
  return true;
}

// A child on a new pseudo-terminal running `body`, which reports bytes
// through the events pipe.
class ConsoleChild {
 public:
  explicit ConsoleChild(const std::function<void(int)>& body) {
    EXPECT_EQ(pipe(StatePipe), 0);
    EXPECT_EQ(pipe(events_), 0);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    const std::string slaveName = ptsname(master_);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ioctl(master_, TIOCSWINSZ, &ws);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int fd = open(slaveName.c_str(), O_RDWR);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      if (fd > 2) close(fd);
      close(master_);
      close(events_[0]);
      close(StatePipe[1]);
      fcntl(StatePipe[0], F_SETFL, O_NONBLOCK);
      setenv("TERM", "linux", 1);
      body(events_[1]);
      _exit(98);
    }
    close(events_[1]);
    close(StatePipe[0]);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~ConsoleChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(events_[0]);
    close(StatePipe[1]);
  }
  void SetShiftState(uint8_t state) { ASSERT_EQ(write(StatePipe[1], &state, 1), 1); }
  // The next byte the child reported.
  bool Next(uint8_t& b, int timeoutMs = 10000) {
    const int64_t end = LinuxConsoleNowMs() + timeoutMs;
    for (;;) {
      char drain[4096];
      while (read(master_, drain, sizeof drain) > 0) {
      }
      pollfd p{events_[0], POLLIN, 0};
      if (poll(&p, 1, 10) > 0) return read(events_[0], &b, 1) == 1;
      if (LinuxConsoleNowMs() > end) return false;
    }
  }

 private:
  int master_ = -1, events_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// In the child: the terminal taken; reports whether held modifiers are
// seen, then the modifier state of every change, as the main loop's idle
// wait would meet them.
[[noreturn]] void ReportShiftChanges(int eventsFd, bool useDouble) {
  if (useDouble) SetLinuxShiftReader(ReadDoubleState);
  std::string reason;
  ConsoleBackend* backend = StartTerminalBackend(reason);
  if (!backend) _exit(99);
  SetConsoleBackend(backend);
  InstallExitHandlers();
  uint8_t seen = backend->ReportsHeldModifiers() ? 1 : 0;
  if (write(eventsFd, &seen, 1) != 1) _exit(97);
  for (;;) {
    InputEvent ev;
    if (!backend->WaitEvent(ev, 250)) continue;
    if (ev.kind != InputEvent::Kind::Modifiers) continue;
    if (write(eventsFd, &ev.mods, 1) != 1) _exit(97);
  }
}

TEST(LinuxConsole, TheKernelsShiftStateArrivesAsModifierEvents) {
  ConsoleChild child([](int eventsFd) { ReportShiftChanges(eventsFd, true); });
  uint8_t b = 0xFF;
  ASSERT_TRUE(child.Next(b));
  EXPECT_EQ(b, 1) << "a virtual console reports held modifiers";
  const struct {
    uint8_t state, mods;
  } steps[] = {{0x08, ModAlt}, {0x00, 0}, {0x01, ModLeftShift}, {0x05, ModLeftShift | ModCtrl}, {0x00, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.state));
    child.SetShiftState(s.state);
    ASSERT_TRUE(child.Next(b));
    EXPECT_EQ(b, s.mods);
  }
}

TEST(LinuxConsole, APseudoTerminalIsNoVirtualConsole) {
  ConsoleChild child([](int eventsFd) { ReportShiftChanges(eventsFd, false); });
  uint8_t b = 0xFF;
  ASSERT_TRUE(child.Next(b));
  EXPECT_EQ(b, 0) << "held modifiers cannot be seen, so the idle loop sleeps until input";
}

}  // namespace

// The terminal backend on a real pseudo-terminal: raw mode, key input as
// the kernel delivers it, resizes, and the terminal given back on every way
// the process can end.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/keydecode.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

constexpr char Enter[] = "\x1b[?1049h";
constexpr char TerminalPtyLeave[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

int64_t TerminalPtyNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A child process whose standard input, output and error are the slave side
// of a new pseudo-terminal, and whose controlling terminal it is. With
// jobControl the body runs as a shell's foreground job: the child only
// starts it in a process group of its own and waits for it, stopping itself
// while the job is stopped and passing SIGCONT on (a job whose group has no
// parent in the session would have SIGTSTP discarded by the kernel).
class PtyChild {
 public:
  explicit PtyChild(const std::function<void(int eventsFd)>& body, bool jobControl = false) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    const std::string slaveName = ptsname(master_);
    // Kept open here too, so the terminal's modes can be read after the child.
    slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    Resize(80, 25);
    tcgetattr(slave_, &original_);
    EXPECT_EQ(pipe(events_), 0);
    int jobPipe[2] = {-1, -1};
    EXPECT_EQ(pipe(jobPipe), 0);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int fd = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
      close(master_);
      close(slave_);
      close(events_[0]);
      close(jobPipe[0]);
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      if (jobControl) RunAsJob(body, events_[1], jobPipe[1]);
      close(jobPipe[1]);
      body(events_[1]);
      _exit(98);  // the body was to end the process itself
    }
    close(events_[1]);
    close(jobPipe[1]);
    if (jobControl) {
      EXPECT_EQ(read(jobPipe[0], &job_, sizeof job_), static_cast<ssize_t>(sizeof job_));
    }
    close(jobPipe[0]);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  ~PtyChild() {
    if (job_ > 0) kill(job_, SIGKILL);
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    close(events_[0]);
  }

  void Send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // As much of bytes as the terminal takes now; how much that was.
  size_t SendSome(const std::string& bytes) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Reads the child's output until it holds text at or after `from`.
  bool WaitFor(const std::string& text, size_t from = 0, int timeoutMs = 5000) {
    const int64_t end = TerminalPtyNowMs() + timeoutMs;
    while (output_.find(text, from) == std::string::npos) {
      if (TerminalPtyNowMs() > end) return false;
      Drain(10);
    }
    return true;
  }

  // The next key the child reported, or false after the timeout.
  bool NextKey(KeyEvent& key, int timeoutMs = 5000) {
    uint8_t b[3];
    size_t got = 0;
    const int64_t end = TerminalPtyNowMs() + timeoutMs;
    while (got < 3) {
      Drain(0);
      pollfd p{events_[0], POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        ssize_t n = read(events_[0], b + got, 3 - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
      }
      if (got < 3 && TerminalPtyNowMs() > end) return false;
    }
    key = KeyEvent{b[0], b[1], b[2]};
    return true;
  }

  // Waits for the child to end (or stop, with `stopped`), reading its output.
  int Wait(bool stopped = false, int timeoutMs = 5000) {
    const int64_t end = TerminalPtyNowMs() + timeoutMs;
    int status = 0;
    for (;;) {
      Drain(5);
      pid_t r = waitpid(pid_, &status, WNOHANG | (stopped ? WUNTRACED : 0));
      if (r == pid_) break;
      if (TerminalPtyNowMs() > end) {
        ADD_FAILURE() << "the child did not end";
        return -1;
      }
    }
    Drain(20);
    if (!WIFSTOPPED(status)) finished_ = true;
    return status;
  }

  // Whether the child has ended, without waiting; its status then.
  bool Ended(int& status) {
    Drain(0);
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    finished_ = true;
    return true;
  }

  pid_t Pid() const { return pid_; }
  // The body's process when it runs as a job.
  pid_t Job() const { return job_; }
  const std::string& Output() const { return output_; }
  termios Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& Original() const { return original_; }

 private:
  // The child as a small job-control shell (never returns).
  [[noreturn]] static void RunAsJob(const std::function<void(int eventsFd)>& body, int eventsFd, int jobFd) {
    pid_t job = fork();
    if (job == 0) {
      close(jobFd);
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(0, getpid());
      signal(SIGTTOU, SIG_DFL);
      body(eventsFd);
      _exit(98);
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, job);
    if (write(jobFd, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) _exit(96);
    close(jobFd);
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WUNTRACED) != job) _exit(95);
      if (WIFSTOPPED(status)) {
        raise(SIGSTOP);  // the test sees the stop here, and continues us
        kill(job, SIGCONT);
        continue;
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
  }

  void Drain(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1, events_[2] = {-1, -1};
  pid_t pid_ = -1, job_ = -1;
  bool finished_ = false;
  termios original_{};
  std::string output_;
};

// In the child: the terminal taken over and a screen with colour, blink and
// a visible cursor drawn on it.
ConsoleBackend* TakeTerminalAndDraw(ConsoleState& state) {
  std::string reason;
  ConsoleBackend* backend = StartTerminalBackend(reason);
  if (!backend) _exit(99);
  SetConsoleBackend(backend);
  InstallExitHandlers();
  const std::string text = "Drawn by the child";
  for (size_t i = 0; i < text.size(); ++i)
    state.cells[ScreenColumns * 2 + i] = Cell{static_cast<uint8_t>(text[i]), 0x9E};
  state.curX = 5;
  state.curY = 5;
  backend->Present(state);
  return backend;
}

// Reports every key as three bytes until 'q'.
[[noreturn]] void ReportKeys(ConsoleBackend* backend, int eventsFd) {
  for (;;) {
    InputEvent ev;
    if (!backend->WaitEvent(ev, -1)) continue;
    uint8_t b[3] = {ev.key.ch, ev.key.scan, ev.key.mods};
    if (write(eventsFd, b, 3) != 3) _exit(97);
    if (ev.key.ch == 'q') ExitProgram(0);
  }
}

void ExpectModesGivenBack(const PtyChild& child) {
  termios now = child.Modes();
  EXPECT_EQ(now.c_lflag, child.Original().c_lflag);
  EXPECT_EQ(now.c_iflag, child.Original().c_iflag);
  EXPECT_EQ(now.c_oflag, child.Original().c_oflag);
  EXPECT_EQ(now.c_cflag, child.Original().c_cflag);
}

TEST(TerminalPty, TakesTheTerminalOverInRawMode) {
  PtyChild child([](int eventsFd) {
    ConsoleState state;
    ReportKeys(TakeTerminalAndDraw(state), eventsFd);
  });
  ASSERT_TRUE(child.WaitFor("\x1b[?25h"));
  termios raw = child.Modes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  const std::string& out = child.Output();
  EXPECT_EQ(out.rfind("\x1b[?1049h\x1b[?25l\x1b[3 q", 0), 0u) << "alternate screen, underline cursor";
  EXPECT_NE(out.find("\x1b[5;93;44mDrawn by the child"), std::string::npos);
  EXPECT_NE(out.find("\x1b[5;5H\x1b[?25h"), std::string::npos);
  child.Send("q");
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectModesGivenBack(child);
}

TEST(TerminalPty, KeysArriveDecoded) {
  PtyChild child([](int eventsFd) {
    ConsoleState state;
    ReportKeys(TakeTerminalAndDraw(state), eventsFd);
  });
  ASSERT_TRUE(child.WaitFor("\x1b[?25h"));
  const struct {
    const char* name;
    std::vector<std::string> pieces;  // sent 10 ms apart
    KeyEvent key;
  } cases[] = {
      {"alt+F5", {"\x1b[15;3~"}, {0, 0x6C, ModAlt}},
      {"ctrl+c is only a character", {"\x03"}, {3, 0, 0}},
      {"ctrl+z is only a character", {"\x1a"}, {26, 0, 0}},
      {"ctrl+s is no flow control", {"\x13"}, {19, 0, 0}},
      {"ctrl+o and ctrl+v reach the program", {"\x0f"}, {15, 0, 0}},
      {"ctrl+v", {"\x16"}, {22, 0, 0}},
      {"enter stays 13", {"\r"}, {13, 0, 0}},
      {"backspace", {"\x7f"}, {8, 0, 0}},
      {"sequence split across reads", {"\x1b[1", ";5H"}, {0, 0x77, ModCtrl}},
      {"alt+a", {"\x1b" "a"}, {0, 0x1E, ModAlt}},
      {"box corner typed in UTF-8", {"\xe2\x94", "\x8c"}, {0xDA, 0, 0}},
  };
  // Each case is followed by a marker key, so that what it gave is known
  // exactly. The pieces of a split sequence must reach the program within
  // the Esc timeout of each other; a loaded machine can hold this process
  // back longer than that, so a case that did not give its key is tried
  // again a few times. A decoder that does not join reads fails every try.
  const KeyEvent marker{'#', 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyEvent> got;
    for (int attempt = 0; attempt < 5; ++attempt) {
      for (size_t i = 0; i < c.pieces.size(); ++i) {
        if (i > 0) usleep(10000);
        child.Send(c.pieces[i]);
      }
      child.Send("#");
      got.clear();
      KeyEvent key;
      while (child.NextKey(key) && !(key == marker)) got.push_back(key);
      if (got.size() == 1 && got[0] == c.key) break;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.key);
  }

  // A lone Esc is the Esc key once the sequence timeout has passed.
  const int64_t sent = TerminalPtyNowMs();
  child.Send("\x1b");
  KeyEvent key;
  ASSERT_TRUE(child.NextKey(key));
  EXPECT_EQ(key, (KeyEvent{27, 0, 0}));
  EXPECT_GE(TerminalPtyNowMs() - sent, 45);

  child.Send("q");
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Reports the marks of a paste and every key but 'x', as three bytes: 'S'
// start, 'E' end, 'K' and the character of a typed key, 'P' and that of a
// pasted one. A typed 'q' ends the process.
[[noreturn]] void ReportPaste(ConsoleBackend* backend, int eventsFd) {
  for (;;) {
    InputEvent ev;
    if (!backend->WaitEvent(ev, -1)) continue;
    uint8_t b[3] = {0, 0, 0};
    if (ev.kind == InputEvent::Kind::PasteStart) b[0] = 'S';
    if (ev.kind == InputEvent::Kind::PasteEnd) b[0] = 'E';
    if (ev.kind == InputEvent::Kind::Key && ev.key.ch != 'x') {
      b[0] = ev.key.pasted ? 'P' : 'K';
      b[1] = ev.key.ch;
    }
    if (b[0] == 0) continue;
    if (write(eventsFd, b, 3) != 3) _exit(97);
    if (b[0] == 'K' && b[1] == 'q') ExitProgram(0);
  }
}

// A paste whose end mark never comes while its bytes keep arriving, in a
// flood or a trickle far quicker than the quiet time that ends a paste, is
// over within its bounds: a q sent once it is over, into the same stream
// that goes on, is typed and acts.
TEST(TerminalPty, AnEndlessPasteIsOverAndKeysAfterItAct) {
  const struct {
    const char* name;
    size_t chunk;  // bytes written at a time
    int gapMs;     // between writes
  } cases[] = {{"flood", 4096, 0}, {"trickle", 1, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyChild child([](int eventsFd) {
      ConsoleState state;
      ReportPaste(TakeTerminalAndDraw(state), eventsFd);
    });
    ASSERT_TRUE(child.WaitFor("\x1b[?25h"));
    child.Send("\x1b[200~");
    const std::string filler(c.chunk, 'x');
    const int64_t deadline = TerminalPtyNowMs() + PasteLimitMs + 10000;
    std::string marks;  // the marks and keys reported, in order
    const auto takeReports = [&] {
      KeyEvent reported;
      while (child.NextKey(reported, 0)) {
        marks += static_cast<char>(reported.ch);
        if (reported.scan != 0) marks += static_cast<char>(reported.scan);
      }
    };
    bool quitSent = false;
    int status = 0;
    while (!child.Ended(status)) {
      ASSERT_LT(TerminalPtyNowMs(), deadline) << "reported so far: " << marks;
      // Once the paste is over the q goes in before more filler: with the
      // filler first, a full terminal buffer could leave no room for it
      // time after time on a slow machine.
      const bool over = marks.find('E') != std::string::npos;
      if (over && !quitSent) quitSent = child.SendSome("q") == 1;
      if (!over || quitSent) child.SendSome(filler);
      takeReports();
      if (c.gapMs > 0) usleep(static_cast<useconds_t>(c.gapMs) * 1000);
    }
    takeReports();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(marks, "SEKq");
  }
}

// Stopped from outside as a shell's job: the terminal is given back while
// the program is stopped, and taken again, repainted, when it continues.
TEST(TerminalPty, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  PtyChild child(
      [](int eventsFd) {
        ConsoleState state;
        ReportKeys(TakeTerminalAndDraw(state), eventsFd);
      },
      true);
  ASSERT_GT(child.Job(), 0);
  ASSERT_TRUE(child.WaitFor("\x1b[?25h"));
  size_t mark = child.Output().size();
  kill(child.Job(), SIGTSTP);
  int status = child.Wait(true);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  ASSERT_TRUE(child.WaitFor(TerminalPtyLeave, mark));
  ExpectModesGivenBack(child);

  mark = child.Output().size();
  kill(child.Pid(), SIGCONT);
  ASSERT_TRUE(child.WaitFor(Enter, mark));
  ASSERT_TRUE(child.WaitFor("Drawn by the child", mark));
  ASSERT_TRUE(child.WaitFor("\x1b[5;5H\x1b[?25h", mark));
  termios raw = child.Modes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  child.Send("x");
  KeyEvent key;
  ASSERT_TRUE(child.NextKey(key));
  EXPECT_EQ(key, (KeyEvent{'x', 0, 0}));

  child.Send("q");
  status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectModesGivenBack(child);
}

TEST(TerminalPty, ResizeRepaintsAndSmallSizesShowTheNotice) {
  PtyChild child([](int eventsFd) {
    ConsoleState state;
    ReportKeys(TakeTerminalAndDraw(state), eventsFd);
  });
  ASSERT_TRUE(child.WaitFor("\x1b[?25h"));
  size_t mark = child.Output().size();
  child.Resize(100, 30);
  ASSERT_TRUE(child.WaitFor("\x1b[2J", mark));
  ASSERT_TRUE(child.WaitFor("Drawn by the child", mark));

  mark = child.Output().size();
  child.Resize(60, 20);
  ASSERT_TRUE(child.WaitFor("at least 80 x 25", mark));

  mark = child.Output().size();
  child.Resize(80, 25);
  ASSERT_TRUE(child.WaitFor("Drawn by the child", mark));
  ASSERT_TRUE(child.WaitFor("\x1b[5;5H\x1b[?25h", mark));
  child.Send("q");
  child.Wait();
}

TEST(TerminalPty, KeysWaitWhileTheNoticeHidesTheScreen) {
  PtyChild child([](int eventsFd) {
    ConsoleState state;
    ReportKeys(TakeTerminalAndDraw(state), eventsFd);
  });
  ASSERT_TRUE(child.WaitFor("\x1b[?25h"));
  size_t mark = child.Output().size();
  child.Resize(60, 20);
  ASSERT_TRUE(child.WaitFor("at least 80 x 25", mark));
  child.Send("x");
  KeyEvent key;
  EXPECT_FALSE(child.NextKey(key, 300)) << "a key acted while the screen was hidden";

  mark = child.Output().size();
  child.Resize(80, 25);
  ASSERT_TRUE(child.WaitFor("Drawn by the child", mark));
  ASSERT_TRUE(child.NextKey(key));
  EXPECT_EQ(key, (KeyEvent{'x', 0, 0}));
  child.Send("q");
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Every way out gives the terminal back: the modes, and the screen modes
// undone as the very last output, before any "Runtime error" line (whose
// CR LF shows the output processing was already back).
TEST(TerminalPty, EveryExitPathGivesTheTerminalBack) {
  const struct {
    const char* name;
    void (*action)();  // run in the child after drawing
    int sendSignal;    // or sent from outside while the child waits for keys
    int exitCode;      // -1: ended by the signal itself
    const char* line;
  } cases[] = {
      {"normal quit", [] { ExitProgram(0); }, 0, 0, ""},
      {"exit code 1", [] { ExitProgram(1); }, 0, 1, ""},
      {"runtime error", [] { RuntimeError(30); }, 0, 30, "Runtime error 30\r\n"},
      {"runtime error 101", [] { RuntimeError(101); }, 0, 101, "Runtime error 101\r\n"},
      {"plain exit", [] { std::exit(3); }, 0, 3, ""},
      {"memory fault",
       [] {
         volatile int* nowhere = nullptr;
         *nowhere = 1;
       },
       0, 216, "Runtime error 216\r\n"},
      {"illegal instruction", [] { raise(SIGILL); }, 0, 216, "Runtime error 216\r\n"},
      {"bus error", [] { raise(SIGBUS); }, 0, 216, "Runtime error 216\r\n"},
      {"arithmetic fault", [] { raise(SIGFPE); }, 0, 200, "Runtime error 200\r\n"},
      {"abort", [] { std::abort(); }, 0, 217, "Runtime error 217\r\n"},
      {"SIGTERM", nullptr, SIGTERM, -1, ""},
      {"SIGHUP", nullptr, SIGHUP, -1, ""},
      {"SIGINT", nullptr, SIGINT, -1, ""},
      {"SIGQUIT", nullptr, SIGQUIT, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto action = c.action;
    PtyChild child([action](int eventsFd) {
      ConsoleState state;
      ConsoleBackend* backend = TakeTerminalAndDraw(state);
      if (action) action();
      ReportKeys(backend, eventsFd);
    });
    ASSERT_TRUE(child.WaitFor(Enter));
    if (c.sendSignal) {
      ASSERT_TRUE(child.WaitFor("\x1b[?25h"));
      kill(child.Pid(), c.sendSignal);
    }
    int status = child.Wait();
    if (c.exitCode >= 0) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.sendSignal);
    }
    const std::string expectedEnd = std::string(TerminalPtyLeave) + c.line;
    const std::string& out = child.Output();
    ASSERT_GE(out.size(), expectedEnd.size());
    EXPECT_EQ(out.substr(out.size() - expectedEnd.size()), expectedEnd);
    EXPECT_EQ(out.find(TerminalPtyLeave), out.size() - expectedEnd.size()) << "given back once";
    ExpectModesGivenBack(child);
  }
}

TEST(TerminalPty, RefusedWithoutATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], 0);
    std::string reason;
    _exit(StartTerminalBackend(reason) == nullptr && !reason.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

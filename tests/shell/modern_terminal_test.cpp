// The real program on a pseudo-terminal that plays a modern terminal: it
// answers the start-up queries as a terminal speaking the progressive
// keyboard protocol does, then sends modifier keys by themselves, focus
// events and pastes; the test reads the screen back from the bytes drawn.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The monotonic clock keeps the deadlines below right when the system time is set during a run.
int64_t ModernTerminalNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Just enough of a terminal to read the screen back: cursor moves, erase,
// UTF-8 text; every other sequence is passed over.
class ScreenModel {
 public:
  // A read can end in the middle of a sequence or a character; the parser state lives in members,
  // so the next call carries on there.
  void Feed(const std::string& bytes) {
    for (unsigned char c : bytes) Byte(c);
  }
  // The text of a row from a column (1-based), as UTF-8.
  std::string Text(int column, int row, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) {
      // Nothing checks the indexes: the row must be 1 to 25, and the column plus the length may
      // not pass 81.
      const char32_t c = cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1 + i)];
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        // One byte stands for each cell, so the result is as long as the number of columns asked
        // for and compares directly with an ASCII label.
        out += '?';
      }
    }
    return out;
  }

 private:
  enum class State { Text, Esc, Csi, String, StringEsc, Charset };
  void Put(char32_t c) {
    // Text outside the grid is dropped but still moves the column on. There is no wrap: after
    // column 80 nothing shows until the cursor is moved.
    if (row_ >= 1 && row_ <= 25 && column_ >= 1 && column_ <= 80)
      cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = c;
    ++column_;
  }
  void Byte(unsigned char c) {
    switch (state_) {
      case State::Text:
        if (c == 0x1b) {
          state_ = State::Esc;
        } else if (c == '\r') {
          column_ = 1;
        } else if (c == '\n') {
          ++row_;
        } else if (c == '\b') {
          if (column_ > 1) --column_;
        } else if (utf8Left_ > 0 && (c & 0xC0) == 0x80) {
          // Each continuation byte adds six bits. E2 94 80 starts with code 2 and two bytes left,
          // goes to 0x94 and ends as 0x2500, which is then put into one cell.
          code_ = (code_ << 6) | (c & 0x3F);
          if (--utf8Left_ == 0) Put(code_);
        } else if (c >= 0xC0) {
          utf8Left_ = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
          code_ = c & (c >= 0xF0 ? 0x07 : c >= 0xE0 ? 0x0F : 0x1F);
        } else if (c >= 0x20 && c < 0x7F) {
          Put(c);
        }
        break;
      case State::Esc:
        if (c == '[') {
          state_ = State::Csi;
          params_.clear();
        } else if (c == '_' || c == 'P' || c == ']') {
          // These open strings meant for the terminal; their bytes must not land on the screen, so
          // they are skipped up to ESC backslash or BEL.
          state_ = State::String;
        } else if (c == '(' || c == ')') {
          state_ = State::Charset;
        } else {
          state_ = State::Text;
        }
        break;
      // The byte that names the character set is swallowed here; otherwise it would be drawn as a
      // letter.
      case State::Charset: state_ = State::Text; break;
      case State::String:
        if (c == 0x1b) state_ = State::StringEsc;
        else if (c == 0x07) state_ = State::Text;
        break;
      case State::StringEsc: state_ = c == '\\' ? State::Text : State::String; break;
      case State::Csi:
        // Bytes from 0x20 to 0x3F are parameters and intermediates; the first byte outside that
        // range ends the sequence and selects what it does.
        if (c >= 0x20 && c <= 0x3F) {
          params_ += static_cast<char>(c);
          break;
        }
        state_ = State::Text;
        // The digit test keeps out private forms that begin with a sign such as '?'. "25;2" sets
        // row 25, column 2; an empty parameter means row 1, column 1.
        if (c == 'H' && (params_.empty() || std::isdigit(static_cast<unsigned char>(params_[0])))) {
          row_ = std::atoi(params_.c_str());
          const size_t semi = params_.find(';');
          column_ = semi == std::string::npos ? 1 : std::atoi(params_.c_str() + semi + 1);
          if (row_ < 1) row_ = 1;
          if (column_ < 1) column_ = 1;
        } else if (c >= 'A' && c <= 'D' && (params_.empty() || std::isdigit(static_cast<unsigned char>(params_[0])))) {
          // A missing count and a count of 0 both move by one.
          const int n = params_.empty() ? 1 : std::max(1, std::atoi(params_.c_str()));
          if (c == 'A') row_ -= n;
          if (c == 'B') row_ += n;
          if (c == 'C') column_ += n;
          if (c == 'D') column_ -= n;
        } else if (c == 'J' && params_ == "2") {
          // Only the cells are cleared; the cursor stays where it was.
          for (auto& r : cells_) r.fill(' ');
        }
        break;
    }
  }
  State state_ = State::Text;
  std::string params_;
  int utf8Left_ = 0;
  char32_t code_ = 0;
  int row_ = 1, column_ = 1;
  // Cells start as spaces, so a place never written to compares equal to a blank label.
  std::array<std::array<char32_t, 80>, 25> cells_ = [] {
    std::array<std::array<char32_t, 80>, 25> c{};
    for (auto& r : c) r.fill(' ');
    return c;
  }();
};

// The program, copied with its help file into a directory of its own, run
// in that directory on a new pseudo-terminal of 80 x 25.
class ProgramOnPty {
 public:
  // A null setting removes the mouse variable from the child's environment, so a value in the
  // tester's own environment has no effect.
  explicit ProgramOnPty(const char* mouseSetting = nullptr) {
    char tmpl[] = "/tmp/pelmora-modern-XXXXXX";
    dir_ = mkdtemp(tmpl);
    for (const char* name : {"pelmora", "Pelmora.hlp"}) {
      const std::filesystem::path from = std::filesystem::canonical(std::string(PELMORA_BUILD_DIR) + "/" + name);
      std::error_code ec;
      // A hard link saves the copy but fails across file systems, and then the file is copied. The
      // path was made canonical first, so a symbolic link is resolved to its target.
      std::filesystem::create_hard_link(from, dir_ + "/" + name, ec);
      if (ec) std::filesystem::copy_file(from, dir_ + "/" + name);
    }
    std::filesystem::create_directory(dir_ + "/work");
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    const std::string slaveName = ptsname(master_);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    // The size is set before the fork, so the program finds 80 x 25 when it starts.
    ioctl(master_, TIOCSWINSZ, &ws);
    // Kept open, so what the program left unread can be read afterwards.
    slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const std::string program = dir_ + "/pelmora", work = dir_ + "/work";
    pid_ = fork();
    if (pid_ == 0) {
      // A new session has no controlling terminal, so the open below, which lacks O_NOCTTY, can
      // make the pseudo-terminal the program's own.
      setsid();
      int fd = open(slaveName.c_str(), O_RDWR);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      if (fd > 2) close(fd);
      close(master_);
      close(slave_);
      if (chdir(work.c_str()) != 0) _exit(97);
      // The type is fixed and the display variables are removed, so the result does not depend on
      // the terminal or desktop the tests run under.
      setenv("TERM", "xterm-256color", 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      if (mouseSetting) setenv("PELMORA_MOUSE", mouseSetting, 1);
      else unsetenv("PELMORA_MOUSE");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. The codes 96 and 97 tell that apart from a failed chdir,
      // and _exit keeps the child from running the test program's exit handlers.
      _exit(96);
    }
    // Drain reads until nothing is left, which on a blocking descriptor would hang.
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~ProgramOnPty() {
    // Once Wait has reaped the child its pid may belong to another process, so it must not be
    // signalled.
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ProgramOnPty(const ProgramOnPty&) = delete;
  ProgramOnPty& operator=(const ProgramOnPty&) = delete;

  void Send(const std::string& bytes) {
    // A failed ASSERT returns from Send alone; the calling test runs on, though it is marked as
    // failed.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads output until it holds `text` after `from`.
  bool WaitFor(const std::string& text, size_t from = 0, int timeoutMs = 10000) {
    const int64_t end = ModernTerminalNowMs() + timeoutMs;
    while (output_.find(text, from) == std::string::npos) {
      if (ModernTerminalNowMs() > end) return false;
      Drain(10);
    }
    return true;
  }
  // Reads output until the screen shows `text` at the place.
  bool WaitForScreen(const std::string& text, int column, int row, int timeoutMs = 10000) {
    const int64_t end = ModernTerminalNowMs() + timeoutMs;
    // This compares the picture, not the bytes, so it also holds when a label arrives in pieces
    // with cursor moves between them.
    while (screen_.Text(column, row, static_cast<int>(text.size())) != text) {
      if (ModernTerminalNowMs() > end) return false;
      Drain(10);
    }
    return true;
  }
  int Wait(int timeoutMs = 10000) {
    const int64_t end = ModernTerminalNowMs() + timeoutMs;
    int status = 0;
    for (;;) {
      // Output must be read while waiting: with a full terminal buffer the program would block in
      // a write and never end.
      Drain(5);
      if (waitpid(pid_, &status, WNOHANG) == pid_) break;
      if (ModernTerminalNowMs() > end) {
        ADD_FAILURE() << "the program did not end";
        // The child is not reaped here and finished_ stays false, so the destructor kills it.
        return -1;
      }
    }
    // Picks up what the program wrote just before it ended, which the restore checks look for.
    Drain(20);
    finished_ = true;
    return status;
  }
  pid_t Pid() const { return pid_; }
  // The input the program left unread on the terminal, for whatever runs
  // after it (read in raw mode, so a part line counts too).
  std::string UnreadInput() {
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    // TCSANOW leaves waiting input in place; a flushing change would discard the very bytes to be
    // counted.
    tcsetattr(slave_, TCSANOW, &t);
    std::string left;
    char buffer[256];
    ssize_t n;
    while ((n = read(slave_, buffer, sizeof buffer)) > 0) left.append(buffer, static_cast<size_t>(n));
    return left;
  }
  const std::string& Output() const { return output_; }
  const ScreenModel& Screen() const { return screen_; }
  std::string WorkDir() const { return dir_ + "/work"; }

 private:
  // Waits up to waitMs for the first bytes, then takes all that is ready without waiting. The raw
  // output and the screen model are fed the same bytes, so both describe the same moment.
  void Drain(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      const std::string got(buffer, static_cast<size_t>(n));
      output_ += got;
      screen_.Feed(got);
    }
  }
  std::string dir_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool finished_ = false;
  std::string output_;
  ScreenModel screen_;
};

constexpr char KeyboardQuery[] = "\x1b[?u";
constexpr char DeviceAttributesQuery[] = "\x1b[c";
// 31 is 1 + 2 + 4 + 8 + 16, all five flags of the keyboard protocol. The push keeps the earlier
// flags on the terminal's stack, and the pop brings them back.
constexpr char Push[] = "\x1b[>31u";
constexpr char Pop[] = "\x1b[<u";
constexpr char ModesOn[] = "\x1b[?1004h\x1b[?2004h";
constexpr char ModesOff[] = "\x1b[?2004l\x1b[?1004l";
constexpr char LeaveScreen[] = "\x1b[?1049l";
constexpr char MouseQuery[] = "\x1b[?1006$p";
constexpr char MouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char MouseOff[] = "\x1b[?1006l\x1b[?1000l";
// The second field is one plus the modifier bits: 3 is 1 + 2 for Alt, and the Ctrl press further
// down has 5, 1 + 4. After the colon stands the event type, 3 for a release.
constexpr char AltPress[] = "\x1b[57443;3u";
constexpr char AltRelease[] = "\x1b[57443;1:3u";

// Answers the start-up exchange as a terminal that speaks the protocol.
void AnswerAsProtocolTerminal(ProgramOnPty& p) {
  ASSERT_TRUE(p.WaitFor(DeviceAttributesQuery));
  const size_t attributes = p.Output().find(DeviceAttributesQuery);
  // A terminal that does not know a query stays silent, but practically all answer the attributes.
  // Asked last, their answer shows that no other is still to come.
  for (const char* query : {KeyboardQuery, MouseQuery}) {
    const size_t at = p.Output().find(query);
    ASSERT_NE(at, std::string::npos) << "asked in the same exchange: " << query;
    EXPECT_LT(at, attributes) << "the device attributes close the exchange";
  }
  // In order: no keyboard flags set, mouse mode 1006 known but off, and the attributes that close
  // the exchange.
  p.Send("\x1b[?0u\x1b[?1006;2$y\x1b[?62;22c");
  ASSERT_TRUE(p.WaitFor(Push));
  ASSERT_TRUE(p.WaitFor(ModesOn));
  ASSERT_TRUE(p.WaitFor(MouseOn));
  // With the key bar drawn, the tests start from a finished panel screen.
  ASSERT_TRUE(p.WaitForScreen("Help  ", 2, 25));
}

// Everything switched on is switched off, the keyboard flags popped before
// the alternate screen is left.
void ExpectAllGivenBack(const ProgramOnPty& p, size_t from) {
  // Callers take the position just before they end the program, so nothing written earlier can
  // satisfy these checks.
  const std::string tail = p.Output().substr(from);
  const size_t pop = tail.find(Pop), off = tail.find(ModesOff), leave = tail.find(LeaveScreen);
  ASSERT_NE(pop, std::string::npos) << "the keyboard flags are popped";
  ASSERT_NE(off, std::string::npos) << "focus events and bracketed paste are switched off";
  const size_t mouseOff = tail.find(MouseOff);
  ASSERT_NE(mouseOff, std::string::npos) << "the mouse is switched off";
  EXPECT_LT(mouseOff, leave);
  ASSERT_NE(leave, std::string::npos);
  // The protocol keeps separate flags for the main and the alternate screen; a pop after leaving
  // would act on the wrong ones.
  EXPECT_LT(pop, leave);
  EXPECT_LT(off, leave);
  EXPECT_NE(tail.find("\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l"), std::string::npos) << "and every other restore sequence";
}

TEST(ModernTerminal, HeldAltShowsTheAltLabelsAndReleaseThePlainOnes) {
  ProgramOnPty p;
  AnswerAsProtocolTerminal(p);
  p.Send(AltPress);
  ASSERT_TRUE(p.WaitForScreen("Left  ", 2, 25)) << p.Screen().Text(1, 25, 80);
  EXPECT_EQ(p.Screen().Text(10, 25, 6), "Right ");
  p.Send(AltRelease);
  ASSERT_TRUE(p.WaitForScreen("Help  ", 2, 25)) << p.Screen().Text(1, 25, 80);
  // Held Ctrl blanks the labels.
  p.Send("\x1b[57442;5u");
  ASSERT_TRUE(p.WaitForScreen("      ", 2, 25)) << p.Screen().Text(1, 25, 80);
  p.Send("\x1b[57442;1:3u");
  ASSERT_TRUE(p.WaitForScreen("Help  ", 2, 25));
  const size_t before = p.Output().size();
  p.Send("\x1b[21~");  // F10
  const int status = p.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectAllGivenBack(p, before);
}

TEST(ModernTerminal, FocusLossReleasesHeldAlt) {
  ProgramOnPty p;
  AnswerAsProtocolTerminal(p);
  p.Send(AltPress);
  ASSERT_TRUE(p.WaitForScreen("Left  ", 2, 25));
  p.Send("\x1b[O");  // the window lost the focus; the release will never come
  ASSERT_TRUE(p.WaitForScreen("Help  ", 2, 25)) << p.Screen().Text(1, 25, 80);
  p.Send("\x1b[I");
  const size_t before = p.Output().size();
  p.Send("\x1b[21~");
  p.Wait();
  ExpectAllGivenBack(p, before);
}

TEST(ModernTerminal, PasteTypesTheNameOfANewImage) {
  ProgramOnPty p;
  AnswerAsProtocolTerminal(p);
  p.Send("\x1b[18~");  // F7 in a directory panel: make a new image
  ASSERT_TRUE(p.WaitForScreen("Make new TRD", 34, 8)) << p.Screen().Text(1, 8, 80);
  // Line end and Tab inside the paste are dropped; the name stops at 8.
  p.Send("\x1b[200~pasted\r\n\tnamesXYZ\x1b[201~");
  // Without CR, LF and Tab the paste reads "pastednamesXYZ", and its first eight characters are
  // "pastedna".
  ASSERT_TRUE(p.WaitForScreen("pastedna", 39, 10)) << p.Screen().Text(1, 10, 80);
  p.Send("\x1b[13u");  // Enter, as the protocol sends it
  ASSERT_TRUE(p.WaitForScreen("Help  ", 2, 25));
  const int64_t end = ModernTerminalNowMs() + 10000;
  bool made = false;
  // The key bar text does not prove that the file exists yet, so the directory is polled for up to
  // ten seconds. Names are compared in upper case, whichever case the program writes.
  while (!made && ModernTerminalNowMs() < end) {
    for (const auto& e : std::filesystem::directory_iterator(p.WorkDir())) {
      std::string name = e.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (name == "PASTEDNA.TRD") made = true;
    }
    if (!made) usleep(20000);
  }
  EXPECT_TRUE(made);
  p.Send("\x1b[21~");
  p.Wait();
}

TEST(ModernTerminal, AClickOnAKeyBarLabelRunsThatKey) {
  ProgramOnPty p;
  AnswerAsProtocolTerminal(p);
  const size_t before = p.Output().size();
  // Button 0 at column 76, row 25; the capital M is the press, the small m the release. "Quit"
  // covers columns 75 to 78.
  p.Send("\x1b[<0;76;25M\x1b[<0;76;25m");  // on "Quit", pressed and released
  const int status = p.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectAllGivenBack(p, before);
}

TEST(ModernTerminal, ReportsMadeBeforeTheTerminalSawTheModesOffAreNotLeftForTheShell) {
  ProgramOnPty p;
  AnswerAsProtocolTerminal(p);
  const size_t before = p.Output().size();
  p.Send("\x1b[<0;76;25M");  // pressed on "Quit"; the release comes late
  ASSERT_TRUE(p.WaitFor(MouseOff, before));
  const size_t off = p.Output().find(MouseOff, before);
  // Searching from the mouse-off position skips the same query sent at start-up.
  ASSERT_TRUE(p.WaitFor(DeviceAttributesQuery, off)) << "the program asks for an answer that comes after them";
  // The late mouse release and an F10 release come before the answer, so a program that reads up
  // to the answer has taken them both.
  p.Send("\x1b[<0;76;25m\x1b[21;1:3~\x1b[?62;22c");
  const int status = p.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(p.UnreadInput(), "");
}

TEST(ModernTerminal, TheEnvironmentVariableTurnsTheMouseOff) {
  ProgramOnPty p("off");
  // The exchange is played here by hand because the helper insists on the mouse being switched on.
  ASSERT_TRUE(p.WaitFor(DeviceAttributesQuery));
  p.Send("\x1b[?0u\x1b[?1006;2$y\x1b[?62;22c");
  ASSERT_TRUE(p.WaitFor(ModesOn));
  ASSERT_TRUE(p.WaitForScreen("Help  ", 2, 25));
  p.Send("\x1b[21~");
  p.Wait();
  EXPECT_EQ(p.Output().find(MouseOn), std::string::npos);
  EXPECT_EQ(p.Output().find(MouseOff), std::string::npos);
}

TEST(ModernTerminal, APasteWhoseEndIsLostDoesNotSwallowTheKeysForEver) {
  ProgramOnPty p;
  AnswerAsProtocolTerminal(p);
  p.Send("\x1b[200~pasted, and the end never comes");
  // F10 now is taken for part of the paste and dropped; once the input has
  // been quiet a while (two seconds), typing counts again: F10 is pressed
  // every three seconds until the program ends.
  const int64_t end = ModernTerminalNowMs() + 30000;
  int64_t lastSent = 0;
  int status = -1;
  int presses = 0;
  while (ModernTerminalNowMs() < end) {
    // Starting from 0, the first F10 goes out at once and falls inside the paste. The next comes
    // three seconds later, past the two quiet seconds, and can quit, which makes two presses.
    if (ModernTerminalNowMs() - lastSent >= 3000) {
      p.Send("\x1b[21~");
      lastSent = ModernTerminalNowMs();
      ++presses;
    }
    // The short wait returns to the loop often enough to keep the three-second rhythm.
    if (p.WaitFor(LeaveScreen, 0, 100)) {
      status = p.Wait();
      break;
    }
  }
  EXPECT_GE(presses, 2) << "the F10 inside the paste must not quit";
  // If the program never left the screen, status is still -1, which does not count as a normal
  // exit, so this fails.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ModernTerminal, ThePopIsWrittenOnTheSignalPath) {
  ProgramOnPty p;
  AnswerAsProtocolTerminal(p);
  const size_t before = p.Output().size();
  kill(p.Pid(), SIGTERM);
  const int status = p.Wait();
  // The program must still die of SIGTERM after restoring the terminal, so that its parent sees
  // the signal and not an ordinary exit code.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  ExpectAllGivenBack(p, before);
}

TEST(ModernTerminal, ATerminalThatAnswersOnlyTheAttributesGetsNoProtocol) {
  ProgramOnPty p;
  ASSERT_TRUE(p.WaitFor(DeviceAttributesQuery));
  // Only the attributes are answered; the missing keyboard reply must keep both the push and the
  // pop from being written.
  p.Send("\x1b[?62;22c");
  ASSERT_TRUE(p.WaitForScreen("Help  ", 2, 25));
  p.Send("\x1b[21~");
  p.Wait();
  EXPECT_EQ(p.Output().find(Push), std::string::npos);
  EXPECT_EQ(p.Output().find(Pop), std::string::npos);
}

TEST(ModernTerminal, ATerminalThatAnswersNothingIsLeftAsToday) {
  ProgramOnPty p;
  // Nothing is sent before this, so the program has to stop waiting for answers by itself and draw
  // within ten seconds.
  ASSERT_TRUE(p.WaitForScreen("Help  ", 2, 25));
  p.Send("\x1b[21~");
  const int status = p.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const char* s : {Push, Pop, ModesOn, ModesOff, MouseOn, MouseOff}) EXPECT_EQ(p.Output().find(s), std::string::npos) << s;
}

}  // namespace

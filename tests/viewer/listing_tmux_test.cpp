// The real program in a terminal (tmux): a BASIC program and a ZXWord file
// opened from an image panel as a user does, End and back, and the
// listing's work file while it is shown, after it, and after a kill.
//
// The program is copied with its help file into a scratch directory of its
// own, since its work files go to the program's directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "viewer/basic_fixture.h"

using namespace basic;

namespace {

// Returns what the command wrote to its standard output. The exit status is dropped and a failed
// popen gives "", so callers judge success by the text alone.
std::string ListingTmuxShell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Within single quotes the shell takes everything literally except the quote itself, which is
// written by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string ListingTmuxQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Each object has a tmux server of its own, on a socket named from the process id and a counter,
// so parallel test runs do not meet. The destructor kills that server along with whatever still
// runs in it.
class ListingTmuxTerminal {
 public:
  explicit ListingTmuxTerminal(const std::string& dir)
      : socket_("pelmora-listing-" + std::to_string(getpid()) + "-" + std::to_string(++count_)), dir_(dir) {}
  ~ListingTmuxTerminal() { ListingTmuxShell(Base() + " kill-server 2>/dev/null"); }
  void Start(const std::string& args) {
    // The echo puts the exit status on the screen, where WaitFor can read it. The sleep keeps the
    // shell alive after that; without it the session would close before the screen could be
    // captured.
    const std::string script = "cd " + ListingTmuxQuote(dir_) + " && ./pelmora " + args + "; echo EXIT=$?; sleep 60";
    ListingTmuxShell(Base() + " new-session -d -x 80 -y 25 " + ListingTmuxQuote(script));
    // Turns off tmux's wait after an Escape for the rest of a key sequence. It follows
    // new-session, which starts the server that holds the option.
    ListingTmuxShell(Base() + " set-option -g escape-time 0");
  }
  // The names reach the shell unquoted, so "Down Down" is two arguments and two key presses.
  void Keys(const std::string& keys) { ListingTmuxShell(Base() + " send-keys " + keys); }
  std::string Screen() { return ListingTmuxShell(Base() + " capture-pane -p"); }
  // Rows count from 1. Every call captures the screen anew, so two calls may see different states.
  std::string Line(int row) {
    std::istringstream in(Screen());
    std::string line;
    for (int r = 1; r <= row && std::getline(in, line); ++r) {
    }
    return line;
  }
  // Waits (at most 5 seconds) until the condition holds.
  template <typename Condition>
  bool WaitUntil(Condition condition) {
    // The condition is tried before the first sleep, so one that already holds costs no delay.
    for (int i = 0; i < 100; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitFor(const std::string& text) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; });
  }
  bool WaitForLine(int row, const std::string& text) {
    return WaitUntil([&] { return Line(row).find(text) != std::string::npos; });
  }
  // The program's process id (the child of the pane's shell).
  std::string ProgramPid() {
    // The pane's own process is the shell running Start's script, so the search is limited to its
    // children; a pelmora started elsewhere is not picked up. The result is "" when none runs.
    const std::string pane = ListingTmuxShell(Base() + " list-panes -F '#{pane_pid}'");
    std::string pid = ListingTmuxShell("pgrep -x pelmora -P " + pane.substr(0, pane.find('\n')));
    return pid.substr(0, pid.find('\n'));
  }

 private:
  std::string Base() const { return "tmux -L " + socket_; }
  static inline int count_ = 0;
  std::string socket_;
  std::string dir_;
};

// Each test gets a fresh directory with the program, its help file and demo.trd. The terminal is a
// local of the test body, so its server is killed before this directory object is destroyed.
class ListingTmuxTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string Work() const { return dir.File("$TE0.TMP"); }

  void SetUp() override {
    ASSERT_EQ(system("command -v tmux >/dev/null 2>&1"), 0) << "tmux is needed for the end-to-end tests";
    for (const char* name : {"pelmora", "Pelmora.hlp"})
      std::filesystem::copy_file(std::string(PELMORA_BUILD_DIR) + "/" + name, dir.File(name));
    // A BASIC program of 100 lines and a ZXWord text of 60 CR LF lines.
    Bytes program;
    for (unsigned i = 1; i <= 100; ++i)
      program = Join({program, Line(10 * i, Text({PRINT, "\"row ", std::to_string(i).c_str(), "\""}))});
    ImageBuilder image = ImageWithProgram(program);
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "text " + std::to_string(i) + "\tend\r\n";
    Bytes data(text.begin(), text.end());
    // Rounds up to whole sectors: 9 lines of 12 bytes and 51 of 13 make 771 bytes, hence 4
    // sectors.
    const uint8_t sectors = static_cast<uint8_t>((data.size() + 255) / 256);
    const int first = image.next;
    // The entry records the true length, so the padding to full sectors has to come after this
    // call.
    image.AddFile(FileSpec{"doc", 'W', 0, static_cast<uint16_t>(data.size()), sectors}, 4);
    data.resize(256u * sectors, 0);
    image.FillSectors(first, sectors, data);
    image.Save(dir.File("demo.trd"));
  }
};

TEST_F(ListingTmuxTest, ABasicProgramEndAndBackWithItsWorkFile) {
  ListingTmuxTerminal t(dir.Path());
  t.Start("demo");
  ASSERT_TRUE(t.WaitFor("10Quit"));
  t.Keys("Down");  // from ".." to the program
  ASSERT_TRUE(t.WaitForLine(23, "prog"));
  t.Keys("F3");
  ASSERT_TRUE(t.WaitFor("View highlighted file as:"));
  t.Keys("Enter");  // BASIC listing is offered first
  ASSERT_TRUE(t.WaitForLine(1, "BASIC listing"));
  EXPECT_TRUE(t.WaitForLine(2, "  10 PRINT \"row 1\""));
  EXPECT_TRUE(FileThere(Work())) << "the work file while the listing is shown";
  t.Keys("End");
  ASSERT_TRUE(t.WaitForLine(24, "1000 PRINT \"row 100\""));
  // Rows 2 to 24 show 23 lines, so with the 100th at the bottom the top one is the 78th, numbered
  // 780.
  EXPECT_TRUE(t.WaitForLine(2, " 780 PRINT \"row 78\""));
  t.Keys("Home");
  ASSERT_TRUE(t.WaitForLine(2, "  10 PRINT \"row 1\""));
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("3View"));
  // Polled, so it does not matter whether the panel is redrawn before or after the file is erased.
  EXPECT_TRUE(t.WaitUntil([&] { return !FileThere(Work()); })) << "erased when the listing is left";
  t.Keys("F10");
  ASSERT_TRUE(t.WaitFor("EXIT=0"));
}

TEST_F(ListingTmuxTest, AZxWordTextEndAndBackAndSideways) {
  ListingTmuxTerminal t(dir.Path());
  t.Start("demo");
  ASSERT_TRUE(t.WaitFor("10Quit"));
  t.Keys("Down Down");
  t.Keys("F3");
  ASSERT_TRUE(t.WaitFor("View highlighted file as:"));
  t.Keys("Enter");  // ZXWord text is offered first for type W
  ASSERT_TRUE(t.WaitForLine(1, "ZXWord text"));
  EXPECT_TRUE(t.WaitForLine(2, "text 1  end"));
  t.Keys("End");
  ASSERT_TRUE(t.WaitForLine(24, "text 60 end"));
  // The same 23 rows: 60 - 23 + 1 = 38. The tab runs to column 8, which leaves one space after
  // "text 38" but two after "text 1".
  EXPECT_TRUE(t.WaitForLine(2, "text 38 end"));
  t.Keys("Right Right Right Right Right");
  // Five presses move the text five columns, which would leave "60 end"; the arrow mark covers the
  // first character shown, the 6.
  ASSERT_TRUE(t.WaitForLine(24, "◄0 end"));
  t.Keys("Home");
  ASSERT_TRUE(t.WaitForLine(2, "text 1  end"));
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("3View"));
  t.Keys("F10");
  ASSERT_TRUE(t.WaitFor("EXIT=0"));
}

TEST_F(ListingTmuxTest, AKilledProgramLeavesNoWorkFile) {
  ListingTmuxTerminal t(dir.Path());
  t.Start("demo");
  ASSERT_TRUE(t.WaitFor("10Quit"));
  t.Keys("Down");
  ASSERT_TRUE(t.WaitForLine(23, "prog"));
  t.Keys("F3");
  ASSERT_TRUE(t.WaitFor("View highlighted file as:"));
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitForLine(1, "BASIC listing"));
  // The file must exist before the kill, or its absence afterwards would prove nothing.
  ASSERT_TRUE(FileThere(Work()));
  const std::string pid = t.ProgramPid();
  ASSERT_FALSE(pid.empty());
  ListingTmuxShell("kill -TERM " + pid);
  // 143 is 128 + 15, the shell's status for SIGTERM. Once it is printed the program has ended, so
  // the check below needs no waiting.
  ASSERT_TRUE(t.WaitFor("EXIT=143"));
  EXPECT_FALSE(FileThere(Work()));
}

}  // namespace

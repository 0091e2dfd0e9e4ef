// End-to-end runs of the real program in a terminal, driven through tmux.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "shell/panel_fixture.h"
#include "shell/program_copy.h"

namespace {

std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string TmuxSessionQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

using Clock = std::chrono::steady_clock;

class Tmux {
 public:
  explicit Tmux(const std::string& dir) : socket_("pelmora-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count_)), dir_(dir) {}
  ~Tmux() { RunCommand(Base() + " kill-server 2>/dev/null"); }
  bool Available() { return system("command -v tmux >/dev/null 2>&1") == 0; }
  // Starts the program in an 80 x 25 terminal; when it has ended, the
  // terminal modes before and after are in before.stty and after.stty and
  // the pane shows "EXIT=<code>". With noWrites, every write of the program
  // to a file fails as on a full disk (a file size limit of 0).
  // `environment` (NAME=VALUE ...) is set for the program alone.
  void Start(const std::string& args, bool noWrites = false, const std::string& environment = "") {
    std::string run = (environment.empty() ? "" : "env " + environment + " ") + TmuxSessionQuote(program_.Program()) + " " + args;
    if (noWrites) run = "(trap '' XFSZ; ulimit -f 0; exec " + run + ")";
    std::string script = "cd " + TmuxSessionQuote(dir_) + " && stty -g > before.stty && " + run +
                         "; code=$?; stty -g > after.stty; echo EXIT=$code; sleep 60";
    RunCommand(Base() + " new-session -d -x 80 -y 25 " + TmuxSessionQuote(script));
    RunCommand(Base() + " set-option -g escape-time 0");
  }
  // Sends keys; the caller waits for what they do before sending keys that
  // depend on it.
  void Keys(const std::string& keys) { RunCommand(Base() + " send-keys " + keys); }
  std::string Screen() { return RunCommand(Base() + " capture-pane -p"); }
  // The screen with its attributes, as tmux's own SGR sequences.
  std::string ScreenWithAttributes() { return RunCommand(Base() + " capture-pane -e -p"); }
  // The same once it holds still for 100 ms: a row that is waited for may
  // be drawn before the rest of its frame has reached the terminal.
  std::string SettledScreenWithAttributes() {
    std::string last = ScreenWithAttributes();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::string now = ScreenWithAttributes();
      if (now == last) break;
      last = std::move(now);
    }
    return last;
  }
  // Waits until the screen shows the text, or stops showing it.
  bool WaitFor(const std::string& text, int seconds = 10) {
    return WaitUntil([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, seconds);
  }
  bool WaitGone(const std::string& text, int seconds = 10) {
    return WaitUntil([&](const std::string& screen) { return screen.find(text) == std::string::npos; }, seconds);
  }
  // Answers a question that takes away the keys typed ahead of it (the
  // button dialogs do, for a short while after they appear): sends the keys
  // and, when what they do has not shown after a while, sends them again.
  bool Answer(const std::string& keys, const std::function<bool(const std::string&)>& done) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      Keys(keys);
      if (WaitUntil(done, 2)) return true;
    }
    return false;
  }
  bool WaitUntil(const std::function<bool(const std::string&)>& done, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (done(Screen())) return true;
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string Line(int row) {
    std::istringstream in(Screen());
    std::string line;
    for (int r = 1; r <= row && std::getline(in, line); ++r) {
    }
    return line;
  }
  const ProgramCopy& Program() const { return program_; }
  // Everything the program writes from now on is appended to the file.
  void Record(const std::string& path) { RunCommand(Base() + " pipe-pane -o " + TmuxSessionQuote("cat >> " + TmuxSessionQuote(path))); }

 private:
  std::string Base() const { return "tmux -L " + socket_; }
  static inline int count_ = 0;
  std::string socket_;
  std::string dir_;
  ProgramCopy program_;
};

auto TmuxSessionShows(const std::string& text) {
  return [text](const std::string& screen) { return screen.find(text) != std::string::npos; };
}
auto Hides(const std::string& text) {
  return [text](const std::string& screen) { return screen.find(text) == std::string::npos; };
}

std::string TmuxSessionReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class TmuxSessionTest : public ::testing::Test {
 protected:
  TempTree tree;
  void SetUp() override {
    tree.Dir("GAMES");
    tree.Image("game.trd", {MakeEntry("boot", 'B', 120, 120, 1, 1, 0), MakeEntry("screen", 'C', 16384, 6912, 27, 1, 1),
                            MakeEntry("loader", 'B', 50, 50, 1, 2, 12)});
    tree.File("other.scl", 20);
  }
};

TEST_F(TmuxSessionTest, StartsDrawsAndQuitsWithF10GivingTheTerminalBack) {
  Tmux t(tree.Root());
  ASSERT_TRUE(t.Available()) << "tmux is needed for the end-to-end tests";
  t.Start("");
  ASSERT_TRUE(t.WaitFor("10Quit"));
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("GAMES       │►SUB-DIR◄"), std::string::npos) << screen;
  EXPECT_NE(screen.find("game     trd│   655360"), std::string::npos) << screen;
  EXPECT_NE(t.Line(25).find("1Help   2ChDir  3       4Edit   5Copy"), std::string::npos) << t.Line(25);
  t.Keys("F10");
  ASSERT_TRUE(t.WaitFor("EXIT=0"));
  EXPECT_NE(t.Screen().find("Pelmora"), std::string::npos);  // the banner stays on the shell's screen
  EXPECT_EQ(TmuxSessionReadFile(tree.Host("before.stty")), TmuxSessionReadFile(tree.Host("after.stty")));
  // The favourites file went beside the program, not into the build directory.
  EXPECT_TRUE(std::filesystem::exists(t.Program().File("Pelmora.dir")));
}

TEST_F(TmuxSessionTest, EscAsksBeforeQuitting) {
  Tmux t(tree.Root());
  ASSERT_TRUE(t.Available());
  t.Start("");
  ASSERT_TRUE(t.WaitFor("10Quit"));
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Are you sure?"));
  // Esc in the question keeps the program running.
  ASSERT_TRUE(t.Answer("Escape", Hides("Are you sure?")));
  EXPECT_NE(t.Screen().find("10Quit"), std::string::npos);
  EXPECT_EQ(t.Screen().find("EXIT="), std::string::npos);
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Are you sure?"));
  EXPECT_TRUE(t.Answer("Enter", TmuxSessionShows("EXIT=0")));
}

TEST_F(TmuxSessionTest, EnterAnImageSelectByMaskLeaveAndChooseADrive) {
  Tmux t(tree.Root());
  ASSERT_TRUE(t.Available());
  t.Start("");
  ASSERT_TRUE(t.WaitFor("10Quit"));
  t.Keys("Down Down Enter");  // .., GAMES, game.trd
  ASSERT_TRUE(t.WaitFor("TRD:game.trd"));
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("boot    │B│  120│  120│????│  1│  1│ 0"), std::string::npos) << screen;
  EXPECT_NE(t.Line(25).find("3View"), std::string::npos);
  t.Keys("+");
  ASSERT_TRUE(t.WaitFor("Select the files"));
  t.Keys("'*.B' Enter");
  ASSERT_TRUE(t.WaitFor("2 sectors in 2 selected files")) << t.Screen();
  t.Keys("BSpace");
  ASSERT_TRUE(t.WaitFor("game.trd        655360")) << t.Screen();  // InfoLine: the cursor is on the image file
  t.Keys("M-F1");
  ASSERT_TRUE(t.WaitFor("Choose left drive"));
  EXPECT_NE(t.Screen().find("A  B  C"), std::string::npos);
  t.Keys("a");
  ASSERT_TRUE(t.WaitFor("Drive not ready."));
  ASSERT_TRUE(t.Answer("Escape", Hides("Drive not ready.")));  // Cancel
  t.Keys("F10");
  EXPECT_TRUE(t.WaitFor("EXIT=0"));
}

TEST_F(TmuxSessionTest, ImageNamedOnTheCommandLine) {
  Tmux t(tree.Root());
  ASSERT_TRUE(t.Available());
  t.Start("game.scl");  // ".trd" replaces the extension
  ASSERT_TRUE(t.WaitFor("TRD:game.trd")) << t.Screen();
  t.Keys("F10");
  EXPECT_TRUE(t.WaitFor("EXIT=0"));
}

TEST_F(TmuxSessionTest, F5CopiesAFileFromOneImageToTheOther) {
  tree.Image("dest.trd");
  Tmux t(tree.Root());
  ASSERT_TRUE(t.Available());
  t.Start("game dest");
  ASSERT_TRUE(t.WaitFor("TRD:dest.trd")) << t.Screen();
  t.Keys("Down");
  t.Keys("F5");
  ASSERT_TRUE(t.WaitFor("Copy \"boot    <B>\" to")) << t.Screen();
  EXPECT_NE(t.Screen().find("[ Copy ] [ Cancel ]"), std::string::npos);
  // The right panel is re-read and lists the copy.
  ASSERT_TRUE(t.Answer("Enter", [&t](const std::string&) { return t.Line(4).find("║║boot    │B│") != std::string::npos; }))
      << t.Screen();
  t.Keys("F10");
  EXPECT_TRUE(t.WaitFor("EXIT=0"));
  HostFile image;
  ASSERT_TRUE(image.Open(tree.Host("dest.trd"), HostFile::Mode::ReadOnly));
  Catalogue catalogue;
  ASSERT_TRUE(ReadCatalogue(image, catalogue));
  EXPECT_EQ(CatalogueEnd(catalogue), 1);
  EXPECT_EQ(EntryLabel(EntryAt(catalogue, 0)), "boot    <B>");
}

TEST_F(TmuxSessionTest, F7MakesTheFirstFreeDiskImageAndPutsTheCursorOnIt) {
  tree.Image("disk1.trd");
  Tmux t(tree.Root());
  ASSERT_TRUE(t.Available());
  t.Start("");
  ASSERT_TRUE(t.WaitFor("10Quit"));
  t.Keys("F7");
  ASSERT_TRUE(t.WaitFor("Make new TRD")) << t.Screen();
  EXPECT_NE(t.Screen().find("Filename: Disk2    .TRD"), std::string::npos) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("disk2.trd       655360")) << t.Screen();  // InfoLine: the cursor is on it
  t.Keys("F10");
  EXPECT_TRUE(t.WaitFor("EXIT=0"));
  EXPECT_TRUE(IsValidTrd(tree.Host("disk2.trd")));
}

// A write that fails on the favourites file (Alt+5, Yes) ends the program:
// the terminal is given back, "Runtime error 101" (a full disk) is printed
// on the shell's screen, 101 is the exit code, and the file is unchanged.
TEST_F(TmuxSessionTest, AFailingWriteOfTheFavouritesFileIsARuntimeError) {
  Tmux t(tree.Root());
  ASSERT_TRUE(t.Available());
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += "C:\\slot" + std::to_string(i) + "\r\n";
  std::ofstream(t.Program().File("Pelmora.dir"), std::ios::binary) << lines;
  t.Start("", true);
  ASSERT_TRUE(t.WaitFor("10Quit"));
  t.Keys("M-5");
  ASSERT_TRUE(t.WaitFor("Do you wish to assign the key '5'")) << t.Screen();
  ASSERT_TRUE(t.Answer("Enter", TmuxSessionShows("EXIT=101"))) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_NE(screen.find("Runtime error 101\nEXIT=101"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("10Quit"), std::string::npos) << screen;  // the panel screen is gone
  EXPECT_EQ(TmuxSessionReadFile(tree.Host("before.stty")), TmuxSessionReadFile(tree.Host("after.stty")));
  // The favourites file is as it was.
  EXPECT_EQ(TmuxSessionReadFile(t.Program().File("Pelmora.dir")), lines);
}

TEST(CommandLineTest, MoreThanTwoArgumentsPrintTheUsageLine) {
  int status = 0;
  ProgramCopy program;
  // A usage error: nothing on standard output, the usage line (with the
  // name the program was invoked by) on standard error, exit code 2.
  std::string out = RunCommand(TmuxSessionQuote(program.Program()) + " a b c </dev/null 2>/dev/null", &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "");
  std::string err = RunCommand(TmuxSessionQuote(program.Program()) + " a b c </dev/null 2>&1 >/dev/null", &status);
  EXPECT_NE(err.find("\nUsage: pelmora [LeftTRD[.TRD] [RightTRD[.TRD]]]\n"), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos);  // the terminal was never taken over
}

// NO_COLOR: the screen in the terminal's own colours, reverse video where
// the colours marked something (the cursor row, the key bar labels).
TEST_F(TmuxSessionTest, NoColourDrawsInTheTerminalsOwnColours) {
  for (const bool noColour : {false, true}) {
    SCOPED_TRACE(noColour ? "NO_COLOR" : "colours");
    Tmux t(tree.Root());
    ASSERT_TRUE(t.Available());
    t.Start("", false, noColour ? "NO_COLOR=" : "");
    ASSERT_TRUE(t.WaitFor("Quit")) << t.Screen();
    const std::string screen = t.ScreenWithAttributes();
    // tmux writes each colour as 3x/4x, 9x/10x, 38;5 / 48;5 or 38;2 / 48;2,
    // and the terminal's own ones as 39 and 49.
    const std::regex colour("\\x1b\\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7])(;[0-9;]*)?m");
    EXPECT_EQ(std::regex_search(screen, colour), !noColour) << screen;
    if (noColour) {
      EXPECT_NE(screen.find("\x1b[7m"), std::string::npos) << screen;
    }
    t.Keys("F10");
    ASSERT_TRUE(t.WaitFor("EXIT=0"));
  }
}

// An image named on the command line that cannot be shown leaves its panel
// on the directory and is named on standard error once the screen is back
// (printed earlier, the lines would vanish with the program's screen).
TEST_F(TmuxSessionTest, ImagesThatCannotBeShownAreNamedAfterTheScreenIsBack) {
  tree.File("bad.trd", 100);
  Tmux t(tree.Root());
  ASSERT_TRUE(t.Available());
  t.Start("nosuch bad.scl");
  ASSERT_TRUE(t.WaitFor("Wrong format of the TRD file.")) << t.Screen();
  ASSERT_TRUE(t.Answer("Enter", Hides("Wrong format of the TRD file."))) << t.Screen();
  t.Keys("F10");
  ASSERT_TRUE(t.WaitFor("EXIT=0")) << t.Screen();
  const std::string screen = t.Screen();
  const size_t missing = screen.find("pelmora: nosuch.trd: file not found\n");
  const size_t wrong = screen.find("pelmora: bad.trd: Wrong format of the TRD file.\n");
  ASSERT_NE(missing, std::string::npos) << screen;
  ASSERT_NE(wrong, std::string::npos) << screen;
  EXPECT_LT(missing, wrong);
  EXPECT_LT(wrong, screen.find("EXIT=0"));
  EXPECT_EQ(screen.find("Quit"), std::string::npos) << screen;  // the panel screen is gone
}

// The hex dump scrolled a line at a time: under tmux, whose terminal type
// has a scroll region and line delete, the moved rows are scrolled rather
// than redrawn; the screen is the same as on a terminal type without them
// (a VT100), which redraws every changed cell.
TEST_F(TmuxSessionTest, AScrolledHexDumpShowsTheSameWithAndWithoutAScrollRegion) {
  tree.Image("dump.trd", {MakeEntry("code", 'C', 32768, 6000, 24, 1, 0)});
  {
    std::mt19937 rng(5);
    std::string data(6000, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::fstream f(tree.Host("dump.trd"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(16 * 256);  // track 1, sector 0
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  std::string screens[2], output[2];
  const char* terms[2] = {"tmux-256color", "vt100"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(terms[k]);
    Tmux t(tree.Root());
    ASSERT_TRUE(t.Available());
    t.Start("dump.trd", false, std::string("TERM=") + terms[k]);
    ASSERT_TRUE(t.WaitFor("TRD:dump.trd")) << t.Screen();
    t.Keys("Down");
    ASSERT_TRUE(t.WaitFor("║code     C 32768")) << t.Screen();
    t.Keys("F3");
    ASSERT_TRUE(t.WaitFor("View highlighted file as:")) << t.Screen();
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor(" 8000  ")) << t.Screen();
    const std::string recording = tree.Host(std::string("out-") + terms[k]);
    t.Record(recording);
    // Down moves the dump a line, 16 bytes.
    for (int line = 1; line <= 8; ++line) {
      t.Keys("Down");
      char top[16];
      snprintf(top, sizeof top, "\n %04X  ", 0x8000 + 16 * line);
      ASSERT_TRUE(t.WaitFor(top))
          << t.Screen();
    }
    screens[k] = t.SettledScreenWithAttributes();
    output[k] = TmuxSessionReadFile(recording);
    t.Keys("Escape");
    ASSERT_TRUE(t.WaitFor("10Quit")) << t.Screen();
    t.Keys("F10");
    ASSERT_TRUE(t.WaitFor("EXIT=0")) << t.Screen();
  }
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_NE(output[0].find("\x1b[M"), std::string::npos) << "lines deleted in a scroll region";
  EXPECT_EQ(output[1].find("\x1b[M"), std::string::npos) << "no line delete without the capability";
}

}  // namespace

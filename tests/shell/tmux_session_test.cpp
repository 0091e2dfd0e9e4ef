// End-to-end runs of the real program in a terminal, driven through tmux.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shell/panel_fixture.h"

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

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Tmux {
 public:
  explicit Tmux(const std::string& dir) : socket_("pelmora-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count_)), dir_(dir) {}
  ~Tmux() { RunCommand(Base() + " kill-server 2>/dev/null"); }
  bool Available() { return system("command -v tmux >/dev/null 2>&1") == 0; }
  // Starts the command in an 80 x 25 terminal; afterwards the pane shows
  // "EXIT=<code>" and the terminal modes are compared with those before.
  void Start(const std::string& args) {
    std::string script = "cd " + Quote(dir_) + " && stty -g > before.stty && " + PELMORA_BUILD_DIR "/pelmora " + args +
                         "; echo EXIT=$?; stty -g > after.stty; sleep 60";
    RunCommand(Base() + " new-session -d -x 80 -y 25 " + Quote(script));
    RunCommand(Base() + " set-option -g escape-time 0");
  }
  void Keys(const std::string& keys) {
    RunCommand(Base() + " send-keys " + keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  std::string Screen() { return RunCommand(Base() + " capture-pane -p"); }
  // Waits until the screen shows the text (at most 5 seconds).
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Line(int row) {
    std::istringstream in(Screen());
    std::string line;
    for (int r = 1; r <= row && std::getline(in, line); ++r) {
    }
    return line;
  }

 private:
  std::string Base() const { return "tmux -L " + socket_; }
  static inline int count_ = 0;
  std::string socket_;
  std::string dir_;
};

std::string ReadFile(const std::string& path) {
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
  ASSERT_TRUE(t.WaitFor("EXIT=0"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadFile(tree.Host("before.stty")), ReadFile(tree.Host("after.stty")));
}

TEST_F(TmuxSessionTest, EscAsksBeforeQuitting) {
  Tmux t(tree.Root());
  ASSERT_TRUE(t.Available());
  t.Start("");
  ASSERT_TRUE(t.WaitFor("10Quit"));
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Are you sure?"));
  t.Keys("Escape");  // Esc in the question keeps the program running
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(t.Screen().find("Are you sure?"), std::string::npos);
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Are you sure?"));
  t.Keys("Enter");
  EXPECT_TRUE(t.WaitFor("EXIT=0"));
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
  t.Keys("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
  t.Keys("Enter");
  // The right panel is re-read and lists the copy.
  ASSERT_TRUE(t.WaitFor("boot    │B│")) << t.Screen();
  EXPECT_NE(t.Line(4).find("║║boot    │B│"), std::string::npos) << t.Line(4);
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

TEST(CommandLineTest, MoreThanTwoArgumentsPrintTheUsageLine) {
  int status = 0;
  std::string out = RunCommand(std::string(PELMORA_BUILD_DIR) + "/pelmora a b c </dev/null", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Usage: Pelmora[.exe] [LeftTRD[.TRD] [RightTRD[.TRD]]]\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // the terminal was never taken over
}

}  // namespace

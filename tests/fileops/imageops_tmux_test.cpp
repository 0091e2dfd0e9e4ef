// The real program in a terminal, driven through tmux as a user would:
// Del and F8 on host files and image files, UnEras, Defrag, Clean, Info
// and Header.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "formats/image_fixture.h"
#include "shell/panel_fixture.h"
#include "shell/program_copy.h"

namespace {

// Gives the command's standard output, read to its end before pclose. If the pipe cannot be opened
// the result is empty, and the command's exit status is not passed on.
std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Runs the program in a tmux server of its own. The socket name holds the process id and a
// counter, so test processes running side by side, or a tmux the user has open, are not touched,
// and the destructor can kill the whole server.
class Terminal {
 public:
  explicit Terminal(const std::string& dir)
      : base_("tmux -L pelmora-imageops-" + std::to_string(getpid()) + "-" + std::to_string(++count_)), dir_(dir) {}
  ~Terminal() { Run(base_ + " kill-server 2>/dev/null"); }
  static bool Available() { return system("command -v tmux >/dev/null 2>&1") == 0; }
  void Start(const std::string& args) {
    // The directory and program path are in single quotes so that spaces survive, while args stays
    // bare and is split by the shell. The sleep keeps the pane alive after the program ends, so
    // its last screen can still be captured.
    const std::string script =
        "cd '" + dir_ + "' && '" + program_.Program() + "' " + args + "; echo EXIT=$?; sleep 60";
    Run(base_ + " new-session -d -x 80 -y 25 \"" + script + "\"");
    Run(base_ + " set-option -g escape-time 0");
  }
  // The text goes through the shell unquoted, so spaces separate keys: "Down F6" is two keys, and
  // a word to be typed is given letter by letter, as in "N E W".
  void Keys(const std::string& keys) { Run(base_ + " send-keys " + keys); }
  std::string Screen() { return Run(base_ + " capture-pane -p"); }
  // Waits until the screen shows the text, at most 5 seconds.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // A question drops the keys that arrive within 100 ms of its opening;
  // under load that moment is not known, so the one-key answer is given
  // again until the question is gone.
  bool Answer(const std::string& key, const std::string& question) {
    // Each attempt polls 40 times at 50 ms, about 2 seconds, before the key is sent again, so five
    // attempts give up after some 10 seconds.
    for (int attempt = 0; attempt < 5; ++attempt) {
      Keys(key);
      if (WaitUntilGone(question, 40)) return true;
    }
    return false;
  }
  // Also true at once when the text has not appeared yet, so wait for the text with WaitFor first.
  bool WaitUntilGone(const std::string& text, int tries = 100) {
    for (int i = 0; i < tries; ++i) {
      if (Screen().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  // Shared by all Terminal objects of the process, which gives each one a different socket name.
  static inline int count_ = 0;
  std::string base_;
  std::string dir_;
  ProgramCopy program_;  // its favourites file goes there, not into the build directory
};

class ImageOpsTmuxTest : public ::testing::Test {
 protected:
  TempTree tree;
  ImageBuilder image;
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so without tmux no test goes on
    // to wait for screens that cannot come.
    ASSERT_TRUE(Terminal::Available()) << "tmux is needed for the end-to-end tests";
    image.AddFile({"boot", 'B', 100, 100, 1}, 1);
    image.AddFile({"screen", 'C', 16384, 6912, 27}, 2);
    image.AddFile({"code", 'C', 32768, 512, 2}, 3);
    image.SetTitle("GAMES");
    image.Save(tree.Host("game.trd"));
    // A second image that can be deleted while game.trd stays for the Cancel case.
    tree.Image("spare.trd");
  }
  Bytes Now() const { return ReadBytes(tree.Host("game.trd")); }
};

TEST_F(ImageOpsTmuxTest, F8AndDelEraseHostFiles) {
  Terminal t(tree.Root());
  t.Start("");
  ASSERT_TRUE(t.WaitFor("10Quit"));
  t.Keys("Down Down");  // .., game.trd, spare.trd
  t.Keys("F8");
  ASSERT_TRUE(t.WaitFor("Do you wish to delete")) << t.Screen();
  EXPECT_NE(t.Screen().find("spare.trd"), std::string::npos);
  ASSERT_TRUE(t.Answer("Enter", "Do you wish to delete"));
  // The panel shows name and extension in columns, so this text differs from the "spare.trd" in
  // the question and matches the file list alone.
  ASSERT_TRUE(t.WaitUntilGone("spare    trd")) << t.Screen();
  EXPECT_FALSE(std::filesystem::exists(tree.Host("spare.trd")));
  t.Keys("DC");  // Del on game.trd, now the last entry
  ASSERT_TRUE(t.WaitFor("Do you wish to delete"));
  ASSERT_TRUE(t.Answer("Escape", "Do you wish to delete"));  // Cancel
  EXPECT_TRUE(std::filesystem::exists(tree.Host("game.trd")));
  t.Keys("F10");
  EXPECT_TRUE(t.WaitFor("EXIT=0"));
}

TEST_F(ImageOpsTmuxTest, DelUnErasDefragInAnImage) {
  Terminal t(tree.Root());
  t.Start("game.trd");
  ASSERT_TRUE(t.WaitFor("TRD:game.trd"));
  // From the parent entry past boot to screen.
  t.Keys("Down Down DC");  // screen
  ASSERT_TRUE(t.WaitFor("screen  <C>"));
  ASSERT_TRUE(t.Answer("Enter", "Do you wish to delete"));
  ASSERT_TRUE(t.WaitFor("∙creen")) << t.Screen();
  // Byte 16 is the first name byte of the second entry; 1 there marks it deleted, and the panel
  // draws it as a dot.
  EXPECT_EQ(Now()[16], 1);
  t.Keys("F9");
  ASSERT_TRUE(t.WaitFor("Undelete \"?creen  <C>\""));
  // Deleting overwrote the first letter, so the user has to supply one; a capital S shows that the
  // typed letter is used, not the old one.
  t.Keys("S Enter");
  ASSERT_TRUE(t.WaitFor("Screen  │C")) << t.Screen();
  EXPECT_EQ(Now()[16], 'S');
  // Delete it again and squeeze: the files after it move down.
  t.Keys("F8");
  ASSERT_TRUE(t.WaitFor("Do you wish to delete"));
  ASSERT_TRUE(t.Answer("Enter", "Do you wish to delete"));
  ASSERT_TRUE(t.WaitFor("∙creen"));
  t.Keys("F7");
  ASSERT_TRUE(t.WaitFor("Do you wish to squeeze \"game.trd\"?"));
  ASSERT_TRUE(t.Answer("Enter", "Do you wish to squeeze"));
  ASSERT_TRUE(t.WaitUntilGone("∙creen")) << t.Screen();
  // boot fills sector 0 of track 1. With the 27 sectors of screen gone, code moves from track 2,
  // sector 12 to track 1, sector 1.
  EXPECT_NE(t.Screen().find("code    │C│32768│  512│    │  2│  1│ 1"), std::string::npos) << t.Screen();
  // The information sector starts at byte 2048, and its byte 0xF4 counts the deleted files, none
  // of which remain after the squeeze.
  EXPECT_EQ(Now()[2048 + 0xF4], 0);
  t.Keys("F7");
  ASSERT_TRUE(t.WaitFor("Do you wish to squeeze"));
  ASSERT_TRUE(t.Answer("Enter", "Do you wish to squeeze"));
  ASSERT_TRUE(t.WaitFor("Disk already squeezed."));
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitUntilGone("Disk already squeezed."));
  t.Keys("F10");
  EXPECT_TRUE(t.WaitFor("EXIT=0"));
}

TEST_F(ImageOpsTmuxTest, InfoHeaderAndClean) {
  Terminal t(tree.Root());
  t.Start("game.trd");
  ASSERT_TRUE(t.WaitFor("TRD:game.trd"));
  t.Keys("M-F4");
  ASSERT_TRUE(t.WaitFor("Title (max. 8 characters):")) << t.Screen();
  // The three files take 1 + 27 + 2 = 30 sectors, and 2544 - 30 = 2514, so the stored value and
  // the computed hint agree.
  EXPECT_NE(t.Screen().find("Free sectors (0..2544):  2514      [2514]"), std::string::npos) << t.Screen();
  t.Keys("N E W Tab 2 5 4 5 Tab");  // refused: stays in the field
  t.Keys("2 5 0 0 Enter");
  ASSERT_TRUE(t.WaitUntilGone("Title (max. 8 characters):"));
  const Bytes info = Now();
  EXPECT_EQ(std::string(info.begin() + 2048 + 0xF5, info.begin() + 2048 + 0xFD), "NEW     ");
  // Low byte first: 2500 is stored as 0xC4, 0x09.
  EXPECT_EQ(info[2048 + 0xE5] | (info[2048 + 0xE6] << 8), 2500);

  t.Keys("Down F6");  // boot
  ASSERT_TRUE(t.WaitFor("Header")) << t.Screen();
  // This boot was given no autostart trailer, so there is no line field and the second Tab reaches
  // the start.
  t.Keys("s t a r t Tab Tab 9 9 9 9 9 Tab");  // name, type; start 99999 refused
  t.Keys("1 2 0 Enter");
  ASSERT_TRUE(t.WaitFor("start   │B│  120")) << t.Screen();
  EXPECT_EQ(Now()[9], 120);

  t.Keys("M-F8");
  ASSERT_TRUE(t.WaitFor("Do you wish to clean up \"game.trd\"?"));
  ASSERT_TRUE(t.Answer("Enter", "clean up"));
  t.Keys("F10");
  EXPECT_TRUE(t.WaitFor("EXIT=0"));
}

}  // namespace

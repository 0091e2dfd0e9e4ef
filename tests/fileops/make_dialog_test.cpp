// Making a new image on the headless screen.
#include "fileops/make_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/image_fixture.h"
#include "panels/dirlist.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"

namespace {

// Runs the new-image dialog against scripted keys and then judges it by three things: the frames
// the headless screen recorded, the bells rung, and the files left in a temporary directory. A
// test lists the panels, queues its keys and calls MakeImage, which takes the keys from that
// queue. The panels are globals, so List fills them again in each test. Where a test runs the
// dialog more than once, StartHeadless is called again first, so that keys, frames and bells start
// afresh.
constexpr uint8_t kMakeDialogEnter = 13, kMakeDialogEsc = 27, kTab = 9;

class MakeImageTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  TempTree tree;
  Panel& left = LeftPanelState;
  std::string saved;

  void SetUp() override {
    // Saved here and put back in TearDown, because listing the panels changes directory and the
    // tree is only temporary.
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    tree.Dir("d");
    tree.Dir("other");
  }
  void TearDown() override { std::filesystem::current_path(saved); }
  void List() {
    SetUpPanel(left, LeftPanel, tree.Dos("d"));
    SetUpPanel(RightPanelState, RightPanel, tree.Dos("other"));
    ActivePanel = LeftPanel;
    int err = 0;
    // The right panel is read first and the left one last, so the directory current at the end is
    // that of the active panel, where the image is to be made.
    ChangeDirectory(RightPanelState.directory, &err);
    ReadDirectoryPanel(RightPanelState, "");
    ChangeDirectory(left.directory, &err);
    ReadDirectoryPanel(left, "");
  }
  bool Shown(const std::string& text) {
    // Searches the whole recording and not just the last frame, since a message box is gone again
    // by the time MakeImage returns. The text must lie within one row.
    for (const ConsoleState& f : b->frames)
      for (int r = 1; r <= 25; ++r)
        if (ScreenText(f, 1, r, 80).find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tree.Host("d"))) names.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The blank image as the layout gives it, with the title padded to 8.
Bytes Blank(const std::string& title) {
  ImageBuilder blank;
  blank.SetTitle(title);
  return blank.bytes;
}

TEST_F(MakeImageTest, TheDefaultNameIsTheFirstFreeDiskNumberAndTheCursorLandsOnTheNewImage) {
  tree.Image("d/disk1.trd");
  tree.Image("d/disk2.trd");
  List();
  b->Char(kMakeDialogEnter);
  MakeImage();
  EXPECT_TRUE(b->ScriptDone());
  // The window at column 25, row 8: the name field at (15, 3), the title at (15, 5).
  bool seen = false;
  // Window and field positions both count from 1: column 25 + 15 - 1 = 39, row 8 + 3 - 1 = 10 for
  // the name and 8 + 5 - 1 = 12 for the title. The extension starts at column 48, just after the
  // nine cells read for the name.
  for (const ConsoleState& f : b->frames)
    if (ScreenText(f, 39, 10, 9) == "Disk3    " && ScreenText(f, 39, 12, 9) == "Title    " &&
        ScreenText(f, 33, 8, 14) == " Make new TRD " && ScreenText(f, 48, 10, 4) == ".TRD")
      seen = true;
  EXPECT_TRUE(seen);
  ASSERT_TRUE(FileThere(tree.Host("d/disk3.trd")));
  EXPECT_EQ(ReadBytes(tree.Host("d/disk3.trd")), Blank("Title"));
  EXPECT_EQ(GetEntry(left, left.cursor).hostName, "disk3.trd");
  EXPECT_EQ(Names(), (std::vector<std::string>{"disk1.trd", "disk2.trd", "disk3.trd"}));
}

TEST_F(MakeImageTest, EscInEitherFieldMakesNothing) {
  List();
  for (bool inTitle : {false, true}) {
    b = &StartHeadless();
    if (inTitle) b->Char(kTab);
    b->Char(kMakeDialogEsc);
    MakeImage();
    EXPECT_TRUE(b->ScriptDone());
    EXPECT_TRUE(Names().empty());
  }
}

TEST_F(MakeImageTest, TabBetweenTheFieldsKeepsWhatWasTypedAndAShortTitleIsPadded) {
  List();
  // The three Tabs go to the title, back to the name and to the title again, so Enter is pressed
  // there. Typing replaces the offered text, or the name would not be plain "game".
  b->Text("game").Char(kTab).Text("abc").Char(kTab).Char(kTab).Char(kMakeDialogEnter);
  MakeImage();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(Names(), std::vector<std::string>{"game.trd"});
  EXPECT_EQ(ReadBytes(tree.Host("d/game.trd")), Blank("abc"));
}

TEST_F(MakeImageTest, ASpaceADotOrADeviceNameBeepsAndKeepsTheDialogOpen) {
  List();
  for (const char* typed : {"a b", "a.b", "nul"}) {
    b = &StartHeadless();
    // The Esc is used up only if the dialog is still open after the refused Enter, which is what
    // ScriptDone then shows.
    b->Text(typed).Char(kMakeDialogEnter).Char(kMakeDialogEsc);
    MakeImage();
    EXPECT_TRUE(b->ScriptDone()) << typed;
    EXPECT_EQ(b->bells, 1) << typed;
    EXPECT_TRUE(Names().empty()) << typed;
  }
}

TEST_F(MakeImageTest, ARefusedNameInTheTitleFieldSendsTheFocusBackToTheName) {
  List();
  // The two backspaces cut "a.b" to "a", and "c" makes it "ac". Had the focus stayed in the title,
  // the name would still be refused and the second Enter would ring another bell.
  b->Text("a.b").Char(kTab).Char(kMakeDialogEnter).Ext(0x4F).Char(8).Char(8).Text("c").Char(kMakeDialogEnter);
  MakeImage();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(b->bells, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"ac.trd"});
}

TEST_F(MakeImageTest, AConfirmedOverwriteLeavesABlankImage) {
  ImageBuilder full;
  // A file in the old image makes its bytes differ from a blank one, so kept and overwritten can
  // be told apart.
  full.AddFile({"keep", 'C', 0, 256, 4}, 3);
  full.Save(tree.Host("d/old.trd"));
  List();
  b->Text("old").Char(kMakeDialogEnter).Ext(0x4D).Char(kMakeDialogEnter);  // Cancel first
  MakeImage();
  EXPECT_EQ(ReadBytes(tree.Host("d/old.trd")), full.bytes);
  b = &StartHeadless();
  b->Text("old").Char(kMakeDialogEnter).Char(kMakeDialogEnter);
  MakeImage();
  EXPECT_TRUE(Shown("already exists."));
  EXPECT_EQ(ReadBytes(tree.Host("d/old.trd")), Blank("Title"));
  EXPECT_EQ(Names(), std::vector<std::string>{"old.trd"});
}

TEST_F(MakeImageTest, AReadOnlyImageOfThatNameIsNamedAndKept) {
  ImageBuilder full;
  full.AddFile({"keep", 'C', 0, 256, 4}, 3);
  full.Save(tree.Host("d/old.trd"));
  std::filesystem::permissions(tree.Host("d/old.trd"), std::filesystem::perms::owner_read);
  List();
  b->Text("old").Char(kMakeDialogEnter).Char(kMakeDialogEnter);
  MakeImage();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(Shown("Can't open the file \"old.trd\"."));
  // The name alone would also be there after an overwrite, so the bytes are compared too.
  EXPECT_EQ(ReadBytes(tree.Host("d/old.trd")), full.bytes);
  EXPECT_EQ(Names(), std::vector<std::string>{"old.trd"});
}

}  // namespace

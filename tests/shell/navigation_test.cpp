/*
 * These tests drive the shell's directory and image navigation against a real temporary tree, with
 * a headless backend standing in for the screen and keyboard. A test places the cursor, queues the
 * keys that a message box will need, calls a command, then checks the panel state, the process's
 * current directory or the recorded frames. The panels, the active side and the key bar are
 * globals, so the fixture rebuilds them before each test, and some tests call SetUp again to start
 * a further round from the same state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "shell/navigation.h"
#include "shell/panel_fixture.h"
#include "ui/screen.h"

namespace {

class NavigationTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  TempTree tree;
  // A reference to the global left panel: SetUpPanel assigns into that object, so p stays valid
  // across repeated SetUp calls.
  Panel& p = LeftPanelState;
  std::string saved;

  void SetUp() override {
    // Taken once only. A second SetUp runs with the current directory inside the tree, and saving
    // that would make TearDown return to a directory about to be deleted.
    if (saved.empty()) saved = std::filesystem::current_path();
    SetHostRoot(tree.Root());  // C:\ is the tree: the root holds only GAMES
    b = &StartHeadless();
    Loop = MainLoopState{};
    tree.Dir("GAMES/ZX");
    tree.Dir("GAMES/Other");
    tree.Image("GAMES/ZX/elite.trd", {MakeEntry("boot", 'B', 100, 100, 1, 1, 0)});
    tree.File("GAMES/ZX/pack.scl", 10);
    tree.File("GAMES/ZX/short.trd", 1000);
    SetUpPanel(LeftPanelState, LeftPanel, tree.Dos("GAMES/ZX"));
    SetUpPanel(RightPanelState, RightPanel, tree.Dos("GAMES"));
    ActivePanel = LeftPanel;
    int err = 0;
    ChangeDirectory(p.directory, &err);
    ReadDirectoryPanel(p, "");
    ChangeDirectory(RightPanelState.directory, &err);
    ReadDirectoryPanel(RightPanelState, "");
    // The current directory has to end at the active panel's, because reading the right panel's
    // listing moved it to GAMES.
    ChangeDirectory(p.directory, &err);
  }
  // Runs before the tree member is destroyed, so the process has left the tree by the time it is
  // removed.
  void TearDown() override {
    SetHostRoot("/");
    std::filesystem::current_path(saved);
  }

  // Gives the 1-based position that the cursor uses, or 0 when the name is not listed; entries
  // itself counts from 0, so GetEntry(p, 2) is p.entries[1].
  int IndexOf(const std::string& hostName) {
    for (size_t i = 0; i < p.entries.size(); ++i)
      if (p.entries[i].hostName == hostName) return static_cast<int>(i) + 1;
    return 0;
  }
  // Searches every recorded frame, not just the last, so a message that has since been closed is
  // still found. Text that wraps onto a second row is not.
  bool Shown(const std::string& text) {
    for (const ConsoleState& f : b->frames)
      for (int r = 1; r <= 25; ++r)
        if (ScreenText(f, 1, r, 80).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(NavigationTest, BackspaceListsTheParentWithTheCursorOnTheDirectoryLeft) {
  GoParent();
  EXPECT_EQ(p.directory, tree.Dos("GAMES"));
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "ZX");
  EXPECT_EQ(std::filesystem::current_path(), tree.Host("GAMES"));
}

TEST_F(NavigationTest, LeavingALongNamedDirectoryOrImageFindsTheVeryEntry) {
  // Both directories and both images show as "Elite C~": the cursor must
  // still come back to the one that was left.
  tree.Dir("GAMES/ZX/Elite Collection A");
  tree.Dir("GAMES/ZX/Elite Collection B");
  tree.Image("GAMES/ZX/Elite Collection 1.trd");
  tree.Image("GAMES/ZX/Elite Collection 2.trd");
  // The listing made in SetUp predates these four entries, so without a new read IndexOf would
  // return 0 for them.
  ReadDirectoryPanel(p, "");
  p.cursor = IndexOf("Elite Collection B");
  EnterEntry();
  EXPECT_EQ(p.directory, tree.Dos("GAMES/ZX/Elite Collection B"));
  GoParent();
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "Elite Collection B");
  p.cursor = IndexOf("Elite Collection A");
  EnterEntry();
  p.cursor = 1;
  EnterEntry();  // ".."
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "Elite Collection A");
  p.cursor = IndexOf("Elite Collection 1.trd");
  EnterEntry();
  ASSERT_TRUE(p.imageMode);
  EXPECT_EQ(p.imageHostName, "Elite Collection 1.trd");
  GoParent();
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "Elite Collection 1.trd");
}

TEST_F(NavigationTest, EnterOnDotDotGoesUpToo) {
  p.cursor = IndexOf("..");
  ASSERT_EQ(p.cursor, 1);
  EnterEntry();
  EXPECT_EQ(p.directory, tree.Dos("GAMES"));
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "ZX");
  p.cursor = IndexOf("Other");
  EnterEntry();
  EXPECT_EQ(p.directory, tree.Dos("GAMES/Other"));
  // Going down starts at the first entry, while going up looks for the directory that was left.
  EXPECT_EQ(p.cursor, 1);
}

TEST_F(NavigationTest, BackspaceInTheRootDoesNothingAndCtrlBackslashRereadsIt) {
  // A second root entry lets the cursor stand on 2, which tells a command that does nothing from
  // one that rereads and resets the cursor to 1.
  tree.Dir("ROM");
  int err = 0;
  ChangeDirectory("C:\\", &err);
  p.directory = "C:\\";
  ReadDirectoryPanel(p, "");
  ASSERT_EQ(EntryCount(p), 2);  // GAMES, ROM: no ".." in a root
  p.cursor = 2;
  GoParent();
  EXPECT_EQ(p.directory, "C:\\");
  EXPECT_EQ(p.cursor, 2);
  EXPECT_EQ(GetEntry(p, 2).hostName, "ROM");
  GoRoot();
  EXPECT_EQ(p.directory, "C:\\");
  EXPECT_EQ(p.cursor, 1);
  EXPECT_EQ(std::filesystem::current_path(), tree.Root());
}

TEST_F(NavigationTest, CtrlBackslashFromDeepDown) {
  int err = 0;
  ChangeDirectory(tree.Dos("GAMES/ZX"), &err);
  p.directory = tree.Dos("GAMES/ZX");
  ReadDirectoryPanel(p, "");
  p.cursor = 3;
  GoRoot();
  EXPECT_EQ(p.directory, "C:\\");
  EXPECT_EQ(p.cursor, 1);
  EXPECT_EQ(std::filesystem::current_path(), tree.Root());
  ASSERT_EQ(EntryCount(p), 1);
  EXPECT_EQ(GetEntry(p, 1).hostName, "GAMES");
}

TEST_F(NavigationTest, EnterOpensAnImageAndBackspaceLeavesItOnTheImageFile) {
  p.cursor = IndexOf("elite.trd");
  EnterEntry();
  ASSERT_TRUE(p.imageMode);
  EXPECT_EQ(p.imageName, "elite.trd");
  ASSERT_EQ(EntryCount(p), 2);
  // The row for leaving the image comes first and carries the DOS directory attribute, so the
  // single catalogue file is entry 2. Its name keeps the padding to eight characters.
  EXPECT_EQ(p.entries[0].attributes, 0x10);
  EXPECT_EQ(p.entries[1].name, "boot    ");
  EXPECT_EQ(KeyBar[3], 3);  // the key bar now offers View
  EXPECT_EQ(ScreenText(4, 2, 4), "Name");
  GoParent();
  EXPECT_FALSE(p.imageMode);
  EXPECT_EQ(p.directory, tree.Dos("GAMES/ZX"));
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "elite.trd");
  // Enter on the ".." row of the image does the same.
  EnterEntry();
  ASSERT_TRUE(p.imageMode);
  p.cursor = 1;
  EnterEntry();
  EXPECT_FALSE(p.imageMode);
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "elite.trd");
  // Ctrl+R in an image panel does nothing; in a directory it goes to entry 1.
  EnterEntry();
  RereadPanel();
  EXPECT_TRUE(p.imageMode);
  GoRoot();
  EXPECT_FALSE(p.imageMode);
}

TEST_F(NavigationTest, EnterOnADamagedSclArchiveSaysWhyAndStays) {
  p.cursor = IndexOf("pack.scl");  // ten zero bytes
  // Queued before the call because the message waits for a key inside EnterEntry; ScriptDone then
  // proves that the key was consumed.
  b->Char(13);
  EnterEntry();
  EXPECT_FALSE(p.imageMode);
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "pack.scl");
  EXPECT_TRUE(Shown("Wrong format of the SCL file."));
  EXPECT_TRUE(b->ScriptDone());
}

TEST_F(NavigationTest, AWrongSizeImageIsRefused) {
  p.cursor = IndexOf("short.trd");
  b->Char(13);
  EnterEntry();
  EXPECT_FALSE(p.imageMode);
  EXPECT_TRUE(Shown("Wrong format of the TRD file."));
  EXPECT_TRUE(b->ScriptDone());
}

TEST_F(NavigationTest, AReadOnlyImageOpensAsAReadOnlyPanel) {
  // The superuser may open any file for writing; the permission bits decide for it too.
  for (bool ordinary : {true, false}) {
    SCOPED_TRACE(ordinary ? "ordinary user" : "superuser");
    SetUp();
    std::filesystem::permissions(tree.Host("GAMES/ZX/elite.trd"), std::filesystem::perms::owner_read |
                                                                        std::filesystem::perms::group_read |
                                                                        std::filesystem::perms::others_read);
    p.cursor = IndexOf("elite.trd");
    {
      // The user is switched for the opening alone. The optional's destructor restores root at the
      // closing brace, before the permissions are changed back. When the tests do not run as root,
      // both rounds use the same user.
      std::optional<AsOrdinaryUser> user;
      if (ordinary) user.emplace();
      EnterEntry();
    }
    EXPECT_TRUE(p.imageMode);
    EXPECT_EQ(p.readOnly, ReadOnlyReason::Permission);
    ASSERT_EQ(EntryCount(p), 2);
    EXPECT_EQ(p.entries[1].name, "boot    ");
    EXPECT_NE(ScreenText(1, 1, 40).find(" TRD:elite.trd [R/O] "), std::string::npos) << ScreenText(1, 1, 40);
    EXPECT_FALSE(Shown("Please remove"));
    // Leaving it gives a plain directory panel again.
    GoParent();
    EXPECT_FALSE(p.imageMode);
    EXPECT_EQ(p.readOnly, ReadOnlyReason::None);
    // The next SetUp writes this image again, which an ordinary user could not do while it is
    // read-only.
    std::filesystem::permissions(tree.Host("GAMES/ZX/elite.trd"), std::filesystem::perms::owner_all);
    TearDown();
  }
}

TEST_F(NavigationTest, AVanishedDirectoryFallsBackToTheNearestThatExists) {
  std::filesystem::remove_all(tree.Host("GAMES/ZX"));
  b->Char(13);
  RereadPanel();
  EXPECT_TRUE(Shown("Directory not found."));
  EXPECT_EQ(p.directory, tree.Dos("GAMES"));
  EXPECT_TRUE(b->ScriptDone());
}

TEST_F(NavigationTest, TabToAPanelWhoseDirectoryWasDeleted) {
  tree.Dir("GAMES/Other/deep");
  SetUpPanel(RightPanelState, RightPanel, tree.Dos("GAMES/Other/deep"));
  int err = 0;
  ChangeDirectory(RightPanelState.directory, &err);
  ReadDirectoryPanel(RightPanelState, "");
  ChangeDirectory(p.directory, &err);
  // This removes both deep and its parent. GAMES is the nearest ancestor left, so expecting
  // GAMES/ZX below shows that the current directory was used instead.
  std::filesystem::remove_all(tree.Host("GAMES/Other"));
  b->Char(13);
  SwitchPanel();
  EXPECT_EQ(ActivePanel, RightPanel);
  EXPECT_TRUE(Shown("Directory not found."));
  // The panel lands in drive C's current directory: the left panel's.
  EXPECT_EQ(RightPanelState.directory, tree.Dos("GAMES/ZX"));
  EXPECT_GE(EntryCount(RightPanelState), 2);
}

TEST_F(NavigationTest, AnImagePanelWhoseDirectoryVanishedLeavesTheImage) {
  p.cursor = IndexOf("elite.trd");
  EnterEntry();
  ASSERT_TRUE(p.imageMode);
  // Set directly, so that SwitchPanel makes the switch back to the left panel, whose image is
  // still open when its directory disappears.
  ActivePanel = RightPanel;
  std::filesystem::remove_all(tree.Host("GAMES/ZX"));
  b->Char(13);
  SwitchPanel();
  EXPECT_EQ(ActivePanel, LeftPanel);
  EXPECT_FALSE(p.imageMode);
  EXPECT_EQ(p.directory, tree.Dos("GAMES"));
}

TEST_F(NavigationTest, ImagePanelsOfNoOneAndAllEntries) {
  std::vector<CatalogueEntry> full;
  for (int i = 0; i < 128; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "f%03d", i);
    // Sixteen one-sector files to a track, from track 1: file 17 lies at track 2, sector 1, and
    // file 127 at track 8, sector 15.
    full.push_back(MakeEntry(name, i % 3 == 0 ? 'B' : 'C', 10, 10, 1, static_cast<uint8_t>(1 + i / 16),
                             static_cast<uint8_t>(i % 16)));
  }
  full[5].name[0] = 1;  // a deleted file is listed too
  tree.Image("GAMES/ZX/empty.trd");
  tree.Image("GAMES/ZX/full.trd", full);
  struct Case {
    const char* image;
    // The catalogue's files plus the ".." row, so 128 files give 129.
    int entries;
  } cases[] = {{"empty.trd", 1}, {"elite.trd", 2}, {"full.trd", 129}};
  for (const Case& c : cases) {
    SetUp();
    tree.Image("GAMES/ZX/empty.trd");
    tree.Image("GAMES/ZX/full.trd", full);
    ReadDirectoryPanel(p, "");
    p.cursor = IndexOf(c.image);
    EnterEntry();
    ASSERT_TRUE(p.imageMode) << c.image;
    EXPECT_EQ(EntryCount(p), c.entries) << c.image;
    EXPECT_EQ(p.cursor, 1);
    EXPECT_EQ(p.top, 1);
  }
  // The full image is the last case, so p still shows it; the ".." row shifts full[5] to
  // entries[6].
  EXPECT_EQ(static_cast<uint8_t>(p.entries[6].name[0]), 1);
  CursorEnd();
  EXPECT_EQ(p.cursor, 129);
  // Entries 111 to 129 fill the 19 visible rows, with the last one at the bottom.
  EXPECT_EQ(p.top, 111);
}

}  // namespace

namespace {

// The bottom frame line tells what a panel holds: the image's title and
// space as its disk-information sector gives them, or the host's free space.
TEST_F(NavigationTest, TheBottomFrameTellsTheImagesSpaceAndTheDirectorysFreeBytes) {
  EXPECT_NE(p.footer.find(" bytes free "), std::string::npos) << p.footer;
  ASSERT_TRUE(OpenImagePanel(p, "elite.trd"));
  // A blank image titled TEST: 2544 free sectors, no files counted.
  EXPECT_EQ(p.footer, " TEST: 2544 free, 0 files ");
  SetWindow(1, 1, 80, 25);
  DrawPanel(p);
  // The 26 characters are centred in the 40-column panel: (40 - 26) / 2 leaves 7 columns, so the
  // text starts at column 8.
  EXPECT_EQ(ScreenText(8, 24, 26), " TEST: 2544 free, 0 files ");
}

}  // namespace

/*
 * Runs EditDisk from a directory panel over a temporary tree and checks which files it opens, what
 * it shows and how it leaves both panels. The keys go into the headless script before each call,
 * since EditDisk returns only after the dialog or editor has ended. The panels and the current
 * directory are shared by the whole process, so SetUp fills them anew and TearDown restores the
 * directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "diskedit/editor.h"
#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"

namespace {

// F4 (Edit) from the panels.
class EditDiskTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  TempTree tree;
  Panel& p = LeftPanelState;
  std::string saved;

  void SetUp() override {
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    tree.Dir("ZX");
    tree.Image("ZX/elite.trd", {MakeEntry("boot", 'B', 100, 100, 1, 1, 0)});
    tree.Image("ZX/UPPER.TRD");
    // One byte short of a full image, so the name passes and only the size check can refuse it.
    tree.File("ZX/short.trd", TrdImageSize - 1);
    tree.File("ZX/pack.scl", 10);
    SetUpPanel(LeftPanelState, LeftPanel, tree.Dos("ZX"));
    SetUpPanel(RightPanelState, RightPanel, tree.Dos(""));
    ActivePanel = LeftPanel;
    int err = 0;
    ChangeDirectory(RightPanelState.directory, &err);
    ReadDirectoryPanel(RightPanelState, "");
    // The left panel goes last, which leaves the current directory on ZX, where its files are.
    ChangeDirectory(p.directory, &err);
    ReadDirectoryPanel(p, "");
  }
  void TearDown() override { std::filesystem::current_path(saved); }

  // The cursor on the entry, drawn as the main loop would (which records
  // the panel's CurrentEntryName).
  void CursorOn(const std::string& hostName) {
    // The cursor counts from 1, so entries[0] is cursor 1; an unknown name leaves it where it was.
    for (size_t i = 0; i < p.entries.size(); ++i)
      if (p.entries[i].hostName == hostName) p.cursor = static_cast<int>(i) + 1;
    DrawPanel(p);
  }
  // Looks through all recorded frames row by row, so text broken across two rows is not found.
  bool Shown(const std::string& text) {
    for (const ConsoleState& f : b->frames)
      for (int r = 1; r <= 25; ++r)
        if (ScreenText(f, 1, r, 80).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(EditDiskTest, OnlyTrdFilesOpenAndAnyCaseCounts) {
  CursorOn("pack.scl");
  EXPECT_FALSE(EditDisk());
  EXPECT_TRUE(b->frames.empty());  // nothing shown, no key read
  CursorOn("UPPER.TRD");
  b->Char(27);
  EXPECT_TRUE(EditDisk());
  EXPECT_TRUE(Shown("TRD:upper.trd"));  // the name as the panel shows it
  EXPECT_TRUE(b->ScriptDone());
}

TEST_F(EditDiskTest, WrongSizeShowsTheMessageAndTheEditorDoesNotOpen) {
  CursorOn("short.trd");
  // Enter closes the message box.
  b->Char(13);
  EXPECT_FALSE(EditDisk());
  EXPECT_TRUE(Shown("Wrong format of the TRD file."));
  EXPECT_FALSE(Shown("Disk editor"));
  EXPECT_FALSE(p.imageMode);
  EXPECT_TRUE(b->ScriptDone());
}

TEST_F(EditDiskTest, AfterLeavingBothPanelsAreDirectoryPanels) {
  // The right panel shows an image; the left one lists the directory.
  int err = 0;
  ChangeDirectory(tree.Dos("ZX"), &err);
  OpenImagePanel(RightPanelState, "elite.trd");
  RightPanelState.directory = tree.Dos("ZX");
  ASSERT_TRUE(RightPanelState.imageMode);
  ChangeDirectory(p.directory, &err);
  CursorOn("elite.trd");
  b->Char(27);
  ASSERT_TRUE(EditDisk());
  EXPECT_FALSE(LeftPanelState.imageMode);
  EXPECT_FALSE(RightPanelState.imageMode);
  // The cursor must still stand on the edited file after the panels are read again.
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "elite.trd");
  EXPECT_EQ(std::filesystem::current_path(), tree.Host("ZX"));
  // The panels are drawn again over the editor's screen.
  EXPECT_EQ(ScreenText(1, 1, 1), "\xC9");
}

}  // namespace

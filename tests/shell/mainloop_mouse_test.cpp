// The mouse on the panel screen and in button dialogs: a click on a panel
// row, a double click, the wheel, a click on a key bar label or a button.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "shell/panel_fixture.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

class MainLoopMouseTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::string saved;
  HeadlessBackend* b = nullptr;

  // left/ holds the directories A, B and C (entries "..", A, B, C), right/
  // the directory D.
  void SetUp() override {
    saved = std::filesystem::current_path();
    for (const char* d : {"left/A", "left/B", "left/C", "left/B/INNER", "right/D"}) tree.Dir(d);
    b = &StartHeadless();
    Loop = MainLoopState{};
    for (Panel* p : {&LeftPanelState, &RightPanelState}) {
      const bool left = p == &LeftPanelState;
      *p = Panel{};
      p->column = left ? LeftPanel : RightPanel;
      p->directory = tree.Dos(left ? "left" : "right");
      p->drive = DriveNumberOf(p->directory);
      int err = 0;
      ASSERT_TRUE(ChangeDirectory(p->directory, &err));
      ReadDirectoryPanel(*p, "");
    }
    ASSERT_EQ(EntryCount(LeftPanelState), 4);
    ActivePanel = LeftPanel;
    int err = 0;
    ASSERT_TRUE(ChangeDirectory(LeftPanelState.directory, &err));
    DrawPanelFrame(LeftPanelState);
    SetWindow(1, 1, 80, 25);
    DrawPanelFrame(RightPanelState);
    SetWindow(1, 1, 80, 25);
    DrawKeyBar(true);
    DrawPanel(LeftPanelState);
    DrawPanel(RightPanelState);
  }
  void TearDown() override { std::filesystem::current_path(saved); }
  std::string EntryName(const Panel& p) { return p.entries[static_cast<size_t>(p.cursor - 1)].name; }
};

TEST_F(MainLoopMouseTest, AClickOnARowMovesTheCursorThere) {
  b->Mouse(MouseLeft, 10, 5).Ext(0x44);  // row 5 is the third entry: B
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(LeftPanelState.cursor, 3);
  EXPECT_EQ(LeftPanelState.directory, tree.Dos("left")) << "one click enters nothing";
}

TEST_F(MainLoopMouseTest, AClickOnTheOtherPanelMakesItActive) {
  b->Mouse(MouseLeft, 50, 4).Ext(0x44);  // row 4 of the right panel: D
  MainLoop();
  EXPECT_EQ(ActivePanel, RightPanel);
  EXPECT_EQ(RightPanelState.cursor, 2);
  EXPECT_EQ(LeftPanelState.cursor, 1);
}

TEST_F(MainLoopMouseTest, ADoubleClickActsAsEnter) {
  b->Mouse(MouseLeft, 10, 5).Mouse(MouseLeft, 10, 5).Ext(0x44);
  MainLoop();
  EXPECT_EQ(LeftPanelState.directory, tree.Dos("left/B"));
}

TEST_F(MainLoopMouseTest, ClicksOnTwoRowsAreNoDoubleClick) {
  b->Mouse(MouseLeft, 10, 4).Mouse(MouseLeft, 10, 5).Ext(0x44);
  MainLoop();
  EXPECT_EQ(LeftPanelState.directory, tree.Dos("left"));
  EXPECT_EQ(LeftPanelState.cursor, 3);
}

TEST_F(MainLoopMouseTest, ADoubleClickNeedsBothClicksSoon) {
  // The same row clicked twice, the second click long after the first.
  Loop.lastClickPanel = LeftPanel;
  Loop.lastClickEntry = 3;
  Loop.lastClickMs = 0;
  LeftPanelState.cursor = 3;
  HandleMainMouse(KeyEvent{0, Key::Mouse, 0, false, MouseLeft, 10, 5}, 600);
  EXPECT_EQ(LeftPanelState.directory, tree.Dos("left"));
  HandleMainMouse(KeyEvent{0, Key::Mouse, 0, false, MouseLeft, 10, 5}, 900);
  EXPECT_EQ(LeftPanelState.directory, tree.Dos("left/B"));
}

TEST_F(MainLoopMouseTest, AClickBelowTheEntriesOrOnTheFrameDoesNothing) {
  b->Mouse(MouseLeft, 10, 12).Mouse(MouseLeft, 10, 1).Mouse(MouseLeft, 10, 23).Mouse(MouseRight, 10, 5).Ext(0x44);
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(LeftPanelState.cursor, 1);
  EXPECT_EQ(ActivePanel, LeftPanel);
}

TEST_F(MainLoopMouseTest, TheWheelMovesTheCursor) {
  b->Mouse(MouseWheelDown, 10, 5).Ext(0x44);
  MainLoop();
  EXPECT_EQ(LeftPanelState.cursor, 4);
  b->Mouse(MouseWheelUp, 10, 5).Ext(0x44);
  MainLoop();
  EXPECT_EQ(LeftPanelState.cursor, 1);
}

TEST_F(MainLoopMouseTest, AClickOnAKeyBarLabelRunsThatKey) {
  // "Quit" of F10 stands at column 75.
  b->Mouse(MouseLeft, 76, 25);
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(Loop.lastCommand, 10);
}

TEST_F(MainLoopMouseTest, KeyBarSlotsByColumn) {
  const struct {
    int column, slot;
  } cases[] = {{1, 1}, {2, 1}, {7, 1}, {9, 2}, {10, 2}, {15, 2}, {65, 9}, {71, 9}, {73, 10}, {80, 10}, {0, 0}, {81, 0}};
  for (const auto& c : cases) EXPECT_EQ(KeyBarSlotAt(c.column), c.slot) << c.column;
}

TEST_F(MainLoopMouseTest, AClickOnADialogButtonChoosesIt) {
  // Esc asks "Are you sure?"; a click on "No" keeps the program running,
  // a click on "Yes" ends it. The buttons of the window at 30, 9 stand on
  // row 13: "[ Yes ]" from column 34, "[ No ]" from column 42.
  b->Char(27).Mouse(MouseLeft, 43, 13).Char(27).Mouse(MouseLeft, 31, 13).Mouse(MouseLeft, 36, 13);
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(Loop.quit);
}

TEST(MouseOutsideItsReaders, AMousePressIsNoKeyForOtherReaders) {
  // A message or a view reading keys never sees a mouse press.
  HeadlessBackend& b = StartHeadless();
  b.Mouse(MouseLeft, 10, 10).Char('x');
  EXPECT_EQ(ReadKeyCode(), 'x');
}

}  // namespace

#include <gtest/gtest.h>

#include "panels/panel.h"
#include "panels/render.h"
#include "platform/headless.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "ui/screen.h"

namespace {

class MainLoopTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  void SetUp() override {
    b = &StartHeadless();
    Loop = MainLoopState{};
    for (Panel* p : {&LeftPanelState, &RightPanelState}) {
      int column = p == &LeftPanelState ? LeftPanel : RightPanel;
      *p = Panel{};
      p->column = column;
      p->directory = "C:\\";
      PanelEntry e;
      e.name = "game     trd";
      e.attributes = 0x20;
      p->entries.push_back(e);
    }
    ActivePanel = LeftPanel;
    DrawPanelFrame(LeftPanelState);
    SetWindow(1, 1, 80, 25);
    DrawPanelFrame(RightPanelState);
    SetWindow(1, 1, 80, 25);
    DrawKeyBar(true);
    DrawPanel(LeftPanelState);
    DrawPanel(RightPanelState);
  }
  bool FrameShows(const std::string& text, int column) {
    for (const ConsoleState& f : b->frames)
      if (ScreenText(f, column, 25, static_cast<int>(text.size())) == text) return true;
    return false;
  }
};

TEST_F(MainLoopTest, F10QuitsAtOnce) {
  b->Ext(0x44);
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(Loop.lastCommand, 10);
}

TEST_F(MainLoopTest, EscAsksAndYesQuits) {
  b->Char(27).Char(13);
  ScreenCells before = Console.cells;
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  const ConsoleState& asked = b->frames.back();
  EXPECT_EQ(ScreenText(asked, 35, 11, 13), "Are you sure?");
  EXPECT_EQ(ScreenText(asked, 38, 9, 6), " Quit ");
  EXPECT_EQ(ScreenText(asked, 34, 13, 7), "[ Yes ]");
  EXPECT_TRUE(Console.cells == before);
}

TEST_F(MainLoopTest, EscOrNoInTheQuestionKeepsRunningWithTheScreenUnchanged) {
  for (bool viaNo : {false, true}) {
    SetUp();
    if (viaNo)
      b->Char(27).Ext(0x4D).Char(13);
    else
      b->Char(27).Char(27);
    ScreenCells before = Console.cells;
    b->Ext(0x44);
    MainLoop();
    EXPECT_TRUE(b->ScriptDone());
    // The frame before F10 shows the panels again.
    EXPECT_TRUE(b->frames.back().cells == before) << viaNo;
  }
}

TEST_F(MainLoopTest, AltWithAnFKeyRunsTheAltColumn) {
  // Alt+F10 is empty in the Alt column: nothing happens, and F10 then quits.
  b->Ext(0x71, ModAlt).Ext(0x44);
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(FrameShows("Left  ", 2));  // the Alt labels were up while the key waited
}

TEST_F(MainLoopTest, AnFKeyRunsTheSlotTheKeyBarHeldWhenLastDrawn) {
  // Alt+F8 from a keyboard that never showed Alt held: the bar still holds
  // the plain labels, so slot 8 runs Delete (code 8), whose question Esc
  // cancels.
  b->Ext(0x6F, 0).Char(27).Char(27).Char(13);
  MainLoop();
  EXPECT_EQ(Loop.lastCommand, 8);
  EXPECT_TRUE(b->ScriptDone());
  // With Alt shown first, slot 8 of the Alt column is empty for directory panels.
  SetUp();
  b->Ext(0x6F, ModAlt).Char(27).Char(13);
  MainLoop();
  EXPECT_EQ(Loop.lastCommand, 0);
  EXPECT_TRUE(b->ScriptDone());
}

TEST_F(MainLoopTest, HoldingAltShowsTheAltLabelsAndReleasingBringsThePlainOnes) {
  b->Mods(ModAlt).Mods(0).Ext(0x44);
  MainLoop();
  EXPECT_TRUE(FrameShows("Left  ", 2));
  EXPECT_EQ(ScreenText(2, 25, 6), "Help  ");
}

TEST_F(MainLoopTest, ShiftBlanksTheBarAndFKeysDoNothingUntilReleased) {
  // Shift+F10 (its own code) is ignored; plain F10 finds the slot empty.
  b->Mods(ModLeftShift).Ext(0x5D, ModLeftShift).Ext(0x44).Mods(0).Ext(0x44);
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(FrameShows("      ", 2));
  EXPECT_TRUE(FrameShows("    ", 75));
}

TEST_F(MainLoopTest, CtrlF5AndShiftF5DoNothing) {
  b->Ext(0x62, ModCtrl).Ext(0x58, ModLeftShift).Ext(0x44);
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(Loop.lastCommand, 10);
}

TEST_F(MainLoopTest, TabSwitchesTheActivePanel) {
  b->Char(9).Ext(0x44);
  MainLoop();
  EXPECT_EQ(ActivePanel, RightPanel);
  EXPECT_EQ(ScreenColour(42, 3), 0x30);  // cursor row now in the right panel
  EXPECT_EQ(ScreenColour(2, 3), 0x1B);
}

}  // namespace

namespace {

TEST_F(MainLoopTest, APasteOnThePanelScreenRunsNothing) {
  // "*" would select, Tab switch panels, Esc ask to quit: pasted, they do
  // nothing, and the F10 typed after them quits.
  b->Paste("*\t\x1b+").Ext(0x44);
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(LeftPanelState.selectedCount, 0);
  EXPECT_EQ(ActivePanel, LeftPanel);
}

}  // namespace

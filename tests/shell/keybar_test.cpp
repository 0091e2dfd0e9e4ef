/*
 * Checks the key bar on row 25 against the table of codes kept behind it. Each case names the two
 * panel modes, the active panel and the held modifiers; the test feeds the modifiers in, sets the
 * shared panel state, redraws the bar and compares the code, label and colour of all ten slots. A
 * second test looks at the slot numbers and at the background around the labels.
 */
#include <gtest/gtest.h>

#include "panels/panel.h"
#include "platform/headless.h"
#include "shell/keybar.h"
#include "ui/screen.h"

namespace {

struct Expect {
  int slot;
  const char* label;
  int code;
};

struct BarCase {
  const char* what;
  bool leftImage, rightImage;
  int active;
  uint8_t mods;
  std::vector<Expect> offered;  // every other slot must be empty
};

// Slot 1 gives column 2 and slot 9 gives 66. Slot 10 would give 74, but its two-digit number ends
// there, so its label starts at 75.
int LabelColumn(int slot) { return slot == 10 ? 75 : 8 * slot - 6; }

TEST(KeyBarTest, SlotsForEachModeAndModifier) {
  const BarCase cases[] = {
      {"dir/image, left active, no modifier", false, true, LeftPanel, 0,
       {{1, "Help  ", 1}, {2, "ChDir ", 2}, {4, "Edit  ", 4}, {5, "Write ", 52}, {7, "MkTRD ", 7}, {8, "Delete", 8},
        {10, "Quit", 10}}},
      {"dir/dir, no modifier", false, false, LeftPanel, 0,
       {{1, "Help  ", 1}, {2, "ChDir ", 2}, {4, "Edit  ", 4}, {5, "Copy  ", 5}, {7, "MkTRD ", 7}, {8, "Delete", 8},
        {10, "Quit", 10}}},
      {"image/dir, left active, no modifier", true, false, LeftPanel, 0,
       {{1, "Help  ", 1}, {3, "View  ", 3}, {5, "CpySCL", 51}, {6, "Header", 61}, {7, "Defrag", 71}, {8, "Delete", 81},
        {9, "UnEras", 91}, {10, "Quit", 10}}},
      {"image/image, no modifier", true, true, RightPanel, 0,
       {{1, "Help  ", 1}, {3, "View  ", 3}, {5, "Copy  ", 55}, {6, "Header", 61}, {7, "Defrag", 71}, {8, "Delete", 81},
        {9, "UnEras", 91}, {10, "Quit", 10}}},
      {"image/image, Alt", true, true, LeftPanel, ModAlt, {{4, "Info  ", 41}, {7, "Find  ", 170}, {8, "Clean ", 82}}},
      {"image/dir, left active, Alt", true, false, LeftPanel, ModAlt,
       {{2, "Right ", 12}, {4, "Info  ", 41}, {5, "CpyHoB", 50}, {6, "CpyTAP", 53}, {7, "Find  ", 170}, {8, "Clean ", 82}}},
      {"dir/dir, right active, Alt", false, false, RightPanel, ModAlt,
       {{1, "Left  ", 11}, {2, "Right ", 12}, {7, "Find  ", 170}}},
      {"Shift held", false, false, LeftPanel, ModLeftShift, {}},
      {"Ctrl held", true, false, LeftPanel, ModCtrl, {}},
      {"Shift and Alt held", false, false, LeftPanel, ModRightShift | ModAlt, {}},
  };
  for (const BarCase& c : cases) {
    HeadlessBackend& b = StartHeadless();
    b.Mods(c.mods).Char(13);
    ReadKeyCode();  // takes the modifier change in
    LeftPanelState.imageMode = c.leftImage;
    RightPanelState.imageMode = c.rightImage;
    ActivePanel = c.active;
    DrawKeyBar(true);
    for (int slot = 1; slot <= 10; ++slot) {
      // A slot the case does not list leaves this null, which then demands code 0 and blanks
      // across the label.
      const Expect* e = nullptr;
      for (const Expect& x : c.offered)
        if (x.slot == slot) e = &x;
      int width = slot == 10 ? 4 : 6;
      EXPECT_EQ(KeyBar[slot], e ? e->code : 0) << c.what << " slot " << slot;
      EXPECT_EQ(ScreenText(LabelColumn(slot), 25, width), e ? e->label : std::string(width, ' '))
          << c.what << " slot " << slot;
      // Empty slots are held to the label colour too.
      EXPECT_EQ(ScreenColour(LabelColumn(slot), 25), 0x30) << c.what;
    }
  }
  // The panel states are globals, so the image modes set here must not outlive the loop.
  LeftPanelState.imageMode = RightPanelState.imageMode = false;
}

TEST(KeyBarTest, FullRedrawNumbersTheSlots) {
  StartHeadless();
  DrawKeyBar(true);
  EXPECT_EQ(ScreenText(1, 25, 1), "1");
  EXPECT_EQ(ScreenColour(1, 25), 0x07);
  EXPECT_EQ(ScreenText(8, 25, 2), " 2");
  EXPECT_EQ(ScreenText(64, 25, 2), " 9");
  EXPECT_EQ(ScreenText(72, 25, 3), " 10");
  EXPECT_EQ(ScreenColour(73, 25), 0x07);
  // The shift drops the foreground. Slot 10's label fills columns 75 to 78, which leaves 79 and
  // 80.
  EXPECT_EQ(ScreenColour(79, 25) >> 4, Cyan);  // the rest of the row has a cyan background
  EXPECT_EQ(ScreenColour(80, 25) >> 4, Cyan);
}

}  // namespace

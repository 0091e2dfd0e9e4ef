/*
 * Checks how files in a panel are matched, selected and counted, and how the cursor moves through
 * a list. Most tests fill the global left panel by hand, call a selection or cursor function and
 * compare the panel's fields. The selected count and total are stored beside the flags in the
 * entries, so the tests check that they stay in step. Mask dialogs read keys queued beforehand,
 * and their last mask lives in the shared Loop state.
 */
#include <gtest/gtest.h>

#include "panels/panel.h"
#include "platform/headless.h"
#include "shell/mainloop.h"
#include "shell/navigation.h"
#include "shell/selection.h"

namespace {

TEST(MatchMaskTest, Table) {
  struct Case {
    const char* name;
    const char* mask;
    bool directoryMode;
    bool expected;
  } cases[] = {
      {"game     trd", "*.trd", true, true},
      {"game     TRD", "*.trd", true, true},
      {"game     scl", "*.trd", true, false},
      {"a        scl", "A?.SCL", true, true},
      {"ab       scl", "A?.SCL", true, true},
      {"abc      scl", "A?.SCL", true, false},
      {"game     trd", "*", true, false},  // no dot: only names without an extension
      {"tools       ", "*", true, true},
      {"game     trd", "*.*", true, true},
      {"game     $b ", "*.$?", true, true},
      {"game     $  ", "*.$?", true, true},
      {"game     trd", "g*.t*", true, true},
      {"game     trd", "ga", true, false},
      {"boot     B", "*.B", false, true},
      {"boot     C", "*.B", false, false},
      {"boot     C", "*.*", false, true},
      {"boot     C", "*", false, false},  // every image entry has a type letter
      {"boot     C", "*.CODE", false, true},  // only the first letter counts
      {"boot     c", "BOOT.C", false, true},
      {"boo      B", "b??t.B", false, false},  // the "t" position must exist
      {"bot      B", "b??t.B", false, false},
      {"bo       B", "b???.B", false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchMask(c.name, c.mask, c.directoryMode), c.expected)
        << c.name << " / " << c.mask << " / " << c.directoryMode;
}

PanelEntry File(const std::string& name, int32_t size, uint8_t attr = 0x20) {
  PanelEntry e;
  e.name = name;
  e.hostName = name;
  e.size = size;
  e.attributes = attr;
  return e;
}

class SelectionTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  Panel& p = LeftPanelState;
  void SetUp() override {
    b = &StartHeadless();
    Loop = MainLoopState{};
    // p is a reference, so this resets the global panel itself rather than pointing p elsewhere.
    p = Panel{};
    p.column = LeftPanel;
    p.directory = "C:\\ZX";
    ActivePanel = LeftPanel;
    // Cursors count from 1 and entries from 0: cursor 3 is entries[2]. The four file sizes add up
    // differently for every choice of files, so a total tells which were selected; 300 can only be
    // 100 + 200.
    p.entries = {File("..          ", 0, 0x10), File("GAMES       ", 0, 0x10), File("a        scl", 100),
                 File("ab       scl", 200), File("abc      scl", 400), File("x        trd", 1000)};
  }
};

TEST_F(SelectionTest, InsOnADirectorySelectsNothingButMovesDown) {
  p.cursor = 2;
  ToggleSelection();
  EXPECT_EQ(p.selectedCount, 0);
  EXPECT_EQ(p.cursor, 3);
  ToggleSelection();
  EXPECT_EQ(p.selectedCount, 1);
  EXPECT_EQ(p.selectedTotal, 100);
  EXPECT_TRUE(p.entries[2].selected);
}

TEST_F(SelectionTest, InsOnTheLastEntryTogglesWithoutMoving) {
  p.cursor = 6;
  ToggleSelection();
  EXPECT_EQ(p.cursor, 6);
  EXPECT_EQ(p.selectedTotal, 1000);
  ToggleSelection();
  EXPECT_EQ(p.selectedCount, 0);
  EXPECT_EQ(p.selectedTotal, 0);
}

TEST_F(SelectionTest, InvertTwiceRestoresAndRecounts) {
  // The flag, count and total are set together because the panel keeps them separately. Inverting
  // then leaves 100 + 400 + 1000 = 1500 in three files, with both directories passed over.
  p.entries[3].selected = true;
  p.selectedCount = 1;
  p.selectedTotal = 200;
  InvertSelection();
  EXPECT_EQ(p.selectedCount, 3);
  EXPECT_EQ(p.selectedTotal, 1500);
  EXPECT_FALSE(p.entries[0].selected);
  EXPECT_FALSE(p.entries[1].selected);
  InvertSelection();
  EXPECT_EQ(p.selectedCount, 1);
  EXPECT_EQ(p.selectedTotal, 200);
  EXPECT_TRUE(p.entries[3].selected);
}

TEST_F(SelectionTest, SelectByMaskSelectsFilesOnly) {
  b->Text("a?.scl").Char(13);
  SelectByMask();
  EXPECT_TRUE(p.entries[2].selected);
  EXPECT_TRUE(p.entries[3].selected);
  EXPECT_FALSE(p.entries[4].selected);
  EXPECT_EQ(p.selectedCount, 2);
  EXPECT_EQ(p.selectedTotal, 300);
  EXPECT_EQ(Loop.selectionMask, "a?.scl");
  const ConsoleState& dialog = b->frames.front();
  EXPECT_EQ(ScreenText(dialog, 37, 8, 8), " Select ");
  EXPECT_EQ(ScreenText(dialog, 32, 10, 16), "Select the files");
  EXPECT_EQ(ScreenText(dialog, 32, 11, 12), "*.*         ");
}

// The mask is remembered even when the dialog is cancelled, and Select and Deselect share it, so
// the second dialog opens with "*.trd" already in its field.
TEST_F(SelectionTest, EscKeepsTheTypedMaskForTheNextDialog) {
  b->Text("*.trd").Char(27);
  SelectByMask();
  EXPECT_EQ(p.selectedCount, 0);
  EXPECT_EQ(Loop.selectionMask, "*.trd");
  b->Char(13);
  DeselectByMask();
  const ConsoleState& dialog = b->frames.back();
  EXPECT_EQ(ScreenText(dialog, 36, 8, 10), " Deselect ");
  EXPECT_EQ(ScreenText(dialog, 31, 11, 12), "*.trd       ");
}

// Inverting an empty selection selects all four files, 1700 bytes; taking away the three scl files
// leaves 1000.
TEST_F(SelectionTest, DeselectByMask) {
  InvertSelection();
  b->Text("*.scl").Char(9).Char(13);  // Tab just opens the field again
  DeselectByMask();
  EXPECT_EQ(p.selectedCount, 1);
  EXPECT_EQ(p.selectedTotal, 1000);
  EXPECT_TRUE(p.entries[5].selected);
}

TEST_F(SelectionTest, ImagePanelMaskSkipsDeletedFiles) {
  p.imageMode = true;
  auto img = [](const char* name, char type, int32_t size) {
    PanelEntry e;
    e.name = name;
    e.fileType = static_cast<uint8_t>(type);
    e.size = size;
    e.sectorCount = 1;
    return e;
  };
  p.entries = {PseudoParentEntry(), img("boot    ", 'B', 10), img("\x01" "ld     ", 'B', 20), img("code    ", 'C', 30)};
  b->Text("*.B").Char(13);
  SelectByMask();
  EXPECT_TRUE(p.entries[1].selected);
  EXPECT_FALSE(p.entries[2].selected);
  EXPECT_FALSE(p.entries[3].selected);
  // boot is still selected from the first mask and must not be counted twice: the count becomes 2
  // with code added, while the deleted file and ".." stay out.
  b->Text("*.*").Char(13);
  SelectByMask();
  EXPECT_EQ(p.selectedCount, 2);
  EXPECT_FALSE(p.entries[0].selected);
}

class CursorTest : public SelectionTest {
 protected:
  void Fill(int n) {
    p.entries.clear();
    for (int i = 1; i <= n; ++i) p.entries.push_back(File("f" + std::to_string(i), i));
    p.cursor = p.top = 1;
  }
};

// The window shows 19 rows, top to top + 18, and a page moves the cursor by 18. From 19 the step
// would reach 37, so it stops at 30 and top becomes 30 - 18 = 12. Paging up from 12 stops at 1.
TEST_F(CursorTest, PageKeysAroundTheEnd) {
  Fill(30);
  PageDown();
  EXPECT_EQ(p.cursor, 19);
  EXPECT_EQ(p.top, 1);
  PageDown();
  EXPECT_EQ(p.cursor, 30);
  EXPECT_EQ(p.top, 12);
  PageUp();
  EXPECT_EQ(p.cursor, 12);
  EXPECT_EQ(p.top, 12);
  PageUp();
  EXPECT_EQ(p.cursor, 1);
  EXPECT_EQ(p.top, 1);
}

TEST_F(CursorTest, PageKeysWithShortLists) {
  struct Case {
    int count;
    int cursor;
    int top;
    int afterDownCursor, afterDownTop;
  } cases[] = {
      {17, 1, 1, 17, 1},
      {18, 1, 1, 18, 1},
      {19, 1, 1, 19, 1},
      {19, 2, 1, 19, 1},
      {20, 2, 1, 20, 2},
      {37, 1, 1, 19, 1},
      {37, 19, 1, 37, 19},
  };
  for (const Case& c : cases) {
    Fill(c.count);
    p.cursor = c.cursor;
    p.top = c.top;
    PageDown();
    EXPECT_EQ(p.cursor, c.afterDownCursor) << c.count << "/" << c.cursor;
    EXPECT_EQ(p.top, c.afterDownTop) << c.count << "/" << c.cursor;
    EXPECT_LE(p.top, p.cursor);
    EXPECT_LE(p.cursor, p.top + 18);
  }
}

TEST_F(CursorTest, UpDownHomeEndKeepTheCursorVisible) {
  Fill(1000);  // more than the 8-bit fields of old could reach
  CursorEnd();
  EXPECT_EQ(p.cursor, 1000);
  EXPECT_EQ(p.top, 982);
  EXPECT_FALSE(CursorDown());  // on the last entry: nothing happens
  EXPECT_EQ(p.cursor, 1000);
  // Eighteen steps bring the cursor from 1000 to the top row, 982, without scrolling; the
  // nineteenth scrolls the list by one.
  for (int i = 0; i < 19; ++i) CursorUp();
  EXPECT_EQ(p.cursor, 981);
  EXPECT_EQ(p.top, 981);
  CursorHome();
  EXPECT_EQ(p.cursor, 1);
  EXPECT_EQ(p.top, 1);
  CursorUp();
  EXPECT_EQ(p.cursor, 1);
  for (int i = 0; i < 19; ++i) EXPECT_TRUE(CursorDown());
  EXPECT_EQ(p.cursor, 20);
  EXPECT_EQ(p.top, 2);
}

}  // namespace

namespace {

TEST(SelectionTotalTest, TotalsPastTheThirtyTwoBitRangeAreTrue) {
  Panel p;
  PanelEntry big, small;
  big.size = 0x7FFFFFF0;
  small.size = 0x100;
  SelectEntry(p, big);
  SelectEntry(p, small);
  // The LL suffix makes this sum 64-bit. It is 2147483888, just above the largest 32-bit signed
  // value, 2147483647.
  EXPECT_EQ(p.selectedTotal, 0x7FFFFFF0LL + 0x100);
  DeselectEntry(p, big);
  EXPECT_EQ(p.selectedTotal, 0x100);
}

// The first size is only 16 below the 64-bit limit, so adding 256 passes it. The count stays exact
// throughout, and its return to 0 is what makes the total usable again.
TEST(SelectionTotalTest, TheTotalStopsChangingOnceNegativeAndResetsWithTheCount) {
  Panel p;
  PanelEntry big, small;
  big.size = INT64_MAX - 0x10;
  small.size = 0x100;
  SelectEntry(p, big);
  EXPECT_EQ(p.selectedTotal, INT64_MAX - 0x10);
  SelectEntry(p, small);  // past the range: negative, shown as "?"
  EXPECT_LT(p.selectedTotal, 0);
  int64_t overflowed = p.selectedTotal;
  DeselectEntry(p, big);  // a negative total is left alone
  EXPECT_EQ(p.selectedTotal, overflowed);
  EXPECT_EQ(p.selectedCount, 1);
  DeselectEntry(p, small);  // the count returned to 0: the total is 0 again
  EXPECT_EQ(p.selectedCount, 0);
  EXPECT_EQ(p.selectedTotal, 0);
}

}  // namespace

// Quick search: Alt+letter opens the field, each character moves the
// cursor to the first entry whose shown name starts with the text, a
// character that matches nothing rings the bell, and the closing key acts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "panels/shownname.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "shell/panel_fixture.h"
#include "ui/screen.h"

namespace {

constexpr uint8_t AltE = 0x12, AltB = 0x30, AltZ = 0x2C, AltQ = 0x10;

struct QuicksearchKey {
  int ch;  // a character, or -1 for the extended code
  uint8_t scan;
};
QuicksearchKey QuicksearchCh(int c) { return {c, 0}; }
QuicksearchKey QuicksearchEx(uint8_t scan) { return {-1, scan}; }

struct SearchCase {
  const char* name;
  bool image;                 // search the image panel, not the directory
  std::vector<QuicksearchKey> keys;      // after them the loop is left with F10
  const char* cursorName;     // the shown name the cursor ends on
  int bells;
  bool fieldOpen;             // the field is still on screen at the last key wait
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class QuickSearchTest : public ::testing::TestWithParam<SearchCase> {
 protected:
  TempTree tree;
  std::string saved;

  void SetUp() override {
    saved = std::filesystem::current_path();
    tree.Dir("d/bravo");
    for (const char* f : {"alpha.trd", "Beta.trd", "bETTER.scl", "elite.trd", "elite2.trd", "zz.trd"}) tree.File(std::string("d/") + f);
    tree.Image("d/disk.trd", {MakeEntry("zeta", 'B', 0, 10, 1, 1, 0), MakeEntry("ELITE", 'C', 0, 10, 1, 1, 1),
                              MakeEntry("elf", 'C', 0, 10, 1, 1, 2), MakeEntry("el to", 'C', 0, 10, 1, 1, 3)});
  }
  void TearDown() override { std::filesystem::current_path(saved); }

  // The left panel on d (or on its image), the right on the tree's root,
  // drawn as the program shows them.
  void ShowPanels(bool image) {
    Loop = MainLoopState{};
    SetUpPanel(RightPanelState, RightPanel, tree.Dos());
    SetUpPanel(LeftPanelState, LeftPanel, tree.Dos("d"));
    int err = 0;
    ASSERT_TRUE(ChangeDirectory(tree.Dos("d"), &err));
    ReadDirectoryPanel(RightPanelState, "");
    ReadDirectoryPanel(LeftPanelState, "");
    ActivePanel = LeftPanel;
    if (image) {
      ASSERT_TRUE(OpenImagePanel(LeftPanelState, "disk.trd"));
    }
    DrawPanelFrame(LeftPanelState);
    SetWindow(1, 1, 80, 25);
    DrawKeyBar(false);
  }
};

TEST_P(QuickSearchTest, MovesTheCursorByTheShownName) {
  const SearchCase& c = GetParam();
  HeadlessBackend& b = StartHeadless();
  ASSERT_NO_FATAL_FAILURE(ShowPanels(c.image));
  for (const QuicksearchKey& k : c.keys) {
    if (k.ch >= 0) {
      b.Char(static_cast<uint8_t>(k.ch));
    } else {
      b.Ext(k.scan);
    }
  }
  KeyBar[10] = 10;
  b.Ext(0x44);  // F10 leaves the loop
  MainLoop();
  ASSERT_TRUE(b.ScriptDone());
  const Panel& p = LeftPanelState;
  EXPECT_EQ(ShownName(p, p.entries[static_cast<size_t>(p.cursor - 1)]), c.cursorName);
  EXPECT_EQ(b.bells, c.bells);
  const ConsoleState& last = b.frames.back();  // the wait for F10
  EXPECT_EQ(ScreenText(last, 3, 24, 9) == " Search: ", c.fieldOpen);
}

const SearchCase QuicksearchCases[] = {
    // The directory panel: "..", bravo, then the files sorted by name.
    {"first letter", false, {QuicksearchEx(AltE)}, "elite.trd", 0, true},
    {"case does not count", false, {QuicksearchEx(AltB), QuicksearchCh('E'), QuicksearchCh('T'), QuicksearchCh('t')}, "better.scl", 0, true},
    {"a directory is found too", false, {QuicksearchEx(AltB), QuicksearchCh('r')}, "bravo.", 0, true},
    {"refused character rings and keeps the text", false, {QuicksearchEx(AltE), QuicksearchCh('x'), QuicksearchCh('l'), QuicksearchCh('i'), QuicksearchCh('t'), QuicksearchCh('e'), QuicksearchCh('2')},
     "elite2.trd", 1, true},
    {"backspace shortens the text", false, {QuicksearchEx(AltE), QuicksearchCh('l'), QuicksearchCh('i'), QuicksearchCh('t'), QuicksearchCh('e'), QuicksearchCh('2'), QuicksearchCh(8), QuicksearchCh('.')},
     "elite.trd", 0, true},
    {"no match for the first letter", false, {QuicksearchEx(AltQ)}, "..", 1, true},
    {"Esc closes and keeps the cursor", false, {QuicksearchEx(AltZ), QuicksearchCh(27)}, "zz.trd", 0, false},
    {"a movement key closes and acts", false, {QuicksearchEx(AltE), QuicksearchEx(0x50)}, "elite2.trd", 0, false},
    {"Alt+letter in the field adds the letter", false, {QuicksearchEx(AltB), QuicksearchEx(AltE)}, "beta.trd", 0, true},
    // The image panel compares the TR-DOS names as stored.
    {"image: first TR-DOS name", true, {QuicksearchEx(AltE)}, "ELITE   ", 0, true},
    {"image: a space is part of the name", true, {QuicksearchEx(AltE), QuicksearchCh('l'), QuicksearchCh(' ')}, "el to   ", 0, true},
    {"image: typed on past the name", true, {QuicksearchEx(AltE), QuicksearchCh('l'), QuicksearchCh('f'), QuicksearchCh('x')}, "elf     ", 1, true},
};

INSTANTIATE_TEST_SUITE_P(Keys, QuickSearchTest, ::testing::ValuesIn(QuicksearchCases));

// Enter closes the field and opens what the cursor is on.
TEST_F(QuickSearchTest, EnterClosesTheFieldAndOpensTheEntry) {
  HeadlessBackend& b = StartHeadless();
  ASSERT_NO_FATAL_FAILURE(ShowPanels(false));
  KeyBar[10] = 10;
  b.Ext(0x20).Char('i').Char(13).Ext(0x44);  // Alt+D, "i": disk.trd
  MainLoop();
  EXPECT_TRUE(LeftPanelState.imageMode);
  EXPECT_EQ(LeftPanelState.imageHostName, "disk.trd");
}

// The field opened by Alt+letter does not keep the Alt labels up: where
// held modifiers show only with the key that carries them, the next plain
// character brings the plain key bar back.
TEST_F(QuickSearchTest, APlainKeyInTheFieldBringsThePlainKeyBarBack) {
  HeadlessBackend& b = StartHeadless();
  ASSERT_NO_FATAL_FAILURE(ShowPanels(false));
  KeyBar[10] = 10;
  b.Ext(AltE, ModAlt).Char('l').Ext(0x44);
  MainLoop();
  ASSERT_TRUE(b.ScriptDone());
  const ConsoleState& last = b.frames.back();  // the wait for F10, the field open
  EXPECT_EQ(ScreenText(last, 3, 24, 9), " Search: ");
  EXPECT_EQ(ScreenText(last, 2, 25, 6), "Help  ");
  EXPECT_EQ(ScreenText(last, 75, 25, 4), "Quit");
}

}  // namespace

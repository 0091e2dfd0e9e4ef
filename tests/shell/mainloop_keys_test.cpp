// Every key of the panel screen driven once through the main loop, each
// with what it must change; everything else must stay as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "panels/dirlist.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/favourites.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "shell/panel_fixture.h"
#include "ui/screen.h"

namespace {

// What the keys act on.
struct Snapshot {
  int active = 0;
  std::string leftDirectory, rightDirectory;
  int leftCursor = 0, leftTop = 0, leftSelected = 0, leftCount = 0, rightCursor = 0;
  bool leftImage = false;
  char favouriteCursor = 0;
  std::array<std::string, 10> favourites;
  int lastCommand = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
  Snapshot s;
  s.active = ActivePanel;
  s.leftDirectory = LeftPanelState.directory;
  s.rightDirectory = RightPanelState.directory;
  s.leftCursor = LeftPanelState.cursor;
  s.leftTop = LeftPanelState.top;
  s.leftSelected = LeftPanelState.selectedCount;
  s.leftCount = EntryCount(LeftPanelState);
  s.leftImage = LeftPanelState.imageMode;
  s.rightCursor = RightPanelState.cursor;
  s.favouriteCursor = FavouriteCursor;
  s.favourites = FavouriteSlots;
  s.lastCommand = Loop.lastCommand;
  return s;
}

std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
  out << "active " << s.active << ", left " << s.leftDirectory << " cursor " << s.leftCursor << " top " << s.leftTop
      << " selected " << s.leftSelected << " of " << s.leftCount << (s.leftImage ? " image" : "") << ", right " << s.rightDirectory
      << " cursor " << s.rightCursor << ", favourite cursor " << s.favouriteCursor << ", last command "
      << s.lastCommand << ", favourites:";
  for (const std::string& f : s.favourites) out << " [" << f << "]";
  return out;
}

// A key or a typed text, as the script gives it.
struct ScriptKey {
  int ch = -1;  // a character, or -1 for an extended key
  uint8_t scan = 0, mods = 0;
  std::string text;
};
ScriptKey MainloopKeysCh(int c) { return ScriptKey{c, 0, 0, {}}; }
ScriptKey Ex(uint8_t scan, uint8_t mods = 0) { return ScriptKey{-1, scan, mods, {}}; }
ScriptKey Typed(const std::string& t) { return ScriptKey{-2, 0, 0, t}; }

struct MainloopKeysKeyCase {
  std::string name;
  int cursor;                // the left panel's cursor before the keys
  std::vector<ScriptKey> keys;     // the keys, then the loop is left with Esc, Enter
  std::function<void(Snapshot&, const TempTree&)> change;  // what the keys change
};

void PrintTo(const MainloopKeysKeyCase& c, std::ostream* out) { *out << c.name; }

class MainLoopKeysTest : public ::testing::TestWithParam<MainloopKeysKeyCase> {
 protected:
  TempTree tree;
  std::string saved;
  HeadlessBackend* b = nullptr;

  // The tree: list/ holds SUB and 40 image files (42 entries with ".."),
  // fav/0 .. fav/9 are the favourite directories.
  void SetUp() override {
    saved = std::filesystem::current_path();
    tree.Dir("list/SUB");
    for (int i = 0; i < 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "list/f%02d.trd", i);
      tree.File(name);
    }
    for (int i = 0; i < 10; ++i) tree.Dir("fav/" + std::to_string(i));
    SetHostRoot(tree.Root());  // C:\ is the tree, for Ctrl+Backslash
  }
  void TearDown() override {
    SetHostRoot("/");
    FavouritesFileOverride.clear();
    std::filesystem::current_path(saved);
  }

  // The panel screen as the program draws it, the left panel in list/ with
  // the cursor on the given entry, the key bar's slots holding codes that
  // name their slot (100 + slot) and run nothing.
  void Start(int cursor) {
    b = &StartHeadless();
    Loop = MainLoopState{};
    FavouritesFileOverride = tree.Host("Pelmora.dir");
    InitFavourites();
    for (int i = 0; i < 10; ++i) FavouriteSlots[static_cast<size_t>(i)] = tree.Dos("fav/" + std::to_string(i));
    SetUpPanel(RightPanelState, RightPanel, tree.Dos());
    SetUpPanel(LeftPanelState, LeftPanel, tree.Dos("list"));
    int err = 0;
    ASSERT_TRUE(ChangeDirectory(tree.Dos(), &err));
    ReadDirectoryPanel(RightPanelState, "");
    ASSERT_TRUE(ChangeDirectory(tree.Dos("list"), &err));
    ReadDirectoryPanel(LeftPanelState, "");
    ASSERT_EQ(EntryCount(LeftPanelState), 42);
    ActivePanel = LeftPanel;
    LeftPanelState.cursor = cursor;
    LeftPanelState.top = cursor > 18 ? cursor - 17 : 1;
    DrawPanelFrame(LeftPanelState);
    SetWindow(1, 1, 80, 25);
    DrawPanelFrame(RightPanelState);
    SetWindow(1, 1, 80, 25);
    DrawKeyBar(true);
    DrawPanel(LeftPanelState);
    DrawPanel(RightPanelState);
    for (size_t slot = 1; slot <= 10; ++slot) KeyBar[slot] = static_cast<uint8_t>(100 + slot);
  }
};

std::vector<MainloopKeysKeyCase> MainloopKeysCases() {
  constexpr int Start21 = 21;  // entry f19.trd, top 4
  auto nothing = [](Snapshot&, const TempTree&) {};
  std::vector<MainloopKeysKeyCase> cases = {
      {"Tab", Start21, {MainloopKeysCh(9)}, [](Snapshot& s, const TempTree&) { s.active = RightPanel; }},
      {"Enter on a directory", 2, {MainloopKeysCh(13)},
       [](Snapshot& s, const TempTree& t) {
         s.leftDirectory = t.Dos("list/SUB");
         s.leftCursor = s.leftTop = 1;
         s.leftCount = 1;  // ".."
       }},
      {"Backspace", Start21, {MainloopKeysCh(8)},
       [](Snapshot& s, const TempTree& t) {
         s.leftDirectory = t.Dos();
         s.leftCursor = 2;  // fav, list: a root has no ".."
         s.leftTop = 1;
         s.leftCount = 2;
       }},
      {"Ctrl+PgUp", Start21, {Ex(0x84, ModCtrl)},
       [](Snapshot& s, const TempTree& t) {
         s.leftDirectory = t.Dos();
         s.leftCursor = 2;
         s.leftTop = 1;
         s.leftCount = 2;
       }},
      {"Ctrl+\\", Start21, {MainloopKeysCh(28)},
       [](Snapshot& s, const TempTree&) {
         s.leftDirectory = "C:\\";
         s.leftCursor = s.leftTop = 1;
         s.leftCount = 2;
       }},
      {"Ctrl+R", Start21, {MainloopKeysCh(18)}, [](Snapshot& s, const TempTree&) { s.leftCursor = s.leftTop = 1; }},
      {"Esc answered No", Start21, {MainloopKeysCh(27), Ex(0x4D), MainloopKeysCh(13)}, nothing},
      {"*", Start21, {MainloopKeysCh('*')}, [](Snapshot& s, const TempTree&) { s.leftSelected = 40; }},
      {"+", Start21, {MainloopKeysCh('+'), Typed("f0*.trd"), MainloopKeysCh(13)},
       [](Snapshot& s, const TempTree&) { s.leftSelected = 10; }},
      {"-", Start21, {MainloopKeysCh('*'), MainloopKeysCh('-'), Typed("f1*.trd"), MainloopKeysCh(13)},
       [](Snapshot& s, const TempTree&) { s.leftSelected = 30; }},
      {"Up", Start21, {Ex(0x48)}, [](Snapshot& s, const TempTree&) { s.leftCursor = 20; }},
      {"Down", Start21, {Ex(0x50)}, [](Snapshot& s, const TempTree&) { s.leftCursor = 22; }},
      {"PgUp", Start21, {Ex(0x49)},
       [](Snapshot& s, const TempTree&) {
         s.leftCursor = 3;
         s.leftTop = 3;
       }},
      {"PgDn", Start21, {Ex(0x51)},
       [](Snapshot& s, const TempTree&) {
         s.leftCursor = 39;
         s.leftTop = 21;
       }},
      {"Home", Start21, {Ex(0x47)}, [](Snapshot& s, const TempTree&) { s.leftCursor = s.leftTop = 1; }},
      {"End", Start21, {Ex(0x4F)},
       [](Snapshot& s, const TempTree&) {
         s.leftCursor = 42;
         s.leftTop = 24;
       }},
      // Del deletes host files in a directory panel; Enter on "Delete".
      // The cursor stays on its row, now the next file.
      {"Del", Start21, {Ex(0x53), MainloopKeysCh(13)}, [](Snapshot& s, const TempTree&) { s.leftCount = 41; }},
      {"Ins", Start21, {Ex(0x52)},
       [](Snapshot& s, const TempTree&) {
         s.leftSelected = 1;
         s.leftCursor = 22;
       }},
  };
  // Digits go to their favourite; Alt+digit stores the current directory
  // under it after the question (Enter answers Yes).
  for (int d = 0; d <= 9; ++d) {
    const char digit = static_cast<char>('0' + d);
    cases.push_back({std::string("digit ") + digit, Start21, {MainloopKeysCh(digit)},
                     [d, digit](Snapshot& s, const TempTree& t) {
                       s.leftDirectory = t.Dos("fav/" + std::to_string(d));
                       s.leftCursor = s.leftTop = 1;
                       s.leftCount = 1;
                       s.favouriteCursor = digit;
                     }});
    const uint8_t altScan = static_cast<uint8_t>(d == 0 ? 0x81 : 0x78 + d - 1);
    cases.push_back({std::string("Alt+") + digit, Start21, {Ex(altScan, ModAlt), MainloopKeysCh(13)},
                     [d](Snapshot& s, const TempTree& t) {
                       s.favourites[static_cast<size_t>(d)] = t.Dos("list");
                     }});
  }
  // F1-F10 and Alt+F1-Alt+F10 run their slot (Alt typed faster than the
  // idle check, so the slots keep the codes they were given); the Shift
  // and Ctrl forms and other keys are read and ignored.
  for (int slot = 1; slot <= 10; ++slot) {
    auto ran = [slot](Snapshot& s, const TempTree&) { s.lastCommand = 100 + slot; };
    cases.push_back({"F" + std::to_string(slot), Start21, {Ex(static_cast<uint8_t>(0x3B + slot - 1))}, ran});
    cases.push_back({"Alt+F" + std::to_string(slot), Start21, {Ex(static_cast<uint8_t>(0x68 + slot - 1))}, ran});
    cases.push_back({"Shift+F" + std::to_string(slot), Start21,
                     {Ex(static_cast<uint8_t>(0x54 + slot - 1), ModLeftShift)}, nothing});
    cases.push_back({"Ctrl+F" + std::to_string(slot), Start21,
                     {Ex(static_cast<uint8_t>(0x5E + slot - 1), ModCtrl)}, nothing});
  }
  for (const ScriptKey& k : {MainloopKeysCh('a'), MainloopKeysCh(' '), MainloopKeysCh(3), Ex(0x4B), Ex(0x4D), Ex(0x85), Ex(0x76, ModCtrl), Ex(0x0F)})
    cases.push_back({"ignored " + std::to_string(k.ch) + " " + std::to_string(k.scan), Start21, {k}, nothing});

  return cases;
}

// One test per key, so that a key whose script goes wrong is named.
TEST_P(MainLoopKeysTest, ChangesWhatItShouldAndNothingElse) {
  const MainloopKeysKeyCase& c = GetParam();
  Start(c.cursor);
  Snapshot expected = Take();
  c.change(expected, tree);
  for (const ScriptKey& k : c.keys) {
    if (k.ch == -2)
      b->Text(k.text);
    else if (k.ch >= 0)
      b->Char(static_cast<uint8_t>(k.ch));
    else
      b->Ext(k.scan, k.mods);
  }
  b->Char(27).Char(13);  // quit
  MainLoop();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(Take(), expected);
}

std::string CaseName(const ::testing::TestParamInfo<MainloopKeysKeyCase>& info) {
  std::string name;
  for (char ch : info.param.name) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
      name += ch;
    else if (ch == '+')
      name += "Plus";
    else if (ch == '-')
      name += "Minus";
    else if (ch == '*')
      name += "Star";
    else if (ch == '\\')
      name += "Backslash";
    else
      name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Key, MainLoopKeysTest, ::testing::ValuesIn(MainloopKeysCases()), CaseName);

// Keys already waiting (typed ahead, auto-repeat) are each handled, and the
// screen is shown once they are all through: the picture after the burst is
// the one that showing every key leads to.
class BurstTest : public MainLoopKeysTest {
 protected:
  struct Outcome {
    ScreenCells cells;
    int curX, curY;
    Snapshot snapshot;
    int presents;
  };
  Outcome Run(bool ahead) {
    Start(21);
    const std::vector<ScriptKey> keys = {Ex(0x50), Ex(0x50), Ex(0x52), Ex(0x52), Ex(0x51), MainloopKeysCh('*'), Ex(0x48),
                                   Ex(0x52), MainloopKeysCh(9),    Ex(0x50), Ex(0x50), MainloopKeysCh(9),    Ex(0x4F), Ex(0x49),
                                   Ex(0x52), MainloopKeysCh(18),   Ex(0x50), Ex(0x50), Ex(0x52), Ex(0x48)};
    for (const ScriptKey& k : keys) {
      if (k.ch >= 0)
        b->Char(static_cast<uint8_t>(k.ch), ahead);
      else
        b->Ext(k.scan, k.mods, ahead);
    }
    b->Ext(0x4B);  // Left, which does nothing: the picture is shown while it is awaited
    b->Ext(0x44);  // F10 quits
    MainLoop();
    EXPECT_TRUE(b->ScriptDone());
    ConsoleState shown = b->frames.back();
    // The bottom frame line tells the host's free space, which other
    // programs change between the two runs.
    for (int row = 1; row <= ScreenRows; ++row) {
      if (ScreenText(shown, 1, row, ScreenColumns).find(" bytes free ") == std::string::npos) continue;
      for (int column = 1; column <= ScreenColumns; ++column) shown.cells[(row - 1) * ScreenColumns + column - 1] = Cell{};
    }
    return {shown.cells, shown.curX, shown.curY, Take(), b->presents};
  }
};

TEST_F(BurstTest, ShowsOnceWhatShowingEveryKeyShows) {
  const Outcome each = Run(false);
  const Outcome burst = Run(true);
  for (int row = 1; row <= ScreenRows; ++row) {
    ConsoleState afterBurst, afterEach;
    afterBurst.cells = burst.cells;
    afterEach.cells = each.cells;
    EXPECT_EQ(ScreenText(afterBurst, 1, row, ScreenColumns), ScreenText(afterEach, 1, row, ScreenColumns))
        << "row " << row;
  }
  EXPECT_TRUE(burst.cells == each.cells);
  EXPECT_EQ(burst.curX, each.curX);
  EXPECT_EQ(burst.curY, each.curY);
  EXPECT_EQ(burst.snapshot, each.snapshot);
  EXPECT_EQ(burst.snapshot.leftSelected, 1);  // Ctrl+R dropped the ones before it
  EXPECT_GE(each.presents, 20);
  EXPECT_LE(burst.presents, 6);
}

}  // namespace

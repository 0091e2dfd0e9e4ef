// The viewer frame on the headless console: entering, the selection
// window, the title and key lines, the View menu, saving and leaving.
#include <gtest/gtest.h>

#include "viewer/basic_view.h"
#include "viewer/frame.h"
#include "viewer/session.h"
#include "viewer/viewer_fixture.h"
#include "viewer/viewfile.h"

namespace {

using Key::Down;
using Key::End;
using Key::Home;
using Key::Up;

class ViewFileTest : public ViewerTest {};

// The selection window's choice: the row drawn black on cyan.
int ChosenRow(const ConsoleState& f) {
  int chosen = 0;
  for (int r = 11; r <= 16; ++r)
    if (ScreenColour(f, 32, r) == 0x30) chosen = chosen ? -1 : r - 11;
  return chosen;
}

TEST_F(ViewFileTest, SelectionWindowAndItsPreselection) {
  struct Case {
    FileSpec fileSpec;
    int expected;
  };
  const Case cases[] = {
      {{"prog", 'B', 100, 100, 1}, 0},     {{"text", 'W', 0, 100, 1}, 3},
      {{"scr", 'C', 16384, 6912, 27}, 2},  {{"big", 'C', 16384, 7000, 28}, 2},
      {{"snap", 'C', 0, 0, 192}, 2},       {{"code", 'C', 32768, 100, 1}, 4},
      {{"data", 'D', 0, 6912, 27}, 4},
  };
  for (const Case& c : cases) {
    SetUp();
    image = ImageBuilder{};
    AddFile(c.fileSpec, {});
    OpenOn(0);
    b->Char(27);
    ViewFile();
    ASSERT_TRUE(b->ScriptDone());
    const ConsoleState& shown = Last();
    EXPECT_EQ(ScreenText(shown, 38, 7, 6), " View ") << c.fileSpec.name;
    EXPECT_EQ(ScreenText(shown, 28, 9, 25), "View highlighted file as:");
    EXPECT_EQ(ScreenText(shown, 32, 11, 18), " BASIC listing    ");
    EXPECT_EQ(ScreenText(shown, 32, 16, 18), " Z80 instructions ");
    EXPECT_EQ(ScreenColour(shown, 24, 7), 0x70) << "black on light grey";
    EXPECT_EQ(ChosenRow(shown), c.expected) << c.fileSpec.name;
  }
}

TEST_F(ViewFileTest, SelectionMovesWithWrapAndHomeEnd) {
  AddCode("code", 32768, Bytes(100, 0));
  OpenOn(0);
  // Preselected 4; Up 3, Home 0, Up wraps to 5, Down wraps to 0, End 5,
  // Down 0, Down 1.
  b->Ext(Up).Ext(Home).Ext(Up).Ext(Down).Ext(End).Ext(Down).Ext(Down).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  std::vector<int> seen;
  for (const ConsoleState& f : b->frames)
    if (ScreenText(f, 28, 9, 25) == "View highlighted file as:") seen.push_back(ChosenRow(f));
  EXPECT_EQ(seen, (std::vector<int>{4, 3, 0, 5, 0, 5, 0, 1}));
}

TEST_F(ViewFileTest, EscInTheSelectionRereadsThePanelAndKeepsItsCursorAndTop) {
  for (int i = 0; i < 3; ++i) AddCode("f" + std::to_string(i), 0, Bytes(10, 0));
  OpenOn(2);
  LeftPanelState.top = 2;
  // The image changes behind the panel's back: a new entry appears.
  AddCode("late", 0, Bytes(10, 0));
  image.Save(ImagePath());
  b->Char(27);
  ViewFile();
  EXPECT_EQ(EntryCount(LeftPanelState), 5);
  EXPECT_EQ(LeftPanelState.cursor, 4);
  EXPECT_EQ(LeftPanelState.top, 2);
  EXPECT_TRUE(LeftPanelState.imageMode);
}

TEST_F(ViewFileTest, RefusedFilesShowTheirMessage) {
  AddFile({"wrong", 'C', 0, 600, 1}, {});
  AddFile({"out", 'C', 0, 256, 1}, {});
  image.bytes[16 * 1 + 15] = 160;  // first track beyond the disk
  OpenOn(0);
  b->Char(13);
  ViewFile();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_NE(Row(12).find("This file can not be opend \"as file\"."), std::string::npos);
  LeftPanelState.cursor = 3;
  b->Char(13);
  ViewFile();
  EXPECT_NE(Row(12).find("Bad file allocation."), std::string::npos);
  // Nothing is left on the screen, and ".." does nothing at all.
  const size_t frames = b->frames.size();
  LeftPanelState.cursor = 1;
  ViewFile();
  EXPECT_EQ(b->frames.size(), frames);
}

TEST_F(ViewFileTest, TitleAndKeyLinesOfTheHexDumpAndTheZ80View) {
  AddFile({"a\x01\xC8z", 'C', 32768, 20, 1}, Bytes(20, 0));
  OpenOn(0);
  b->Char(13).Ext(Key::F6).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  // The hex dump, then the Z80 view.
  const ConsoleState* hex = nullptr;
  const ConsoleState* z80 = nullptr;
  for (const ConsoleState& f : b->frames) {
    if (ScreenText(f, 2, 1, 8) == "HEX dump") hex = &f;
    if (ScreenText(f, 2, 1, 16) == "Z80 instructions" && !z80) z80 = &f;
  }
  ASSERT_TRUE(hex && z80);
  EXPECT_EQ(ScreenText(*hex, 1, 1, 80),
            " HEX dump  \xB3  TRD:test.trd   \xB3  FILE:\"a??z\"" + std::string(37, ' '));
  EXPECT_EQ(ScreenColour(*hex, 1, 1), 0x30);
  EXPECT_EQ(ScreenText(*hex, 1, 25, 80),
            " Use keys:  \x18  \x19  \x1B  \x1A  PgUp  PgDn  Home  End  \xB3  Press Esc to exit  \xB3  F9 Menu ");
  EXPECT_EQ(ScreenColour(*hex, 13, 25), 0x3E) << "keys yellow";
  EXPECT_EQ(ScreenColour(*hex, 70, 25), 0x30);
  EXPECT_EQ(ScreenColour(*hex, 73, 25), 0x3E);
  EXPECT_EQ(ScreenText(*z80, 1, 25, 80),
            " Use keys:  \x18  \x19  PgUp  PgDn  Home  End  Tab  \xB3  Press Esc to exit  \xB3  F9 Menu  ");
  EXPECT_EQ(ScreenText(*z80, 69, 25, 1), "\xB3");
  EXPECT_EQ(ScreenText(*z80, 72, 25, 2), "F9");
  EXPECT_EQ(ScreenColour(*z80, 40, 25), 0x3E) << "Tab yellow";
  EXPECT_EQ(ScreenColour(*z80, 10, 10), 0x1B) << "page light cyan on blue";
}

TEST_F(ViewFileTest, TheListingAndTextChoicesRunTheirViews) {
  AddFile({"prog", 'B', 100, 100, 1}, Bytes(100, 0));
  OpenOn(0);
  ScratchDir work;
  ListingWorkDirectory = work.Path();
  struct Restore {
    ~Restore() { ListingWorkDirectory.clear(); }
  } restore;
  const struct {
    int choice;
    const char* title;
  } cases[] = {{0, "BASIC listing"}, {1, "Extended listing"}, {3, "ZXWord text"}};
  for (const auto& c : cases) {
    b->frames.clear();
    b->Ext(Home);
    for (int i = 0; i < c.choice; ++i) b->Ext(Down);
    b->Char(13).Char(27);
    ViewFile();
    EXPECT_TRUE(b->ScriptDone()) << c.choice;
    bool shown = false;
    for (const ConsoleState& f : b->frames) shown = shown || ScreenText(f, 2, 1, 16).find(c.title) == 0;
    EXPECT_TRUE(shown) << c.title;
    EXPECT_TRUE(std::filesystem::is_empty(work.Path())) << "no work file left by " << c.title;
  }
}

TEST_F(ViewFileTest, ViewMenuDrawsItsItemsAndEscClosesIt) {
  AddCode("code", 32768, Bytes(20, 0));
  OpenOn(0);
  b->Char(13).Ext(Key::F9).Ext(Down).Ext(Down).Char(27).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  const ConsoleState* menu = nullptr;
  for (const ConsoleState& f : b->frames)
    if (ScreenText(f, 34, 8, 11) == " View menu ") menu = &f;
  ASSERT_TRUE(menu);
  const char* items[8] = {" Change origin address ", " Go to address    (F8) ", " Find             (F7) ",
                          " Search next      (F3) ", " Z80 instructions (F6) ", " Address swap     (F5) ",
                          " Edit             (F4) ", " Save changes     (F2) "};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ScreenText(*menu, 29, 10 + i, 23), items[i]) << i;
  EXPECT_EQ(ScreenColour(*menu, 29, 12), 0x0F) << "item 2 white on black";
  EXPECT_EQ(ScreenColour(*menu, 29, 10), 0x5F) << "white on magenta";
  EXPECT_EQ(ScreenText(*menu, 25, 8, 1), "\xC9");
  // Closing the menu puts the page back as it was.
  bool sawPageAfter = false;
  for (size_t i = 0; i + 1 < b->frames.size(); ++i)
    if (&b->frames[i] == menu) sawPageAfter = ScreenText(b->frames[i + 1], 2, 1, 8) == "HEX dump";
  EXPECT_TRUE(sawPageAfter);
}

TEST_F(ViewFileTest, TheMenuKeepsItsItemAndNamesTheOtherViewInTheZ80View) {
  AddCode("code", 32768, Bytes(20, 0));
  OpenOn(0);
  b->Ext(Down).Char(13).Ext(Key::F9).Ext(Up).Char(27).Ext(Key::F9).Char(27).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  const ConsoleState* menu = nullptr;
  for (const ConsoleState& f : b->frames)
    if (ScreenText(f, 34, 8, 11) == " View menu ") menu = &f;
  ASSERT_TRUE(menu);
  const ConsoleState& reopened = *menu;
  EXPECT_EQ(ScreenText(reopened, 29, 14, 23), " HEX dump         (F6) ");
  EXPECT_EQ(ScreenColour(reopened, 29, 17), 0x0F) << "item 7 still chosen";
}

TEST_F(ViewFileTest, F2WithoutChangesDoesNothingAndWithChangesAsksAndSaves) {
  const int index = AddCode("code", 32768, Bytes(20, 0x11));
  OpenOn(index);
  const Bytes before = ImageBytes();
  // F2 with nothing changed: no question (Esc then leaves the view).
  b->Char(13).Ext(Key::F2).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  for (const ConsoleState& f : b->frames) EXPECT_NE(ScreenText(f, 34, 9, 14), " Save changes ");
  // Change the first byte to 0xA5, F2, Save; then Esc leaves without a question.
  b->frames.clear();
  b->Char(13).Ext(Key::F4).Text("A5").Char(27).Ext(Key::F2).Char(13).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_TRUE(EverShown(" Save changes ", 34, 9));
  EXPECT_TRUE(EverShown("Do you wish to save changes?", 27, 11));
  EXPECT_TRUE(EverShown("[ Save ] [ Cancel ]", 32, 12));
  EXPECT_TRUE(EverShown("SAVE", 76, 1));
  Bytes expected = before;
  expected[4096] = 0xA5;
  EXPECT_TRUE(ImageBytes() == expected);
}

TEST_F(ViewFileTest, LeavingWithChangesAsksOnceAndContinueKeepsThem) {
  const int index = AddCode("code", 32768, Bytes(20, 0x11));
  OpenOn(index);
  const Bytes before = ImageBytes();
  // Edit in the hex dump, switch to the Z80 view and back, Esc: the
  // question; Continue (Esc) comes back with SAVE shown; Esc again, No.
  b->Char(13).Ext(Key::F4).Text("7").Char(27).Ext(Key::F6).Ext(Key::F6).Char(27);
  b->Char(27);                                // Continue
  b->Char(27).Ext(Key::Right).Char(13);       // No
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  int questions = 0;
  for (size_t i = 0; i < b->frames.size(); ++i) {
    const bool asking = ScreenText(b->frames[i], 38, 9, 6) == " Edit " &&
                        ScreenText(b->frames[i], 27, 11, 28) == "Do you wish to save changes?";
    if (asking && (i == 0 || ScreenText(b->frames[i - 1], 38, 9, 6) != " Edit ")) ++questions;
  }
  EXPECT_EQ(questions, 2);
  // After Continue the hex dump is back with the change and the SAVE mark.
  bool backWithMark = false;
  for (const ConsoleState& f : b->frames)
    if (ScreenText(f, 2, 1, 8) == "HEX dump" && ScreenText(f, 76, 1, 4) == "SAVE" &&
        ScreenText(f, 8, 2, 2) == "71" && ScreenText(f, 38, 9, 6) != " Edit ")
      backWithMark = true;
  EXPECT_TRUE(backWithMark);
  EXPECT_TRUE(ImageBytes() == before) << "No drops the changes";
}

TEST_F(ViewFileTest, SaveOnLeavingWritesOnlyTheFilesSectors) {
  Bytes data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  AddCode("first", 0, Bytes(256, 0xEE));
  const int index = AddCode("code", 32768, data);
  AddCode("after", 0, Bytes(256, 0xDD));
  OpenOn(index);
  const Bytes before = ImageBytes();
  // Last byte of the file (End in the editor) becomes 0x42 via the character column.
  b->Char(13).Ext(Key::F4).Ext(Key::End).Char(9).Char('B').Char(27).Char(27).Char(13);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  Bytes expected = before;
  expected[17 * 256 + 299] = 'B';
  EXPECT_TRUE(ImageBytes() == expected);
}

TEST_F(ViewFileTest, AFailingSaveLeavesTheImageAndTheChanges) {
  const int index = AddCode("code", 32768, Bytes(20, 0x11));
  OpenOn(index);
  const Bytes before = ImageBytes();
  // Change, leave, Save: the write fails (its flush), the message shows and
  // the view stays with its changes; then No drops them.
  b->Char(13).Ext(Key::F4).Text("9").Char(27).Char(27).Char(13);
  b->Char(13);  // closes the message
  b->Char(27).Ext(Key::Right).Char(13);
  {
    ScopedHostFault fault(HostOpFlush, 1, ErrWriteFault);
    ViewFile();
    EXPECT_TRUE(HostFaultFired());
  }
  ASSERT_TRUE(b->ScriptDone());
  bool changeKept = false;
  for (const ConsoleState& f : b->frames)
    changeKept = changeKept || (ScreenText(f, 76, 1, 4) == "SAVE" && ScreenText(f, 8, 2, 2) == "91" &&
                                ScreenText(f, 38, 9, 6) == " Edit ");
  EXPECT_TRUE(changeKept) << "asked again after the failed save, with the change";
  EXPECT_TRUE(EverShown("Disk write error.", 33, 12));
  EXPECT_TRUE(ImageBytes() == before);
}

TEST_F(ViewFileTest, NotEnoughMemoryBox) {
  b->Char('x').Ext(Key::F1).Char(32);
  NotEnoughMemoryBox();
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_EQ(ScreenText(Last(), 33, 12, 17), "Not enough memory");
  EXPECT_EQ(ScreenText(Last(), 38, 14, 6), "[ OK ]");
  EXPECT_EQ(ScreenColour(Last(), 38, 14), 0x70);
  EXPECT_EQ(ScreenColour(Last(), 30, 11), 0x4F);
}

}  // namespace

namespace {

TEST_F(ViewFileTest, MenuItemsFourSixAndSevenActInTheView) {
  const int index = AddCode("code", 32768, Bytes(20, 0x11));
  OpenOn(index);
  // F9, item 4 (Home, 4 x Down): the Z80 view; F9 item 6 (End, Up): the
  // instruction editor, typed NOP; Esc; F9 item 7 (End): the save question,
  // Save.
  b->Char(13).Ext(Key::F9).Ext(Home);
  for (int i = 0; i < 4; ++i) b->Ext(Down);
  b->Char(13);
  b->Ext(Key::F9).Ext(End).Ext(Up).Char(13).Text("NOP").Char(13).Char(27);
  b->Ext(Key::F9).Ext(End).Char(13).Char(13).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_TRUE(EverShown("Z80 instructions", 2, 1));
  EXPECT_TRUE(EverShown(" Enter Z80 instruction ", 28, 22));
  EXPECT_TRUE(EverShown("Do you wish to save changes?", 27, 11));
  Bytes expected = ReadBytes(ImagePath());
  EXPECT_EQ(expected[4096], 0x00) << "NOP saved";
  EXPECT_EQ(expected[4097], 0x11);
}

TEST_F(ViewFileTest, FindAndSearchWithNothingToFindLeaveThePage) {
  AddCode("code", 32768, Bytes(400, 0x11));
  OpenOn(0);
  // F3 with no sequence yet: nothing at all; F7 then Esc: the dialog goes.
  b->Char(13).Ext(Key::Down).Ext(Key::F3).Ext(Key::F7).Char(27).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_EQ(TraceText(2, 2, 4), (std::vector<std::string>{"8000", "8010"}));
  EXPECT_TRUE(EverShown(" Find ", 36, 9));
}

}  // namespace

namespace {

TEST_F(ViewFileTest, AnImageCutShortSinceTheListingIsReportedNotRead) {
  OpenOn(AddCode("code", 32768, Bytes(300, 1)));
  WriteBytes(ImagePath(), Bytes(4096 + 100, 0));  // the file's sectors are gone
  // Enter: the hex dump cannot load; the message, then the panel cannot be
  // read again either.
  b->Char(13).Char(13).Char(13);
  ViewFile();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(EverShown("Wrong format of the TRD file.", 27, 12));
  for (const ConsoleState& f : b->frames) EXPECT_NE(ScreenText(f, 2, 1, 8), "HEX dump");
}

TEST_F(ViewFileTest, SavingIntoAReadOnlyImageAsksForItsProtectionToGoAndKeepsTheChanges) {
  OpenOn(AddCode("code", 32768, Bytes(20, 1)));
  const Bytes before = ImageBytes();
  // Change a byte, F2, Save: the image does not open for writing (the second
  // open, after the one that loaded the bytes); the message; SAVE stays.
  b->Char(13).Ext(Key::F4).Text("FF").Char(27).Ext(Key::F2).Char(13).Char(13);
  b->Char(27).Ext(Key::Right).Char(13);  // leave, No
  {
    ScopedHostFault fault(HostOpOpen, 2, ErrAccessDenied);
    ViewFile();
  }
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_TRUE(EverShown("Please remove \"read only\" protection.", 23, 12));
  bool markKept = false;
  for (size_t i = 1; i < b->frames.size(); ++i)
    markKept = markKept || (ScreenText(b->frames[i - 1], 23, 12, 14) == "Please remove " &&
                            ScreenText(b->frames[i], 76, 1, 4) == "SAVE");
  EXPECT_TRUE(markKept);
  EXPECT_TRUE(ImageBytes() == before);
}

}  // namespace

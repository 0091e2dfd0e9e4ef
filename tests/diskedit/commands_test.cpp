#include <gtest/gtest.h>

#include "diskedit/commands.h"
#include "diskedit/editor.h"
#include "diskedit/editor_fixture.h"
#include "platform/hostfile.h"
#include "ui/inputline.h"
#include "viewer/findseq_core.h"

namespace {

constexpr uint8_t AltF8 = Key::AltF1 + 7;

struct SearchStateGuard {
  std::string text = FindText;
  std::vector<uint8_t> seq = SearchSequence;
  bool mask = UseMask;
  ~SearchStateGuard() {
    FindText = text;
    SearchSequence = seq;
    UseMask = mask;
  }
};

TEST_F(EditorTest, MenuShowsTheItemsAndRunsTheChosenOne) {
  // F9, Down twice (to Go to file), Up (Go to track/sector), Enter.
  B().Ext(Key::F9).Ext(Key::Down).Ext(Key::Down).Ext(Key::Up).Char(13);
  B().Text("+3").Char(13);  // the go-to dialog: track 3
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  const ConsoleState* menu = FrameWith("Save current track");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ScreenText(*menu, 26, 8, 30), " Save current track      (F2) ");
  EXPECT_EQ(ScreenColour(*menu, 26, 8), 0x0F);  // the highlighted item, white on black
  EXPECT_EQ(ScreenColour(*menu, 26, 9), 0x5F);  // the others, white on magenta
  EXPECT_EQ(ScreenText(*menu, 26, 17, 30), " Input from HoBeta   (Ctrl+O) ");
  EXPECT_EQ(ScreenText(*menu, 22, 6, 1), "\xC9");
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{3, 0, 0}));
  EXPECT_EQ(DiskEditor.menuItem, MenuGotoTrackSector);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, MenuWrapsAndRunsAnItemByItsKey) {
  // Up from item 0 wraps to item 9; Esc closes. Then Ins from the menu.
  B().Ext(Key::F9).Ext(Key::Up).Char(27);
  B().Ext(Key::F9).Ext(Key::Ins);
  LeaveDropping();
  ASSERT_TRUE(Run());
  EXPECT_EQ(DiskEditor.menuItem, MenuBit7);
  const ConsoleState* wrapped = nullptr;
  for (const ConsoleState& s : B().frames)
    if (Shows(s, "Save current track") && ScreenColour(s, 26, 17) == 0x0F) wrapped = &s;
  EXPECT_NE(wrapped, nullptr);
  EXPECT_TRUE(B().ScriptDone());
  EXPECT_NE(FrameWith("C1 61 C1"), nullptr);  // bit 7 of byte 0 set
}

TEST_F(EditorTest, EveryMenuItemRunsItsCommand) {
  SearchStateGuard guard;
  SearchSequence.clear();
  struct Item {
    std::string shows;       // what the command puts on the screen ("" for nothing)
    std::vector<int> close;  // keys that end its dialog (256 + code for extended keys)
    bool changes;            // the track is changed afterwards
  } items[10] = {
      {"", {}, false},                          // Save: nothing to save
      {"Go to track/sector", {27}, false},
      {" Go to file ", {27}, false},
      {"", {}, true},                           // Set/Reset 7th bit
      {"", {}, false},                          // Restore byte
      {"Use mask #5F", {27}, false},            // Find
      {"", {}, false},                          // Search next: no sequence yet
      {"", {}, false},                          // Reload: nothing changed
      {"Extract dump chunk to HoBeta", {27}, false},
      {"Input from HoBeta at cursor", {27}, false},
  };
  for (int k = 0; k < 10; ++k) {
    backend = &StartHeadless();
    B().Ext(Key::F9);
    for (int i = 0; i < k; ++i) B().Ext(Key::Down);
    B().Char(13);
    for (int key : items[k].close) B().Char(static_cast<uint8_t>(key));
    if (items[k].changes)
      LeaveDropping();
    else
      LeaveUnchanged();
    ASSERT_TRUE(Run()) << k;
    EXPECT_EQ(DiskEditor.menuItem, k) << k;
    if (!items[k].shows.empty()) {
      EXPECT_NE(FrameWith(items[k].shows), nullptr) << k;
    }
    EXPECT_TRUE(B().ScriptDone()) << k;
    EXPECT_EQ(Image(), original) << k;
  }
}

TEST_F(EditorTest, GotoTrackSectorDialogAndItsChecks) {
  struct Case {
    const char* track;
    const char* sector;
    DiskPosition expect;
  } good[] = {{"9F", "0F", {159, 15, 0}}, {"+159", "+15", {159, 15, 0}}, {"a", "3", {10, 3, 0}}};
  for (const Case& c : good) {
    backend = &StartHeadless();
    B().Ext(Key::F8).Text(c.track).Char(9).Text(c.sector).Char(13);
    LeaveUnchanged();
    ASSERT_TRUE(Run()) << c.track;
    EXPECT_EQ(DiskEditor.cursor, c.expect) << c.track;
    EXPECT_EQ(DiskEditor.loadedTrack, c.expect.track) << c.track;
    EXPECT_EQ(B().bells, 0) << c.track;
    // Sector 15: TopLine at sector 14, offset 0x90; else the sector's first row.
    EXPECT_EQ(DiskEditor.topLine, c.expect.sector == 15 ? 14 * 256 + 0x90 : 256 * c.expect.sector) << c.track;
  }
  const ConsoleState* dialog = FrameWith(" Go to track/sector ");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Shows(*dialog, "Track ([00..9F] or [+0..+159]): "));
  EXPECT_TRUE(Shows(*dialog, "Sector ([00..0F] or [+0..+15]): "));
  EXPECT_EQ(ScreenText(*dialog, 18 + 36, 9 + 2, 5), "00   ");  // the loaded track's number
  EXPECT_EQ(ScreenColour(*dialog, 18 + 40, 9 + 2), 0x30);      // five cells on cyan
  EXPECT_EQ(ScreenText(*dialog, 18 + 36, 9 + 4, 2), "00");

  struct Bad {
    const char* text;
    int cursor;  // the field's cursor after the refusal
  } bad[] = {{"A0", 2}, {"+160", 4}, {"100", 3}, {"+300", 4}, {"1G", 2}, {"+1A", 3}, {"+", 1}};
  for (const Bad& c : bad) {
    backend = &StartHeadless();
    B().Ext(Key::F8).Text(c.text).Char(13).Char(27);  // refused, then Esc
    LeaveUnchanged();
    ASSERT_TRUE(Run()) << c.text;
    EXPECT_EQ(B().bells, 1) << c.text;
    EXPECT_EQ(EditField.text, c.text);
    EXPECT_EQ(EditField.cursor, c.cursor) << c.text;
    EXPECT_EQ(DiskEditor.cursor, (DiskPosition{0, 0, 0})) << c.text;
    EXPECT_EQ(DiskEditor.menuItem, MenuGotoTrackSector);
    EXPECT_TRUE(B().ScriptDone()) << c.text;
  }
  // The sector field is checked on Tab; a bad one keeps the focus, and
  // the next key does not clear it.
  backend = &StartHeadless();
  B().Ext(Key::F8).Text("1").Char(9).Text("10").Char(9).Char(8).Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(B().bells, 1);
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{1, 1, 0}));
  // An empty field is refused where the cursor stands.
  backend = &StartHeadless();
  B().Ext(Key::F8).Ext(Key::Del).Ext(Key::Del).Char(13).Char(27);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(B().bells, 1);
  EXPECT_EQ(EditField.cursor, 0);
}

TEST_F(EditorTest, GotoTrackSectorAsksForAChangedTrackAndEscStillRedraws) {
  B().Ext(Key::Right).Char('0');  // a change on the low nibble
  B().Ext(Key::F8).Char(27);      // Continue: no dialog
  B().Ext(Key::F8).Char(9).Char(13);  // No: the dialog
  B().Text("05").Char(27);        // Esc in the dialog: the change is still there
  LeaveDropping();
  ASSERT_TRUE(Run());
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{0, 0, 1}));
  EXPECT_FALSE(DiskEditor.lowNibble);  // Esc set the nibble high
  EXPECT_EQ(DiskEditor.menuItem, MenuGotoTrackSector);
  EXPECT_EQ(Image(), original);
  EXPECT_TRUE(B().ScriptDone());
}

class GotoFileTest : public EditorTest {
 protected:
  void Entries(int n) {
    for (int i = 0; i < n; ++i) {
      char name[9];
      std::snprintf(name, sizeof name, "FILE%04d", i);
      CatalogueEntry e = MakeEntry(name, 'C', 0, 256, 1, static_cast<uint8_t>(1 + i), static_cast<uint8_t>(i % 16));
      const auto bytes = EncodeEntry(e);
      std::copy(bytes.begin(), bytes.end(), original.begin() + 16 * i);
    }
    WriteImage();
  }
};

TEST_F(GotoFileTest, GridOfFiveEntriesAndUpWrapping) {
  Entries(5);
  original[16 * 2] = 1;  // entry 2 deleted
  WriteImage();
  // Up on 0 selects 4; Up on 4 goes to 0; Right to 1; Up on 1 stays on 1.
  B().Ext(AltF8).Ext(Key::Up).Ext(Key::Up).Ext(Key::Right).Ext(Key::Up).Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  const ConsoleState* grid = FrameWith(" Go to file ");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(ScreenText(*grid, 5 + 4, 4 + 2, 13), " FILE0000<C> ");
  EXPECT_EQ(ScreenColour(*grid, 9, 6), 0x1B);   // selected: light cyan on blue
  EXPECT_EQ(ScreenText(*grid, 25, 6, 13), " FILE0001<C> ");
  EXPECT_EQ(ScreenColour(*grid, 25, 6), 0x30);  // others: black on cyan
  EXPECT_EQ(ScreenText(*grid, 41, 6, 13), " \xB0ILE0002<C> ");  // deleted
  EXPECT_EQ(ScreenText(*grid, 25, 7, 13), std::string(13, ' '));  // the rest of the last row
  EXPECT_EQ(ScreenColour(*grid, 25, 7), 0x30);
  // Entry 1 starts on track 2, sector 1.
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{2, 1, 0}));
  EXPECT_EQ(DiskEditor.loadedTrack, 2);
  EXPECT_EQ(DiskEditor.menuItem, MenuGotoFile);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(GotoFileTest, FullCatalogueEndAndRightWraps) {
  Entries(128);
  B().Ext(AltF8).Ext(Key::End);
  B().Ext(Key::Right).Char(27);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  // After End: rows 17 to 31 are shown, entry 127 selected.
  const ConsoleState* atEnd = FrameWith(" FILE0068<C> ");
  ASSERT_NE(atEnd, nullptr);
  EXPECT_EQ(ScreenText(*atEnd, 9, 6, 13), " FILE0068<C> ");
  EXPECT_EQ(ScreenText(*atEnd, 57, 20, 13), " FILE0127<C> ");
  EXPECT_EQ(ScreenColour(*atEnd, 57, 20), 0x1B);
  const ConsoleState& back = B().frames[B().frames.size() - 2];
  EXPECT_EQ(ScreenText(back, 9, 6, 13), " FILE0000<C> ");
  EXPECT_EQ(ScreenColour(back, 9, 6), 0x1B);
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{0, 0, 0}));  // Esc: no move
}

TEST_F(GotoFileTest, EmptyCatalogueShowsNothingAndADamagedEntryStaysOnTheDisk) {
  original[0] = 0;
  WriteImage();
  B().Ext(AltF8);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(FrameWith(" Go to file "), nullptr);
  EXPECT_TRUE(B().ScriptDone());

  CatalogueEntry e = MakeEntry("BAD", 'C', 0, 256, 1, 200, 20);
  const auto bytes = EncodeEntry(e);
  std::copy(bytes.begin(), bytes.end(), original.begin());
  WriteImage();
  backend = &StartHeadless();
  B().Ext(AltF8).Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{159, 15, 0}));
}

TEST_F(GotoFileTest, ChangedTrackIsAskedForByTheMainLoop) {
  Entries(1);  // FILE000 on track 1
  B().Char('0');
  B().Ext(AltF8).Char(13);  // moves the cursor; the main loop asks
  B().Char(27);             // Continue: back to track 0
  LeaveDropping();
  ASSERT_TRUE(Run());
  EXPECT_NE(FrameWith("Do you wish to save changes?"), nullptr);
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{0, 0, 0}));
  EXPECT_EQ(Image(), original);
}

TEST_F(EditorTest, Bit7TwiceAndRestoreByte) {
  B().Ext(Key::Ins);  // 0x41 -> 0xC1
  B().Ext(Key::Ins);  // back: no change left
  B().Ext(Key::Ins);  // 0xC1 again
  B().Ext(Key::Del);  // restored, cursor on byte 1
  LeaveUnchanged();   // nothing changed: no question
  ASSERT_TRUE(Run());
  EXPECT_TRUE(B().ScriptDone());
  const ConsoleState* set = FrameWith("C1 61 C1");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(ScreenColour(*set, 13, 2), 0x1E);
  EXPECT_EQ(ScreenText(*set, 76, 1, 4), "SAVE");
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{0, 0, 1}));
  EXPECT_EQ(DiskEditor.menuItem, MenuRestoreByte);
  EXPECT_EQ(Image(), original);
}

TEST_F(EditorTest, RestoreByteOnTheLastByteOfTheDisk) {
  B().Ext(Key::F8).Text("9F").Char(9).Text("F").Char(13).Ext(Key::CtrlPgDn);
  B().Ext(Key::Ins).Ext(Key::Del);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{159, 15, 255}));
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, ReloadAsksOnlyForAChangedTrack) {
  B().Char(18);                 // nothing changed: no question
  B().Char('9');                // a change
  B().Char(18).Char(9).Char(13);  // No: kept
  B().Char(18).Char(13);        // Yes: dropped
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  const ConsoleState* q = FrameWith("Do you wish to reload current track?");
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(Shows(*q, " Reload track "));
  int questions = 0;
  bool previous = false;
  for (const ConsoleState& s : B().frames) {
    const bool shown = Shows(s, "Do you wish to reload");
    questions += shown && !previous;
    previous = shown;
  }
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(DiskEditor.menuItem, MenuReloadTrack);
  EXPECT_TRUE(B().ScriptDone());
  EXPECT_EQ(Image(), original);
}

TEST_F(EditorTest, FindMovesToAMatchOnAnotherTrackAndSearchNextGoesOn) {
  SearchStateGuard guard;
  FindText.clear();
  UseMask = false;
  const Bytes seq = {0xDE, 0xAD, 0xBE, 0xEF};
  std::copy(seq.begin(), seq.end(), original.begin() + 4096 * 42 + 0x124);
  WriteImage();
  B().Ext(Key::F7).Text("DE AD BE EF").Char(13);
  B().Ext(Key::F3).Char(13);  // no other: the not-found box
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(FindText, "DE AD BE EF");
  EXPECT_EQ(SearchSequence, seq);
  const ConsoleState* found = FrameWith("\xB3  Track: 2A");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{42, 1, 0x24}));
  const ConsoleState* box = FrameWith("Search sequence not found.");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Shows(*box, " Search "));
  EXPECT_EQ(DiskEditor.searchPosition, TrdImageSize - 4);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, FindTheLastTwoBytesFromTheCursorOnThem) {
  SearchStateGuard guard;
  // The last row of the disk holds E0..EF; the cursor goes to 655,358.
  B().Ext(Key::F8).Text("9F").Char(9).Text("F").Char(13).Ext(Key::CtrlPgDn);
  B().Ext(Key::Left).Ext(Key::Left).Ext(Key::Left);
  B().Ext(Key::F7).Text("EE EF").Char(13);
  B().Ext(Key::F3).Char(13);  // at once: not found
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{159, 15, 254}));
  EXPECT_NE(FrameWith("Search sequence not found."), nullptr);
  EXPECT_EQ(DiskEditor.searchPosition, TrdImageSize - 1);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, EscStopsASearchWithoutAMessage) {
  SearchStateGuard guard;
  original[4096 * 100] = 0x5A;
  original[4096 * 100 + 1] = 0xA5;
  WriteImage();
  // Esc is already waiting when the search looks at the keyboard.
  B().Ext(Key::F7).Text("5A A5").Char(13).Char(27, true);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{0, 0, 0}));
  EXPECT_EQ(FrameWith("Search sequence not found."), nullptr);
  const ConsoleState* box = FrameWith("Searching...  Press Esc to stop.");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ScreenColour(*box, 45, 10), 0x7E);  // Esc in yellow on light grey
  EXPECT_GT(DiskEditor.searchPosition, 0u);
  EXPECT_LT(DiskEditor.searchPosition, 4096u * 100);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, FindRefusesWithUnsavedChanges) {
  SearchStateGuard guard;
  SearchSequence = {0x41};
  B().Char('0');
  B().Ext(Key::F7).Char(13);  // the message
  LeaveDropping();
  ASSERT_TRUE(Run());
  EXPECT_NE(FrameWith("Firstly save changes please."), nullptr);
  EXPECT_EQ(FrameWith(" Find "), nullptr);
  EXPECT_EQ(DiskEditor.menuItem, MenuFind);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, MaskedFindOfALetter) {
  SearchStateGuard guard;
  UseMask = false;
  FindText.clear();
  // "a" with the mask: 0x41 at 0, 0x61 at 1, 0xC1 at 2 one after another.
  B().Ext(Key::F7).Text("'a'").Char(9).Char(' ').Char(13);
  B().Ext(Key::F3).Ext(Key::F3);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_TRUE(UseMask);
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{0, 0, 2}));
  EXPECT_EQ(DiskEditor.searchPosition, 3u);
}

}  // namespace

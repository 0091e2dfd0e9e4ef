#include <gtest/gtest.h>

#include "diskedit/editor.h"
#include "diskedit/editor_fixture.h"
#include "platform/filereplace.h"
#include "platform/hostfile.h"

namespace {

TEST_F(EditorTest, ScreenOfTheFirstTrack) {
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  const ConsoleState& s = B().frames.front();
  EXPECT_EQ(ScreenText(s, 2, 1, 28), "Disk editor  \xB3  TRD:disk.trd");
  EXPECT_EQ(ScreenColour(s, 2, 1), 0x30);
  EXPECT_EQ(ScreenText(s, 37, 1, 12), "\xB3  Track: 00");
  EXPECT_EQ(ScreenText(s, 76, 1, 4), "    ");
  EXPECT_EQ(ScreenText(s, 2, 2, 8), "00:00:00");
  EXPECT_EQ(ScreenColour(s, 2, 2), 0x1B);
  EXPECT_EQ(ScreenText(s, 13, 2, 48), "41 61 C1 05\xB3" "7F FF 20 9F\xB3" "00 00 00 00\xB3" "00 00 00 10 ");
  EXPECT_EQ(ScreenColour(s, 13, 2), 0x1B);
  EXPECT_EQ(ScreenColour(s, 24, 2), 0x1B);  // a separator
  // Characters: bit 7 cleared, values below 32 as the middle dot.
  EXPECT_EQ(ScreenText(s, 64, 2, 16), "AaA\xFA\x7F\x7F \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA");
  EXPECT_EQ(ScreenText(s, 2, 24, 8), "00:01:60");
  EXPECT_EQ(ScreenText(s, 2, 25, 11), "Use keys:  ");
  EXPECT_EQ(ScreenColour(s, 2, 25), 0x30);
  EXPECT_EQ(ScreenText(s, 13, 25, 7), "\x18 \x19 \x1B \x1A");
  EXPECT_EQ(ScreenColour(s, 13, 25), 0x3E);
  EXPECT_EQ(ScreenText(s, 20, 25, 59), " (^)PgUp (^)PgDn (^)Home (^)End Tab \xB3 Esc to exit \xB3 F9 Menu");
  EXPECT_EQ(ScreenColour(s, 58, 25), 0x3E);  // Esc
  EXPECT_EQ(ScreenColour(s, 61, 25), 0x30);
  EXPECT_EQ(ScreenColour(s, 73, 25), 0x3E);  // F9
  EXPECT_EQ(CursorX(s), 13);
  EXPECT_EQ(CursorY(s), 2);
  EXPECT_TRUE(s.cursorVisible);
}

TEST_F(EditorTest, TypingHexDigitsWithTheNibbleCursorAndColours) {
  // To byte 8 (a zero) of row 0: 4 then 1.
  B().Ext(Key::Home);
  for (int i = 0; i < 16; ++i) B().Ext(Key::Right);
  B().Char('4');
  B().Char('1');
  B().Char('z');  // not a hex digit: ignored
  LeaveDropping();
  ASSERT_TRUE(Run());
  const ConsoleState* afterHigh = nullptr;
  for (const ConsoleState& s : B().frames)
    if (ScreenText(s, 37, 2, 2) == "40") afterHigh = &s;
  ASSERT_NE(afterHigh, nullptr);
  EXPECT_EQ(CursorX(*afterHigh), 38);  // the low nibble
  EXPECT_EQ(ScreenColour(*afterHigh, 37, 2), 0x1E);
  EXPECT_EQ(ScreenText(*afterHigh, 72, 2, 1), "@");
  EXPECT_EQ(ScreenColour(*afterHigh, 72, 2), 0x1E);
  EXPECT_EQ(ScreenText(*afterHigh, 76, 1, 4), "SAVE");
  EXPECT_EQ(ScreenColour(*afterHigh, 76, 1), 0xB4);  // blinking red on cyan
  const ConsoleState* after = FrameWith("41 00 00 00\xB3" "00 00 00 10");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(CursorX(*after), 40);  // the high nibble of the next byte
  EXPECT_EQ(ScreenText(*after, 72, 2, 1), "A");
  EXPECT_EQ(Image(), original);  // left with No
}

TEST_F(EditorTest, TypingTheOldValueBackRemovesTheMark) {
  B().Char('5').Char('1');  // 0x41 -> 0x51
  B().Ext(Key::Left).Ext(Key::Left).Char('4');  // back to the high nibble, 0x41 again
  LeaveUnchanged();  // nothing changed any more: no question
  ASSERT_TRUE(Run());
  EXPECT_TRUE(B().ScriptDone());
  const ConsoleState& s = B().frames.back();
  EXPECT_EQ(ScreenText(s, 13, 2, 2), "41");
  EXPECT_EQ(ScreenColour(s, 13, 2), 0x1B);
  EXPECT_EQ(ScreenText(s, 76, 1, 4), "    ");
  EXPECT_EQ(CursorX(s), 14);
}

TEST_F(EditorTest, TypingInTheCharacterColumn) {
  B().Char(9).Text("Hi").Ext(Key::Left);
  B().Char(9).Char('7').Char('E');  // back in hex, on byte 1
  // Save with F2 and leave.
  B().Ext(Key::F2).Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  const ConsoleState* typed = FrameWith("48 69 C1");
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(ScreenText(*typed, 64, 2, 3), "HiA");
  EXPECT_EQ(ScreenColour(*typed, 64, 2), 0x1E);
  Bytes expected = original;
  expected[0] = 'H';
  expected[1] = 0x7E;
  EXPECT_EQ(Image(), expected);
}

TEST_F(EditorTest, TheLastByteOfTheDiskKeepsTheCursorOnTheLowNibble) {
  // F8 9F Tab 0F Enter: track 159, sector 15; Ctrl+PgDn: offset 255.
  B().Ext(Key::F8).Text("9F").Char(9).Text("0F").Char(13);
  // Ctrl+PgDn ends on the low nibble; Left goes to the high one.
  B().Ext(Key::CtrlPgDn).Ext(Key::Left).Char('A').Char('B').Char('C');
  B().Ext(Key::Right);  // nothing beyond
  B().Ext(Key::F2).Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{159, 15, 255}));
  EXPECT_TRUE(DiskEditor.lowNibble);
  const Bytes after = Image();
  EXPECT_EQ(after.back(), 0xAC);  // A, B on the high then low nibble, C on the low again
  EXPECT_EQ(Bytes(after.begin(), after.end() - 1), Bytes(original.begin(), original.end() - 1));
}

TEST_F(EditorTest, RefusingToLeaveAChangedTrackPutsTheCursorBack) {
  // To track 0, sector 15, offset 255, low nibble; change the byte there.
  B().Ext(Key::CtrlEnd).Ext(Key::Left).Char('1');
  B().Ext(Key::Right);  // to track 1: the question; Esc = Continue
  B().Char(27);
  LeaveDropping();
  ASSERT_TRUE(Run());
  const ConsoleState* question = FrameWith("Do you wish to save changes?");
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(Shows(*question, " Disk editor "));
  // Back on track 0, sector 15, offset 255 on the high nibble.
  // The last frame without a question: the editor before leaving.
  const ConsoleState* before = nullptr;
  for (const ConsoleState& f : B().frames)
    if (!Shows(f, "Do you wish")) before = &f;
  ASSERT_NE(before, nullptr);
  const ConsoleState& last = *before;
  EXPECT_EQ(ScreenText(last, 37, 1, 12), "\xB3  Track: 00");
  EXPECT_EQ(ScreenText(last, 2, 24, 8), "00:0F:F0");
  EXPECT_EQ(CursorY(last), 24);
  EXPECT_EQ(CursorX(last), 13 + 3 * 15);
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{0, 15, 255}));
  EXPECT_EQ(Image(), original);
}

TEST_F(EditorTest, MovingToAnotherTrackWithSaveWritesTheOldOne) {
  B().Char('0').Char('0');                 // byte 0 of track 0 := 0
  B().Ext(Key::CtrlEnd).Ext(Key::Right);  // onto track 1
  B().Char(13);                            // Save
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  Bytes expected = original;
  expected[0] = 0;
  EXPECT_EQ(Image(), expected);
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{1, 0, 0}));
  EXPECT_EQ(DiskEditor.loadedTrack, 1);
}

TEST_F(EditorTest, AFailedLoadOfTheNextTrackKeepsTheCursorOnTheOldOne) {
  B().Ext(Key::CtrlEnd).Ext(Key::Right);  // onto track 1: its load fails
  B().Char(13);                           // the message
  LeaveUnchanged();
  {
    // The first open loads track 0, the second (track 1) fails as if the
    // image had gone.
    ScopedHostFault fault(HostOpOpen, 2, ErrFileNotFound);
    ASSERT_TRUE(Run());
  }
  EXPECT_NE(FrameWith("Can't open the file \"disk.trd\"."), nullptr);
  EXPECT_EQ(DiskEditor.cursor, (DiskPosition{0, 15, 255}));
  EXPECT_EQ(DiskEditor.loadedTrack, 0);
  EXPECT_EQ(FrameWith("\xB3  Track: 01"), nullptr);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, DownAndUpAcrossATrackScrollTheView) {
  // Track 5, last row: F8 05 Tab 0F Enter, then Ctrl+PgDn.
  B().Ext(Key::F8).Text("05").Char(9).Text("0F").Char(13).Ext(Key::CtrlPgDn);
  B().Ext(Key::Down);  // track 6, first row
  B().Ext(Key::Up);    // track 5, last row at the bottom
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  const ConsoleState* six = FrameWith("\xB3  Track: 06");
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(ScreenText(*six, 2, 2, 8), "06:00:00");
  EXPECT_EQ(CursorY(*six), 2);
  const ConsoleState& back = B().frames.back();
  EXPECT_EQ(ScreenText(back, 37, 1, 12), "\xB3  Track: 05");
  EXPECT_EQ(ScreenText(back, 2, 2, 8), "05:0E:90");
  EXPECT_EQ(ScreenText(back, 2, 24, 8), "05:0F:F0");
  EXPECT_EQ(CursorY(back), 24);
  EXPECT_EQ(DiskEditor.topLine, LastTopLine);
}

TEST_F(EditorTest, KeysAtTheEdgesOfTheDisk) {
  struct Case {
    const char* what;
    std::vector<uint8_t> keys;  // extended codes after a go-to
    DiskPosition goTo;
    DiskPosition expect;
    bool low;
  } cases[] = {
      {"Up at the first row", {Key::Up}, {0, 0, 0}, {0, 0, 0}, false},
      {"Left at the first byte", {Key::Left}, {0, 0, 0}, {0, 0, 0}, false},
      {"PgUp at the first sector", {Key::Right, Key::Right, Key::Down, Key::PgUp}, {0, 0, 0}, {0, 0, 1}, false},
      {"Down at the last row", {Key::CtrlPgDn, Key::Down}, {159, 15, 0}, {159, 15, 255}, true},
      {"PgDn at the last sector", {Key::Right, Key::Right, Key::Right, Key::Right, Key::Right, Key::Right,
                                   Key::Down, Key::Down, Key::PgDn}, {159, 15, 0}, {159, 15, 0xF3}, false},
      {"Ctrl+Home", {Key::CtrlPgDn, Key::CtrlHome}, {7, 9, 0}, {7, 0, 0}, false},
      {"Ctrl+End", {Key::CtrlEnd}, {7, 9, 0}, {7, 15, 255}, true},
      {"Ctrl+PgUp", {Key::Down, Key::CtrlPgUp}, {7, 9, 0}, {7, 9, 0}, false},
      {"Home and End", {Key::Down, Key::Right, Key::Right, Key::Right, Key::End}, {7, 9, 0}, {7, 9, 0x1F}, true},
      {"Home", {Key::Down, Key::End, Key::Home}, {7, 9, 0}, {7, 9, 0x10}, false},
      {"PgUp into the previous track", {Key::PgUp}, {7, 0, 0}, {6, 15, 0}, false},
  };
  for (const Case& c : cases) {
    HeadlessBackend& b = StartHeadless();
    backend = &b;
    const std::string t = "+" + std::to_string(c.goTo.track), s = "+" + std::to_string(c.goTo.sector);
    b.Ext(Key::F8).Text(t).Char(9).Text(s).Char(13);
    for (uint8_t k : c.keys) b.Ext(k);
    LeaveUnchanged();
    ASSERT_TRUE(Run()) << c.what;
    EXPECT_EQ(DiskEditor.cursor, c.expect) << c.what;
    EXPECT_EQ(DiskEditor.lowNibble, c.low) << c.what;
    EXPECT_TRUE(b.ScriptDone()) << c.what;
  }
}

TEST_F(EditorTest, LeavingAsksOnlyWhenTheTrackChanged) {
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(FrameWith("Do you wish to save changes?"), nullptr);
  EXPECT_TRUE(B().ScriptDone());

  backend = &StartHeadless();
  B().Char('F');
  B().Char(27).Char(13);  // Esc, Save
  ASSERT_TRUE(Run());
  Bytes expected = original;
  expected[0] = 0xF1;
  EXPECT_EQ(Image(), expected);
}

TEST_F(EditorTest, FailedWriteWhenLeavingKeepsTheEditorOpen) {
  B().Char('F');
  B().Char(27).Char(13);  // Esc, Save: the write fails
  B().Char(13);           // the message
  B().Char(27).Char(9).Char(13);  // Esc, No
  {
    ScopedHostFault fault(HostOpWrite, 1, ErrWriteFault);
    ASSERT_TRUE(Run());
  }
  const ConsoleState* message = FrameWith("Disk write error.");
  ASSERT_NE(message, nullptr);
  // After the message the editor is still there with its mark.
  bool markAfter = false;
  for (const ConsoleState* s = message + 1; s < B().frames.data() + B().frames.size(); ++s)
    if (ScreenText(*s, 2, 1, 11) == "Disk editor" && ScreenText(*s, 76, 1, 4) == "SAVE") markAfter = true;
  EXPECT_TRUE(markAfter);
  EXPECT_EQ(Image(), original);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, SaveWithF2AndItsCancel) {
  B().Char('0').Char('0');
  B().Ext(Key::F2).Char(9).Char(13);  // Cancel
  B().Ext(Key::F2).Char(13);          // Save
  B().Ext(Key::F2);                   // nothing to save: no question
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  const ConsoleState* q = FrameWith("Do you wish to save changes?");
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(Shows(*q, " Save "));
  EXPECT_TRUE(Shows(*q, "[ Save ] [ Cancel ]"));
  Bytes expected = original;
  expected[0] = 0;
  EXPECT_EQ(Image(), expected);
  EXPECT_EQ(DiskEditor.menuItem, 0);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, ReadOnlyImageIsViewedAndSavingAsksForTheProtectionToGo) {
  std::filesystem::permissions(tree.Host("disk.trd"), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  AsOrdinaryUser user;
  B().Char('0');
  B().Ext(Key::F2).Char(13).Char(13);  // Save, then the message
  LeaveDropping();
  ASSERT_TRUE(Run());
  const ConsoleState* m = FrameWith("Please remove \"read only\" protection.");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Image(), original);
  EXPECT_EQ(FrameWith("Disk editor")->cells.size(), ScreenCells{}.size());
}

// The superuser may open any file for writing; a read-only image is still
// read-only for it. The permission check answers as the superuser's does,
// so that any user's run shows it.
TEST_F(EditorTest, ReadOnlyImageIsNotSavedWhereTheSystemWouldAllowTheWrite) {
  std::filesystem::permissions(tree.Host("disk.trd"), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  ScopedSuperuserAccess asSuperuser;
  B().Char('0');
  B().Ext(Key::F2).Char(13).Char(13);  // Save, then the message
  LeaveDropping();
  ASSERT_TRUE(Run());
  EXPECT_NE(FrameWith("Please remove \"read only\" protection."), nullptr);
  EXPECT_EQ(Image(), original);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(EditorTest, ImageOfTheWrongSizeDoesNotOpen) {
  original.pop_back();
  WriteImage();
  B().Char(13);
  EXPECT_FALSE(Run());
  EXPECT_NE(FrameWith("Wrong format of the TRD file."), nullptr);
  EXPECT_EQ(FrameWith("Disk editor"), nullptr);
  EXPECT_TRUE(B().ScriptDone());
}

// A write of the image cut after its journal: opening only tells of it;
// the save finishes it first and puts the byte typed into the track as it
// is then, so nothing the finished write put there is rolled back.
TEST_F(EditorTest, ASaveFinishesACutWriteFirstAndKeepsWhatItWrote) {
  ASSERT_EQ(link(tree.Host("disk.trd").c_str(), tree.Host("other.trd").c_str()), 0);
  Bytes fresh = original;
  fresh[5] = 0x11;
  fresh[4096 + 3] = 0x22;
  {
    ScopedHostFault cut(HostOpWrite, 2, ErrWriteFault);  // the journal, then the image
    ASSERT_FALSE(ReplaceHostFileContents(tree.Host("disk.trd"), fresh, "squeeze", nullptr));
  }
  ASSERT_EQ(Image(), original);
  B().Char(13);             // the message that a write was cut
  B().Char('5').Char('1');  // 0x41 -> 0x51
  B().Ext(Key::F2).Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_TRUE(B().ScriptDone());
  EXPECT_NE(FrameWith("was cut"), nullptr);
  Bytes expected = fresh;
  expected[0] = 0x51;
  EXPECT_EQ(Image(), expected);
  EXPECT_EQ(ReadBytes(tree.Host("other.trd")), expected);
  EXPECT_EQ(FindPendingRecovery(tree.Host("disk.trd")).kind, PendingKind::None);
}

}  // namespace

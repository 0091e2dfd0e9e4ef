// The Information dialog on the headless screen: its layout and hints,
// the field ranges with the bell, Esc, and what is written.
#include "fileops/info_dialog.h"

#include "fileops/dialog_fixture.h"
#include "formats/trd.h"
#include "platform/filereplace.h"

namespace {

constexpr uint8_t ShiftTab = 0x0F;

class InfoDialogTest : public ImageCommandTest {
 protected:
  Panel& p = LeftPanelState;
  ImageBuilder image;
  void SetUp() override {
    ImageCommandTest::SetUp();
    image.AddFile({"boot", 'B', 100, 100, 1}, 1);
    image.AddFile({"screen", 'C', 16384, 6912, 27}, 2);
    image.SetTitle("GAMES");
    for (int i = 0; i < 0xE1; ++i) image.Info(i) = static_cast<uint8_t>(i * 3 + 1);  // bytes no field owns
    Save();
  }
  void Save() {
    image.Save(tree.Host("game.trd"));
    ShowImage(p, "", "game.trd");
  }
  Bytes Now() const { return ReadBytes(tree.Host("game.trd")); }
  uint8_t Info(int offset) const { return Now()[2048 + static_cast<size_t>(offset)]; }
};

// Screen positions: the window is at column 15, row 6.
int X(int column) { return 15 + column - 1; }
int Y(int row) { return 6 + row - 1; }

TEST_F(InfoDialogTest, ShowsTheStoredValuesBesideWhatTheCatalogueImplies) {
  image.Info(0xE4) = 9;  // a wrong file count: the hint says 2
  Save();
  b->Char(27);
  InformationDialog();
  const ConsoleState& shown = b->frames.front();
  EXPECT_EQ(ScreenText(shown, X(20), Y(1), 13), " Information ");
  EXPECT_EQ(ScreenText(shown, X(5), Y(3), 26), "Title (max. 8 characters):");
  EXPECT_EQ(ScreenText(shown, X(8), Y(5), 23), "Free sectors (0..2544):");
  EXPECT_EQ(ScreenText(shown, X(5), Y(13), 26), "First free sector (0..15):");
  EXPECT_EQ(ScreenText(shown, X(33), Y(3), 9), "GAMES    ");
  EXPECT_EQ(ScreenText(shown, X(33), Y(5), 9), "2516     ");
  EXPECT_EQ(ScreenText(shown, X(43), Y(5), 6), "[2516]");
  EXPECT_EQ(ScreenText(shown, X(33), Y(7), 9), "9        ");
  EXPECT_EQ(ScreenText(shown, X(43), Y(7), 3), "[2]");
  EXPECT_EQ(ScreenText(shown, X(43), Y(11), 3), "[2]");
  EXPECT_EQ(ScreenText(shown, X(43), Y(13), 4), "[12]");
  EXPECT_EQ(ScreenColour(shown, X(33), Y(9)), 0x30);  // values on cyan
  EXPECT_EQ(ScreenColour(shown, X(43), Y(9)), 0x70);
  EXPECT_EQ(Now(), image.bytes);
}

TEST_F(InfoDialogTest, AcceptedValuesAreWrittenAndEveryOtherByteStays) {
  // Title AB, free sectors 2545 refused then 2544, files 0, Enter.
  b->Text("AB").Char(9).Text("2545").Char(9).Text("2544").Char(9).Text("0").Char(13);
  InformationDialog();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(b->bells, 1);
  ImageBuilder expected = image;
  expected.SetTitle("AB");
  expected.SetFreeSectors(2544);
  expected.Info(0xE4) = 0;
  EXPECT_EQ(Now(), expected.bytes);
}

TEST_F(InfoDialogTest, ATitleClearedCompletelyIsEightSpaces) {
  b->Ext(0x4F).Char(127).Char(13);  // End, Ctrl+Backspace clears to the start
  InformationDialog();
  const Bytes now = Now();
  EXPECT_EQ(std::string(now.begin() + 2048 + 0xF5, now.begin() + 2048 + 0xFD), "        ");
}

TEST_F(InfoDialogTest, Track160WaitsForTheFirstFreeSectorToBeZero) {
  image.Info(0xE1) = 5;
  Save();
  // Shift+Tab from the title reaches the first free sector, then the track.
  b->Ext(ShiftTab).Ext(ShiftTab).Text("160").Char(9);  // refused: the sector is 5
  b->Text("7").Char(9).Text("0").Ext(ShiftTab).Text("160").Char(13);
  InformationDialog();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(b->bells, 1);
  EXPECT_EQ(Info(0xE2), 160);
  EXPECT_EQ(Info(0xE1), 0);
}

TEST_F(InfoDialogTest, TheSectorFieldTakes5WhileTheTrackIs160) {
  image.Info(0xE2) = 160;
  image.Info(0xE1) = 0;
  Save();
  b->Ext(ShiftTab).Text("5").Char(13);
  InformationDialog();
  EXPECT_EQ(b->bells, 0);
  EXPECT_EQ(Info(0xE1), 5);
  EXPECT_EQ(Info(0xE2), 160);
}

TEST_F(InfoDialogTest, LettersAreRefusedAndEscAfterEditingWritesNothing) {
  b->Text("NEW").Char(9).Text("12a").Char(13).Text("0").Char(9).Text("5").Char(27);
  InformationDialog();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(b->bells, 1);
  EXPECT_EQ(Now(), image.bytes);
}

// A write of the image cut after its journal (the image has a second hard
// link, so it is written in place): opening the dialog only tells of it
// and changes nothing; saving finishes it first, then writes the values.
TEST_F(InfoDialogTest, ACutWriteIsToldWhileLookingAndFinishedBeforeTheSave) {
  const std::string path = tree.Host("game.trd");
  ASSERT_EQ(link(path.c_str(), tree.Host("other.trd").c_str()), 0);
  ImageBuilder squeezed = image;
  squeezed.SetTitle("SQZ");
  squeezed.FillSectors(40, 1, Pattern(256, 9));
  {
    ScopedHostFault cut(HostOpWrite, 2, ErrWriteFault);  // the journal, then the image
    ReplaceOutcome outcome;
    ASSERT_FALSE(ReplaceHostFileContents(path, squeezed.bytes, "squeeze", &outcome));
    ASSERT_TRUE(outcome.journalKept);
  }
  // As a kill leaves it: the head new, the rest old.
  Bytes torn = image.bytes;
  std::copy(squeezed.bytes.begin(), squeezed.bytes.begin() + 4096, torn.begin());
  WriteBytes(path, torn);

  b->Char(13).Char(27);
  InformationDialog();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(Now(), torn);
  EXPECT_EQ(FindPendingRecovery(path).kind, PendingKind::Pending);

  b->Char(13).Char(13);
  InformationDialog();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(FindPendingRecovery(path).kind, PendingKind::None);
  EXPECT_EQ(Now(), squeezed.bytes);
  EXPECT_EQ(ReadBytes(tree.Host("other.trd")), squeezed.bytes);
}

}  // namespace

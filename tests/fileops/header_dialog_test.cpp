// The Header dialog on the headless screen: the warning box for untypable
// names, the autostart-line field and its rule, the ranges with the bell.
#include "fileops/header_dialog.h"

#include "fileops/dialog_fixture.h"
#include "formats/trd.h"

namespace {

// Panel positions used below: 1 is the pseudo parent entry, 2 the BASIC program, 3 the code file.
// Keys are queued on b before HeaderDialog() runs, and the results are read from the recorded
// frames, the panel and the image on the host.
class HeaderDialogTest : public ImageCommandTest {
 protected:
  // A reference, not a copy: setting p.cursor moves the cursor of the global left panel.
  Panel& p = LeftPanelState;
  ImageBuilder image;
  void SetUp() override {
    ImageCommandTest::SetUp();
    image.AddFile({"boot", 'B', 100, 100, 1}, 1);
    image.AddFile({"screen", 'C', 16384, 6912, 27}, 2);
    Trailer(0);
  }
  // The BASIC program's autostart trailer after its 100 bytes.
  void Trailer(uint16_t line) {
    const int at = 256 * 16 + 100;
    image.bytes[at] = 0x80;
    image.bytes[at + 1] = 0xAA;
    image.bytes[at + 2] = line & 0xFF;
    image.bytes[at + 3] = line >> 8;
    image.Save(tree.Host("game.trd"));
    // The panel is loaded again after each save, so that it shows the bytes now on disk.
    ShowImage(p, "", "game.trd");
  }
  Bytes Now() const { return ReadBytes(tree.Host("game.trd")); }
  int LineOnDisk() const {
    const Bytes now = Now();
    return now[256 * 16 + 102] | (now[256 * 16 + 103] << 8);
  }
};

// No key is queued, because no dialog may open here.
TEST_F(HeaderDialogTest, ThePseudoParentEntryDoesNothing) {
  p.cursor = 1;
  HeaderDialog();
  EXPECT_FALSE(ShownAnywhere(" Header "));
  EXPECT_EQ(Now(), image.bytes);
}

TEST_F(HeaderDialogTest, ABasicProgramShowsItsLineAndAStoredZeroAsADash) {
  p.cursor = 2;
  b->Char(13);
  HeaderDialog();
  // With the line the window is at column 24, row 5, 17 rows high.
  const ConsoleState& shown = b->frames.front();
  // Positions inside the window count from 1, hence the - 1: column 14 of a window at column 24 is
  // screen column 37.
  EXPECT_EQ(ScreenText(shown, 24 + 14 - 1, 5, 8), " Header ");
  EXPECT_EQ(ScreenText(shown, 24 + 13 - 1, 5 + 3 - 1, 5), "Name:");
  EXPECT_EQ(ScreenText(shown, 24 + 19 - 1, 5 + 3 - 1, 8), "boot    ");
  EXPECT_EQ(ScreenText(shown, 24 + 28 - 1, 5 + 3 - 1, 3), "<B>");
  EXPECT_EQ(ScreenText(shown, 24 + 13 - 1, 5 + 5 - 1, 5), "Line:");
  EXPECT_EQ(ScreenText(shown, 24 + 19 - 1, 5 + 5 - 1, 5), "-    ");
  EXPECT_EQ(ScreenText(shown, 24 + 12 - 1, 5 + 7 - 1, 12), "Start: 100  ");
  EXPECT_EQ(ScreenText(shown, 24 + 6 - 1, 5 + 15 - 1, 16), "First track: 1  ");
  EXPECT_EQ(ScreenColour(shown, 24 + 19 - 1, 5 + 7 - 1), 0x30);
  // Accepted unchanged: the stored 0 stays, nothing else moves.
  EXPECT_EQ(Now(), image.bytes);
  EXPECT_EQ(p.cursor, 2);
}

// Without the line field the window starts at row 6 instead of 5 and Start is on its row 5 instead
// of 7, so on the screen it moves from row 11 to row 10.
TEST_F(HeaderDialogTest, AnotherTypeHasNoLineAndItsFieldsTwoRowsHigher) {
  p.cursor = 3;
  b->Char(27);
  HeaderDialog();
  EXPECT_FALSE(ShownAnywhere("Line:"));
  EXPECT_TRUE(Shown("Start: 16384", 24 + 12 - 1, 6 + 5 - 1));
  EXPECT_TRUE(Shown(" Header ", 24 + 14 - 1, 6));
}

TEST_F(HeaderDialogTest, ATypedLineIsWrittenAfterTheMarker) {
  p.cursor = 2;
  b->Char(9).Char(9).Text("10").Char(13);  // name, type, line
  HeaderDialog();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(LineOnDisk(), 10);
  // The panel entry must carry the new line as well, without the test loading the image again.
  EXPECT_EQ(GetEntry(p, 2).autostartLine, 10);
  EXPECT_EQ(p.cursor, 2);
}

TEST_F(HeaderDialogTest, ChangingTheStartTooLeavesTheLineBytesAlone) {
  p.cursor = 2;
  // After name and type comes the line, then the start. The start is taken, but the typed 10 is
  // dropped because the trailer's place follows the start.
  b->Char(9).Char(9).Text("10").Char(9).Text("101").Char(13);
  HeaderDialog();
  EXPECT_EQ(LineOnDisk(), 0);
  EXPECT_EQ(Now()[9], 101);
}

TEST_F(HeaderDialogTest, OutOfRangeValuesRingTheBellAndStayOpen) {
  p.cursor = 3;
  // Tab past name and type to start; each bad value is refused, then
  // corrected.
  b->Char(9).Char(9).Text("65536").Char(9).Text("1").Char(9);                 // start
  // Length has nothing typed into it, so this Tab just passes it by.
  b->Char(9);                                                                 // length
  // After a refusal the field keeps the focus and the next typed text replaces the bad one: "0",
  // then "256", then "2" leaves 2.
  b->Text("0").Char(9).Text("256").Char(9).Text("2").Char(9);                 // sectors
  b->Text("16").Char(9).Text("3").Char(9);                                    // first sector
  b->Text("0").Char(9).Text("160").Char(9).Text("9").Char(13);                // first track
  HeaderDialog();
  EXPECT_TRUE(b->ScriptDone());
  // One bell for each refused value: 65536 for the start, 0 and 256 for the sectors, 16 for the
  // first sector, 0 and 160 for the first track.
  EXPECT_EQ(b->bells, 6);
  // Catalogue entries take 16 bytes, so the second begins at byte 16. The temporary from Now()
  // lives to the end of this statement, which is long enough for the decoding but not for keeping
  // the span.
  const CatalogueEntry e = DecodeEntry(std::span<const uint8_t, 16>(Now().data() + 16, 16));
  EXPECT_EQ(e.start, 1);
  EXPECT_EQ(e.sectorCount, 2);
  EXPECT_EQ(e.firstSector, 3);
  EXPECT_EQ(e.firstTrack, 9);
}

TEST_F(HeaderDialogTest, NameAndTypeAreTakenAndThePanelShowsThemWithTheCursorKept) {
  p.cursor = 3;
  b->Text("pic").Char(9).Text("D").Char(13);
  HeaderDialog();
  const Bytes now = Now();
  // Eight name bytes, padded with spaces, and then the type byte.
  EXPECT_EQ(std::string(now.begin() + 16, now.begin() + 25), "pic     D");
  EXPECT_EQ(GetEntry(p, 3).name, "pic     ");
  EXPECT_EQ(GetEntry(p, 3).fileType, 'D');
  EXPECT_EQ(p.cursor, 3);
}

TEST_F(HeaderDialogTest, ADeletedEntryWarnsAndKeepsItsMarkAfterContinue) {
  // A first name byte of 1 marks the entry as deleted, and it is also a byte that cannot be typed,
  // so the warning comes before the dialog.
  image.bytes[16] = 1;
  image.Save(tree.Host("game.trd"));
  ShowImage(p, "", "game.trd");
  p.cursor = 3;
  b->Char(27);  // Cancel in the warning
  HeaderDialog();
  // The warning box: column 18, row 8, white on red.
  EXPECT_TRUE(Shown("Warning: This filename contain some", 18 + 6 - 1, 8 + 3 - 1));
  EXPECT_TRUE(Shown("untyping characters which may be lost", 18 + 5 - 1, 8 + 4 - 1));
  EXPECT_TRUE(Shown("[ Continue ] [ Cancel ]", 18 + 12 - 1, 8 + 6 - 1));
  EXPECT_EQ(ScreenColour(b->frames.front(), 18 + 6 - 1, 8 + 3 - 1), 0x4F);
  EXPECT_FALSE(ShownAnywhere(" Header "));
  // A code file has no line field, so two Tabs lead from the name to the start.
  b->Char(13).Char(9).Char(9).Text("5").Char(13);  // Continue; change the start only
  HeaderDialog();
  const Bytes now = Now();
  EXPECT_EQ(now[16], 1);
  EXPECT_EQ(now[16 + 9], 5);
}

TEST_F(HeaderDialogTest, AByte13BecomesAQuestionMarkAndIsWrittenSo) {
  // Third letter of "screen". Unlike the deletion mark in the first byte, a control byte here is
  // replaced even when the user edits nothing.
  image.bytes[16 + 2] = 13;
  image.Save(tree.Host("game.trd"));
  ShowImage(p, "", "game.trd");
  p.cursor = 3;
  b->Char(13).Char(13);  // Continue, accept
  HeaderDialog();
  EXPECT_EQ(Now()[16 + 2], '?');
}

TEST_F(HeaderDialogTest, EscAfterEditingWritesNothing) {
  p.cursor = 2;
  // Name, type and line are all changed before Esc, so a write made on leaving a field would show
  // in the comparison.
  b->Text("x").Char(9).Text("D").Char(9).Text("5").Char(27);
  HeaderDialog();
  EXPECT_EQ(Now(), image.bytes);
}

}  // namespace

// Tape files in the panels: directory panels list .tap and .tzx; Enter shows
// a tape's files as a read-only panel in tape order, with block numbers, a
// mark for a bad checksum and the stored name in the info line; its files
// are viewed, copied into an image and extracted like an image's; every
// write to it is refused.
#include <gtest/gtest.h>

#include "fileops/dialog_fixture.h"
#include "formats/tape_fixture.h"
#include "panels/render.h"
#include "formats/tape.h"
#include "shell/dispatch.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "shell/navigation.h"
#include "viewer/session_core.h"
#include "viewer/viewfile.h"

namespace {

using tapefix::Append;
using tapefix::Header;
using tapefix::Raw;
using tapefix::Tap;
using tapefix::TapePattern;

class TapePanelTest : public ImageCommandTest {
 protected:
  Bytes tape, code;
  void SetUp() override {
    ImageCommandTest::SetUp();
    tree.Dir("t");
    tree.Dir("d");
    code = TapePattern(700, 2);
    tape = tapefix::TapFile(Header(0, "loader", 10, 10, 10), TapePattern(10, 1));
    Append(tape, tapefix::TapFile(Header(3, "machinecode", 700, 30000, 32768), code));
    Append(tape, Tap(Raw(0x42, TapePattern(30, 3))));
    Append(tape, Tap(Raw(0x00, Header(3, "badsum", 5, 100, 32768))));
    Append(tape, Tap(Raw(0xFF, TapePattern(5, 4), true)));
    Append(tape, Tap(Raw(0x00, Header(3, "lost", 5, 0, 32768))));
    WriteBytes(tree.Host("t/game.tap"), tape);
    ImageBuilder().Save(tree.Host("d/blank.trd"));
  }
};

TEST_F(TapePanelTest, EnterShowsTheTapeFilesInTapeOrder) {
  ShowDirectory(RightPanelState, "d");
  ShowDirectory(LeftPanelState, "t", "game.tap");
  Panel& p = LeftPanelState;
  ASSERT_GE(IndexOf(p, "game.tap"), 1);  // listed beside images
  EnterEntry();
  ASSERT_TRUE(p.imageMode);
  EXPECT_EQ(p.readOnly, ReadOnlyReason::Tape);
  ASSERT_EQ(EntryCount(p), 5);  // "..", four files; the header without data is not a file
  EXPECT_EQ(p.entries[1].name, "loader  ");
  EXPECT_EQ(p.entries[2].name, "machinec");
  EXPECT_EQ(p.entries[3].name, "game4   ");
  EXPECT_NE(ScreenText(1, 1, 40).find(" TAPE:game.tap [R/O] "), std::string::npos) << ScreenText(1, 1, 40);
  const std::string bar = "\xb3";
  EXPECT_EQ(ScreenText(4, 2, 36), "Name  " + bar + "T" + bar + "Start" + bar + " Size" + bar + "Line" + bar + "Sec" + bar +
                                      "Blk" + bar + "CK");
  // Name, type, start, length, line, sectors, the data block, the checksum mark.
  EXPECT_EQ(ScreenText(2, 5, 38), "machinec" + bar + "C" + bar + "30000" + bar + "  700" + bar + "    " + bar + "  3" +
                                      bar + "  3" + bar + "  ");
  EXPECT_EQ(ScreenText(2, 7, 38), "badsum  " + bar + "C" + bar + "  100" + bar + "    5" + bar + "    " + bar + "  1" +
                                      bar + "  6" + bar + "!!");
  EXPECT_EQ(ScreenText(1, 24, 40).find("4 files, 8 blocks, 1 not shown") != std::string::npos, true)
      << ScreenText(1, 24, 40);
  p.cursor = 5;
  DrawPanel(p);
  EXPECT_EQ(ScreenText(2, 23, 38), "badsum     Bytes   #6 bad checksum    ");
  p.cursor = 3;
  DrawPanel(p);
  EXPECT_EQ(ScreenText(2, 23, 38), "machinecod Bytes   #3                 ");
  p.cursor = 4;
  DrawPanel(p);
  EXPECT_EQ(ScreenText(2, 23, 38), "(no name)  No hdr  #4 flag 42         ");
}

// The bottom line counts in words that fit the numbers: one file, one block.
TEST_F(TapePanelTest, TheBottomLineSaysOneFileAndOneBlock) {
  const struct {
    Bytes tape;
    const char* footer;
  } cases[] = {
      {tapefix::TapFile(Header(3, "one", 5, 100, 32768), TapePattern(5, 4)), "1 file, 2 blocks"},
      {Tap(Raw(0x42, TapePattern(30, 3))), "1 file, 1 block"},
  };
  for (const auto& c : cases) {
    WriteBytes(tree.Host("t/one.tap"), c.tape);
    ShowDirectory(RightPanelState, "d");
    ShowDirectory(LeftPanelState, "t", "one.tap");
    EnterEntry();
    ASSERT_TRUE(LeftPanelState.imageMode) << c.footer;
    const std::string bottom = ScreenText(1, 24, 40);
    EXPECT_NE(bottom.find(std::string("\xcd") + c.footer + "\xcd"), std::string::npos) << bottom;
  }
}

TEST_F(TapePanelTest, FilesCopyIntoAnImageAndWritesAreRefused) {
  ShowImage(RightPanelState, "d", "blank.trd");
  ShowDirectory(LeftPanelState, "t", "game.tap");
  Panel& p = LeftPanelState;
  EnterEntry();
  ASSERT_EQ(p.readOnly, ReadOnlyReason::Tape);
  p.cursor = 3;
  b->Char(13);  // Copy
  DispatchFileopsCommand(55);
  const Bytes image = ReadBytes(tree.Host("d/blank.trd"));
  EXPECT_EQ(std::string(image.begin(), image.begin() + 9), "machinecC");
  EXPECT_EQ(image[9] | image[10] << 8, 30000);
  EXPECT_EQ(image[11] | image[12] << 8, 700);
  EXPECT_TRUE(std::equal(code.begin(), code.end(), image.begin() + 16 * 256));

  const Bytes before = ReadBytes(tree.Host("t/game.tap"));
  b->Char(13);
  EXPECT_TRUE(DispatchFileopsCommand(81));  // Delete
  EXPECT_TRUE(ShownAnywhere("Please remove \"read only\" protection."));
  EXPECT_EQ(ReadBytes(tree.Host("t/game.tap")), before);
  GoParent();
  EXPECT_FALSE(p.imageMode);
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "game.tap");
}

TEST_F(TapePanelTest, TheViewerNamesTheTapeItShows) {
  ShowDirectory(LeftPanelState, "t", "game.tap");
  EnterEntry();
  ASSERT_EQ(LeftPanelState.readOnly, ReadOnlyReason::Tape);
  LeftPanelState.cursor = 3;
  const size_t before = b->frames.size();
  b->Char(13).Char(27);  // the preselected view, then out of it
  ViewFile();
  bool seen = false;
  for (size_t i = before; i < b->frames.size(); ++i)
    if (ScreenText(b->frames[i], 1, 1, 80).find("\xB3  TAPE:game.tap   \xB3  FILE:\"machinec\"") != std::string::npos)
      seen = true;
  EXPECT_TRUE(seen) << ScreenText(b->frames.back(), 1, 1, 80);
}

TEST_F(TapePanelTest, ATapeCutPartWayShowsTheFilesBeforeTheCut) {
  Bytes cut = tape;
  cut.resize(cut.size() - 4);
  WriteBytes(tree.Host("t/cut.tap"), cut);
  ShowDirectory(LeftPanelState, "t", "cut.tap");
  b->Char(13);
  EnterEntry();
  Panel& p = LeftPanelState;
  ASSERT_TRUE(p.imageMode);
  EXPECT_EQ(EntryCount(p), 5);
  EXPECT_TRUE(ShownAnywhere("block 7: truncated: its length says 19 bytes, 15 are left in the file."));
  EXPECT_TRUE(b->ScriptDone());

  WriteBytes(tree.Host("t/odd.tzx"), Bytes{'n', 'o', 't'});
  ShowDirectory(LeftPanelState, "t", "odd.tzx");
  b->Char(13);
  EnterEntry();
  EXPECT_FALSE(LeftPanelState.imageMode);
  EXPECT_TRUE(ShownAnywhere("Wrong format of the tape file."));
}

// F1 in a tape panel opens the section on tapes, not the overview.
TEST_F(TapePanelTest, HelpInATapePanelIsAboutTapes) {
  ShowDirectory(LeftPanelState, "t", "game.tap");
  EnterEntry();
  ActivePanel = LeftPanel;
  DrawKeyBar(true);
  b->Char(27);  // leaves the help window
  DispatchCommand(1);
  bool shown = false;
  for (const ConsoleState& f : b->frames)
    for (int row = 1; row <= 25 && !shown; ++row) shown = ScreenText(f, 1, row, 80).find("Tape files") != std::string::npos;
  EXPECT_TRUE(shown);
}

// Alt+F6 from an image panel: the files onto a new tape named in the
// dialog, then appended to it when asked.
TEST_F(TapePanelTest, ExtractToTapWritesANewTapeAndAppendsToIt) {
  ImageBuilder image;
  image.AddFile({"code", 'C', 30000, 700, 3}, 7);
  image.AddFile({"prog", 'B', 100, 90, 1}, 8);
  image.Save(tree.Host("d/src.trd"));
  ShowDirectory(RightPanelState, "t");
  ShowImage(LeftPanelState, "d", "src.trd");
  ActivePanel = LeftPanel;
  LeftPanelState.cursor = 2;
  b->Text("out").Char(13);
  DispatchFileopsCommand(53);
  std::vector<uint8_t> bytes;
  TapeListing listing;
  ASSERT_TRUE(LoadTape(tree.Host("t/out.tap"), bytes, listing, nullptr));
  ASSERT_EQ(listing.files.size(), 1u);
  EXPECT_EQ(TapeFileName(listing.files[0]), "code      ");
  EXPECT_EQ(listing.files[0].param1, 30000);
  EXPECT_EQ(IndexOf(RightPanelState, "out.tap") > 0, true);  // the other panel shows it

  LeftPanelState.cursor = 3;
  b->Text("out").Char(13).Char(13);  // the name, then Append (the first button)
  DispatchFileopsCommand(53);
  EXPECT_TRUE(ShownAnywhere("Add the files after it, or write over it?"));
  ASSERT_TRUE(LoadTape(tree.Host("t/out.tap"), bytes, listing, nullptr));
  ASSERT_EQ(listing.files.size(), 2u);
  EXPECT_EQ(TapeFileName(listing.files[1]), "prog      ");
  EXPECT_TRUE(b->ScriptDone());
}

}  // namespace

/*
 * Draws panels on a headless 80 by 25 screen and compares exact characters and colours read back
 * from it. Each fixture test starts from two fresh global panels, fills one with made-up entries,
 * calls DrawPanelFrame, DrawPanel or both, and reads cells with ScreenText and ScreenColour, whose
 * columns and rows count from 1. Which panel counts as active is global state as well, and it
 * decides the highlighting. The footer and byte count tests need no screen and call their
 * formatting functions directly.
 */
#include <gtest/gtest.h>

#include "panels/panel.h"
#include "panels/render.h"
#include "platform/headless.h"
#include "ui/screen.h"

namespace {

// Kept as a separate string because a hex escape takes every hex digit after it: written in one
// literal, "\xB3" followed by "B" would be read as a single escape.
const std::string kBar = "\xB3";

// Packs a DOS time stamp, date in the high half and time in the low half, with the seconds left at
// zero. For 5 March 1999, 7:04 the date is 19 << 9 | 3 << 5 | 5 = 0x2665 and the time 7 << 11 | 4
// << 5 = 0x3880, giving 0x26653880.
uint32_t FatTime(int year, int month, int day, int hour, int minute) {
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5));
  return (date << 16) | time;
}

// The caller pads the name to the full 12 columns: eight for the name, a space, three for the
// extension. Expected rows rely on that width.
PanelEntry DirFile(const std::string& padded, int64_t size, uint32_t stamp = 0) {
  PanelEntry e;
  e.name = padded;
  e.hostName = padded;
  e.size = size;
  // The DOS archive bit, so the entry is an ordinary file; tests that want a directory overwrite
  // it with 0x10.
  e.attributes = 0x20;
  e.timeStamp = stamp;
  return e;
}

PanelEntry ImageFile(const std::string& name, uint8_t type, uint16_t start, uint16_t length, uint8_t sectors,
                     uint8_t track, uint8_t sector) {
  PanelEntry e;
  e.name = name;
  e.fileType = type;
  e.start = start;
  e.length = length;
  e.sectorCount = sectors;
  e.firstTrack = track;
  e.firstSector = sector;
  // For type 'B' the size comes from the start field, for other types from the length.
  e.size = type == 'B' ? start : length;
  return e;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless();
    // Replacing the whole global drops the entries, selection sums, cursor and footer that an
    // earlier test left behind.
    LeftPanelState = Panel{};
    LeftPanelState.column = LeftPanel;
    LeftPanelState.directory = "C:\\GAMES";
    RightPanelState = Panel{};
    RightPanelState.column = RightPanel;
    RightPanelState.directory = "C:\\";
    ActivePanel = LeftPanel;
  }
  Panel& L() { return LeftPanelState; }
};

// The 38 columns inside the frame are 12 for the name, 9 for the size, 8 for the date and 6 for
// the time, plus three bars.
TEST_F(RenderTest, DirectoryRowOfAFile) {
  L().entries.push_back(DirFile("game     trd", 1234, FatTime(1999, 3, 5, 7, 4)));
  DrawPanelFrame(L());
  SetWindow(1, 1, 80, 25);
  DrawPanel(L());
  EXPECT_EQ(ScreenText(2, 3, 38), "game     trd" + kBar + "     1234" + kBar + " 5.03.99" + kBar + "  7:04");
  EXPECT_EQ(ScreenColour(2, 3), 0x30);  // cursor row of the active panel
  // The InfoLine: the dotted name, then the row without its bars.
  EXPECT_EQ(ScreenText(2, 23, 38), "game.trd          1234  5.03.99   7:04");
  // Drawing also records the name of the entry under the cursor, in its padded form and not the
  // dotted one of the InfoLine.
  EXPECT_EQ(L().currentEntryName, "game     trd");
}

// The column is 9 wide, so a size moves to the next unit when its digits no longer fit. 1000000000
// / 1024 = 976562.5 shows as 976563K; 200000000000 would be 195312500K, ten characters, and so
// becomes 190735M. A size of -1 shows as a question mark.
TEST_F(RenderTest, TheSizeColumnShowsLargeFilesTruly) {
  const struct {
    int64_t size;
    const char* shown;
  } cases[] = {
      {999999999, "999999999"},
      {1000000000, "  976563K"},
      {2147483648LL, " 2097152K"},
      {5368709120LL, " 5242880K"},
      {200000000000LL, "  190735M"},
      {-1, "        ?"},
  };
  for (const auto& c : cases) {
    L().entries = {DirFile("big      trd", c.size)};
    DrawPanel(L());
    EXPECT_EQ(ScreenText(15, 3, 9), c.shown) << c.size;
  }
}

TEST_F(RenderTest, TheInfoLineKeepsABarThatIsPartOfTheName) {
  // A host name holding the bar character: only the column separators are
  // blanked in the InfoLine.
  L().entries.push_back(DirFile("a" + kBar + "b      trd", 7, FatTime(2001, 1, 2, 3, 4)));
  DrawPanel(L());
  EXPECT_EQ(ScreenText(2, 23, 38), "a" + kBar + "b.trd              7  2.01.01   3:04");
}

TEST_F(RenderTest, DirectoryRowsOfDirectories) {
  L().entries.push_back(DirFile("..          ", 0));
  L().entries.back().attributes = 0x10;
  L().entries.push_back(DirFile("TOOLS       ", 0));
  L().entries.back().attributes = 0x10;
  // The cursor counts from 1, so this is the TOOLS entry, and the InfoLine describes it.
  L().cursor = 2;
  DrawPanel(L());
  // The marker fills all nine columns of the size field: seven letters between the bytes 0x10 and
  // 0x11, which code page 437 shows as triangles.
  EXPECT_EQ(ScreenText(15, 3, 9), "\x10UP--DIR\x11");
  EXPECT_EQ(ScreenText(15, 4, 9), "\x10SUB-DIR\x11");
  // A name without an extension is shown without the trailing dot.
  EXPECT_EQ(ScreenText(2, 23, 12), "TOOLS       ");
}

TEST_F(RenderTest, FrameHeadersAndSeparators) {
  DrawPanelFrame(L());
  // The column separators replace the header's spaces in their columns.
  EXPECT_EQ(ScreenText(6, 2, 33), "Name    " + kBar + "   Size  " + kBar + "  Date  " + kBar + " Time");
  EXPECT_EQ(ScreenColour(6, 2), 0x1E);
  // The cast matters where char is signed: 0xD1 would otherwise compare as a negative number.
  // These cells are the joints where a column separator or the line above the InfoLine meets the
  // frame.
  EXPECT_EQ(static_cast<uint8_t>(ScreenText(14, 1, 1)[0]), 0xD1);
  EXPECT_EQ(static_cast<uint8_t>(ScreenText(14, 2, 1)[0]), 0xB3);
  EXPECT_EQ(static_cast<uint8_t>(ScreenText(14, 22, 1)[0]), 0xC1);
  EXPECT_EQ(static_cast<uint8_t>(ScreenText(1, 22, 1)[0]), 0xC7);
  EXPECT_EQ(static_cast<uint8_t>(ScreenText(40, 22, 1)[0]), 0xB6);
  RightPanelState.imageMode = true;
  SetWindow(1, 1, 80, 25);
  DrawPanelFrame(RightPanelState);
  EXPECT_EQ(ScreenText(44, 2, 36), "Name  " + kBar + "T" + kBar + "Start" + kBar + " Size" + kBar + "Line" + kBar +
                                       "Sec" + kBar + " FT" + kBar + "FS");
  // The bars follow from field widths 8, 1, 5, 5, 4, 3 and 3 starting at offset 2: the first bar
  // is at 2 + 8 = 10, the next at 10 + 1 + 1 = 12. Row 5 shows that they run down below the header
  // even before any entry is drawn.
  for (int k : {10, 12, 18, 24, 29, 33, 37}) EXPECT_EQ(static_cast<uint8_t>(ScreenText(40 + k, 5, 1)[0]), 0xB3) << k;
}

TEST_F(RenderTest, LongTitleIsShortenedAroundTwoDots) {
  // Inside its two spaces the title has room for 34 characters, so 40 are cut to the first 16, two
  // dots and the last 16.
  L().directory = "C:\\" + std::string(37, 'x');  // 40 characters
  ASSERT_EQ(L().directory.size(), 40u);
  L().entries.push_back(DirFile("..          ", 0));
  DrawPanel(L());
  // " C:\" and 13 x, "..", 16 x and " ": 36 characters from column 3.
  EXPECT_EQ(ScreenText(3, 1, 36), " C:\\" + std::string(13, 'x') + ".." + std::string(16, 'x') + " ");
  EXPECT_EQ(ScreenColour(3, 1), 0x30);
}

TEST_F(RenderTest, ShortTitleIsCentredAndInactiveTitleInFrameColours) {
  RightPanelState.entries.push_back(DirFile("a        trd", 5));
  DrawPanel(RightPanelState);
  // " C:\ " is 5 long: column 41 + 2 + (36 - 5) / 2 = 58.
  EXPECT_EQ(ScreenText(58, 1, 5), " C:\\ ");
  EXPECT_EQ(ScreenColour(58, 1), 0x1B);
  // The inactive panel's cursor row is not highlighted.
  EXPECT_EQ(ScreenColour(42, 3), 0x1B);
}

TEST_F(RenderTest, SelectedEntriesAreYellowAndSummarised) {
  L().entries.push_back(DirFile("a        trd", 1));
  L().entries.push_back(DirFile("b        trd", 4096));
  // Taken only after both entries are in place, since push_back may move the vector's elements and
  // leave an older reference dangling.
  SelectEntry(L(), L().entries[0]);
  L().cursor = 2;
  DrawPanel(L());
  EXPECT_EQ(ScreenColour(2, 3), 0x1E);
  // On the active panel the cursor colour wins over the plain row colour, while a selected row
  // away from the cursor stays yellow.
  EXPECT_EQ(ScreenColour(2, 4), 0x30);
  EXPECT_EQ(ScreenText(8, 23, 25), "1 byte in 1 selected file");  // at 1 + (40 - 25) / 2
  EXPECT_EQ(ScreenColour(2, 23), 0x1E);
  // Inactive panel: the cursor row is plain but the selection still yellow.
  ActivePanel = RightPanel;
  DrawPanel(L());
  EXPECT_EQ(ScreenColour(2, 3), 0x1E);
  EXPECT_EQ(ScreenColour(2, 4), 0x1B);
}

TEST_F(RenderTest, SelectionSummaryTexts) {
  struct Case {
    std::vector<int32_t> sizes;
    std::string expected;
    int column;  // 1 + (40 - length) / 2, rounded down
  } cases[] = {
      {{4096, 4096, 4096}, "12.288 bytes in 3 selected files", 5},
      {{10000000}, "9.766K bytes in 1 selected file", 5},
      {{0}, "0 bytes in 1 selected file", 8},
  };
  for (const Case& c : cases) {
    L().entries.clear();
    // The count and total live beside the entries, not in them, so clearing the list alone would
    // carry the sums of the previous case into this one.
    L().selectedCount = 0;
    L().selectedTotal = 0;
    for (int32_t sz : c.sizes) L().entries.push_back(DirFile("x        trd", sz));
    for (PanelEntry& e : L().entries) SelectEntry(L(), e);
    // The summary depends on the number of selected files and not on their bytes, as the zero-byte
    // case shows. 10000000 / 1024 = 9765.6 rounds to 9.766K.
    DrawPanel(L());
    EXPECT_EQ(ScreenText(c.column, 23, static_cast<int>(c.expected.size())), c.expected);
  }
}

TEST_F(RenderTest, ImageRows) {
  L().imageMode = true;
  L().imageName = "game.trd";
  L().entries.push_back(PseudoParentEntry());
  L().entries.push_back(ImageFile("boot    ", 'B', 120, 120, 1, 1, 0));
  L().entries.back().autostartLine = 10;
  // The literal is split because "\x01e" would swallow the first letter as a hex digit. The
  // leading byte 1 is drawn as 0xF9.
  L().entries.push_back(ImageFile("\x01" "eleted ", 'C', 32768, 6912, 27, 1, 1));
  // Three odd values at once: a control character in the name and a zero type are both drawn as
  // 0xB0, and track 200 and sector 16 are out of range and become question marks.
  L().entries.push_back(ImageFile("odd\x05name", 0, 1, 2, 3, 200, 16));
  L().entries.push_back(ImageFile("basic2  ", 'B', 50, 50, 1, 2, 0));
  L().entries.back().autostartLine = 10000;
  L().entries.push_back(ImageFile("unknown ", 'B', 50, 50, 1, 2, 0));
  L().entries.back().autostartUnknown = true;
  L().entries.push_back(ImageFile("data    ", 'D', 999, 300, 2, 3, 4));
  // The last track there is, and the first past the disk.
  L().entries.push_back(ImageFile("edge    ", 'C', 0, 0, 1, 159, 15));
  L().entries.push_back(ImageFile("past    ", 'C', 0, 0, 1, 160, 0));
  DrawPanelFrame(L());
  SetWindow(1, 1, 80, 25);
  DrawPanel(L());
  EXPECT_EQ(ScreenText(2, 3, 38), "..      " + kBar + "\x18" + kBar + "     " + kBar + "     " + kBar + "    " + kBar +
                                      "   " + kBar + "   " + kBar + "  ");
  EXPECT_EQ(ScreenText(2, 4, 38),
            "boot    " + kBar + "B" + kBar + "  120" + kBar + "  120" + kBar + "  10" + kBar + "  1" + kBar + "  1" +
                kBar + " 0");
  EXPECT_EQ(ScreenText(2, 5, 8), "\xF9" "eleted ");
  EXPECT_EQ(ScreenText(2, 6, 38),
            "odd\xB0name" + kBar + "\xB0" + kBar + "    1" + kBar + "    2" + kBar + "    " + kBar + "  3" + kBar +
                "???" + kBar + "??");
  EXPECT_EQ(ScreenText(25, 7, 4), "----");
  EXPECT_EQ(ScreenText(25, 8, 4), "????");
  EXPECT_EQ(ScreenText(13, 9, 5), "     ");  // no start for type D
  EXPECT_EQ(ScreenText(34, 10, 6), "159" + kBar + "15");
  // Track and sector are judged separately: track 160 is hidden, yet its sector 0 is still
  // printed.
  EXPECT_EQ(ScreenText(34, 11, 6), "???" + kBar + " 0");
  // The title is 14 long and centred in 36 columns, so it starts at index (36 - 14) / 2 = 11.
  EXPECT_EQ(ScreenText(3, 1, 36).find(" TRD:game.trd "), 11u);
  // The ".." row is under the cursor: its InfoLine is the row without bars.
  EXPECT_EQ(ScreenText(2, 23, 10), "..       \x18");
}

TEST_F(RenderTest, EmptyImageDrawsBlankRowsAndImageSummaryCountsSectors) {
  L().imageMode = true;
  L().entries.push_back(PseudoParentEntry());
  DrawPanel(L());
  std::string blank = "        " + kBar + " " + kBar + "     " + kBar + "     " + kBar + "    " + kBar + "   " + kBar +
                      "   " + kBar + "  ";
  // The parent entry takes row 3; the 18 rows below it have no entry but keep their separators.
  for (int r = 4; r <= 21; ++r) EXPECT_EQ(ScreenText(2, r, 38), blank) << r;
  L().entries.push_back(ImageFile("a       ", 'C', 0, 512, 2, 1, 0));
  L().entries.push_back(ImageFile("b       ", 'C', 0, 768, 3, 1, 2));
  SelectEntry(L(), L().entries[1]);
  SelectEntry(L(), L().entries[2]);
  DrawPanel(L());
  // In image mode the sum is of sector counts, 2 + 3, and the byte lengths do not appear. The text
  // is 29 long, so it starts at 1 + (40 - 29) / 2 = 6.
  EXPECT_EQ(ScreenText(6, 23, 29), "5 sectors in 2 selected files");
}

TEST_F(RenderTest, RowsFollowTheTop) {
  // Adding 100 keeps every number at three digits, so all names are padded to the same 12 columns.
  for (int i = 1; i <= 30; ++i) L().entries.push_back(DirFile("f" + std::to_string(100 + i) + "     trd", i));
  L().top = 12;
  L().cursor = 30;
  DrawPanel(L());
  EXPECT_EQ(ScreenText(2, 3, 4), "f112");
  // Rows 3 to 21 hold 19 entries, so with entry 12 on top the last one visible is 12 + 18 = 30.
  EXPECT_EQ(ScreenText(2, 21, 4), "f130");
  EXPECT_EQ(ScreenColour(2, 21), 0x30);
}

TEST(FooterTest, ImageNotesShortenToFit) {
  const struct {
    const char* title;
    int free, files, deleted;
    const char* note;
  } cases[] = {
      {"GAMES   ", 2544, 0, 0, " GAMES: 2544 free, 0 files "},
      {"GAMES   ", 100, 1, 2, " GAMES: 100 free, 1 file, 2 deleted "},
      {"        ", 7, 3, 0, " 7 free, 3 files "},
      // Too long for 38 columns in the long form.
      {"ABCDEFGH", 2544, 128, 127, " ABCDEFGH 2544 free 128 files 127 del "},
      {"A\x01" "B     ", 10, 1, 0, " A\xB0" "B: 10 free, 1 file "},
  };
  for (const auto& c : cases) {
    // The title is passed as a field of exactly 8 characters; trailing spaces are dropped, and a
    // blank title loses its colon too. In the long form the ABCDEFGH case would take 45 columns,
    // while the short form takes exactly 38.
    std::string note = ImageFooter(std::string_view(c.title, 8), c.free, c.files, c.deleted);
    EXPECT_EQ(note, c.note) << c.title;
    EXPECT_LE(note.size(), 38u);
  }
  EXPECT_EQ(DirectoryFooter(50000000000ULL), " 47.684M bytes free ");
  EXPECT_EQ(DirectoryFooter(1), " 1 byte free ");
}

TEST_F(RenderTest, TheFooterIsCentredInTheBottomFrame) {
  L().entries.push_back(DirFile("game     trd", 1));
  L().footer = " 1 byte free ";  // 13 columns: from column 1 + (40 - 13) / 2 = 14
  DrawPanel(L());
  EXPECT_EQ(ScreenText(2, 24, 12), std::string(12, '\xCD'));
  EXPECT_EQ(ScreenText(14, 24, 13), " 1 byte free ");
  EXPECT_EQ(ScreenText(27, 24, 12), std::string(12, '\xCD'));
  EXPECT_EQ(ScreenColour(14, 24), 0x1B);
  // A shorter note leaves no trace of the longer one.
  L().footer.clear();
  // DrawPanel alone restores the bottom frame line, without another call to DrawPanelFrame.
  DrawPanel(L());
  EXPECT_EQ(ScreenText(2, 24, 38), std::string(38, '\xCD'));
}

TEST(FormatByteCountTest, Table) {
  struct Case {
    int64_t total;
    const char* expected;
  } cases[] = {
      {-1, "?"},
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {1234567, "1.234.567"},
      {9215999, "9.215.999"},
      {9216000, "9.000K"},
      {10000000, "9.766K"},
      {2147483647, "2.097.152K"},
      {5368709120LL, "5.242.880K"},
      {9437184000LL, "9.000M"},
      {INT64_MAX, "8.388.608T"},
  };
  // The unit changes once the value reaches 9000 of the next one: 9000 * 1024 = 9216000 is the
  // first total shown in K, and 9000 * 1024 * 1024 = 9437184000 the first in M. Values are rounded
  // to nearest, so 2147483647 gives 2.097.152K.
  for (const Case& c : cases) EXPECT_EQ(FormatByteCount(c.total), c.expected) << c.total;
}

}  // namespace

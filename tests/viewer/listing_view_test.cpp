// The BASIC listings and the ZXWord text view on the headless console:
// their pages, key tables, messages and the BASIC listing's work file.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dospath.h"
#include "platform/process.h"
#include "viewer/basic_fixture.h"
#include "viewer/basic_view.h"
#include "viewer/session.h"
#include "viewer/session_core.h"
#include "viewer/viewer_fixture.h"
#include "viewer/zxword_view.h"

using namespace basic;

namespace {

// Each test adds a file to a disk image, starts a session on it, queues its keys and only then
// runs the view, because the view takes its input from that script until it ends. The checks
// afterwards read the screens recorded on the way, so they can judge pages that were long since
// replaced.
class ListingViewTest : public ViewerTest {
 protected:
  ScratchDir work;  // the work directory of the listing

  // Opens the image on the entry and sets the viewer's session as
  // choosing a view does.
  void StartSession(int index) {
    OpenOn(index);
    const PanelEntry entry = GetEntry(LeftPanelState, LeftPanelState.cursor);
    // Clears what an earlier start left behind, so that only the fields set below differ from a
    // fresh session.
    Session = ViewSession{};
    Session.entry = entry;
    CatalogueEntry& c = Session.catalogue;
    // The catalogue name has a fixed width: a shorter entry name is filled up with spaces, a
    // longer one is cut.
    for (size_t i = 0; i < c.name.size(); ++i)
      c.name[i] = i < entry.name.size() ? static_cast<uint8_t>(entry.name[i]) : ' ';
    c.type = entry.fileType;
    c.start = entry.start;
    c.length = entry.length;
    c.sectorCount = entry.sectorCount;
    c.firstSector = entry.firstSector;
    c.firstTrack = entry.firstTrack;
    Session.imagePath = LeftPanelState.imageHostName;
    Session.imageName = LeftPanelState.imageName;
    // Comes last because it works from the catalogue entry filled in above.
    Session.dataOffset = ViewDataOffset(c);
  }
  // For type B the start field carries program plus variables and the length field the program
  // alone. The four bytes appended after the variables count in neither, but they do count for the
  // sectors, which round up: a 253-byte program without variables makes 257 bytes, so (257 + 255)
  // / 256 = 2 sectors.
  int AddProgram(const Bytes& program, const Bytes& variables = {}) {
    Bytes data = Join({program, variables, Bytes{0x80, 0xAA, 10, 0}});
    const uint8_t sectors = static_cast<uint8_t>((data.size() + 255) / 256);
    return AddFile({"prog", 'B', static_cast<uint16_t>(program.size() + variables.size()),
                    static_cast<uint16_t>(program.size()), sectors},
                   data);
  }
  int RunListing(ListingKind kind) { return BasicListingViewIn(kind, work.Path()); }
  // The files the work directory holds.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work.Path())) names.push_back(e.path().filename());
    return names;
  }
  // Searches every recorded screen row by row, so a message counts even if it has since been
  // closed, but text that wraps onto a second row is not found.
  bool EverOnScreen(const std::string& text) const {
    for (const ConsoleState& f : b->frames)
      for (int row = 1; row <= 25; ++row)
        if (ScreenText(f, 1, row, 80).find(text) != std::string::npos) return true;
    return false;
  }
};

// Makes exactly one screen row; a string longer than 80 characters is cut, not kept.
std::string Pad(std::string s) {
  s.resize(80, ' ');
  return s;
}

// A program of n lines "  <10 i> PRINT <i>".
Bytes NumberedProgram(int n) {
  Bytes p;
  for (int i = 1; i <= n; ++i) p = Join({p, Line(static_cast<unsigned>(10 * i), Text({PRINT, Number(i)}))});
  return p;
}

// The row NumberedProgram's line i should give, with the number right-aligned in four places. The
// number may have at most four digits, so i must stay at or below 999, or the padding count would
// wrap below zero.
std::string NumberedRow(int i) {
  std::string number = std::to_string(10 * i);
  number.insert(0, 4 - number.size(), ' ');
  return Pad(number + " PRINT " + std::to_string(i));
}

TEST_F(ListingViewTest, TheFirstPageWithTitleAndKeyLines) {
  StartSession(AddProgram(Join({Line(10, Text({PRINT, "\"HI\""})), Line(20, Text({PRINT, Bytes{144, 128}}))})));
  b->Char(27);
  EXPECT_EQ(RunListing(ListingKind::Basic), ViewEnd);
  ASSERT_TRUE(b->ScriptDone());
  const ConsoleState& f = b->frames.front();
  EXPECT_EQ(ScreenText(f, 2, 1, 47), "BASIC listing  \xB3  TRD:test.trd   \xB3  FILE:\"prog\"");
  EXPECT_EQ(ScreenText(f, 2, 25, 60), "Use keys:  \x18  \x19  PgUp  PgDn  Home  End  \xB3  Press Esc to exit");
  // The key line's 60 characters start at column 2 and end at 61; the remaining 19 columns up to
  // 80 must be blank.
  EXPECT_EQ(ScreenText(f, 62, 25, 19), std::string(19, ' '));
  EXPECT_EQ(ScreenColour(f, 13, 25), 0x3E) << "the keys in yellow";
  EXPECT_EQ(ScreenText(f, 1, 2, 80), Pad("  10 PRINT \"HI\""));
  EXPECT_EQ(ScreenColour(f, 11, 2), 0x1B);
  // A user-defined graphic as its letter in yellow, a block graphic as ░.
  EXPECT_EQ(ScreenText(f, 1, 3, 13), "  20 PRINT A\xB0");
  // The line number, its space and "PRINT " fill columns 1 to 11, so byte 144 lands in column 12
  // and byte 128 in column 13.
  EXPECT_EQ(ScreenColour(f, 12, 3), 0x1E);
  EXPECT_EQ(ScreenColour(f, 13, 3), 0x1B);
  EXPECT_EQ(ScreenText(f, 1, 4, 80), std::string(80, ' '));
}

// The thousands of a line number are shown as one character counted on from '0': for 16384 that is
// 48 + 16 = 64, '@', followed by 384.
TEST_F(ListingViewTest, TheExtendedListingShowsItsTitleAndTheHiddenLines) {
  StartSession(AddProgram(Join({Line(10, Text({CLS})), Line(16384, Text({PRINT, Number(1)}))})));
  b->Char(27);
  RunListing(ListingKind::Extended);
  const ConsoleState& f = b->frames.front();
  EXPECT_EQ(ScreenText(f, 2, 1, 16), "Extended listing");
  EXPECT_EQ(ScreenText(f, 1, 3, 80), Pad("@384 PRINT 1"));
}

// A page shows 23 records on rows 2 to 24, so with 100 records the last possible top is 100 - 23 +
// 1 = 78. PgDn and PgUp move by 23 and stop at the ends: from 70 the next page would be 93 but
// becomes 78, and from 9 PgUp goes to 1.
TEST_F(ListingViewTest, KeysMoveTheTopRecordAsTheTableSays) {
  StartSession(AddProgram(NumberedProgram(100)));  // 100 records
  using namespace Key;
  // Each key and the BASIC line then on row 2 (from 1); 0 where the key
  // changes nothing, so no new screen appears.
  struct Step {
    uint8_t key;
    int top;
  } steps[] = {
      {End, 78},  {Down, 0},  {Up, 77},   {PgUp, 54}, {PgDn, 77}, {Home, 1},  {Home, 0}, {PgDn, 24},
      {PgDn, 47}, {PgDn, 70}, {PgDn, 78}, {PgDn, 0},  {PgUp, 55}, {PgUp, 32}, {PgUp, 9}, {PgUp, 1},
  };
  // The screen drawn on opening, before any key is read.
  std::vector<int> expected = {1};
  for (const Step& s : steps) {
    b->Ext(s.key);
    if (s.top != 0) expected.push_back(s.top);
  }
  b->Char(27);
  RunListing(ListingKind::Basic);
  ASSERT_TRUE(b->ScriptDone());
  // Must stop the test on a mismatch, since the loop below indexes the frames by the expected
  // count. It also proves that the keys marked 0 drew nothing.
  ASSERT_EQ(b->frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ScreenText(b->frames[i], 1, 2, 80), NumberedRow(expected[i])) << "screen " << i;
    // Row 24 holds the 23rd record of the page, hence the top plus 22.
    EXPECT_EQ(ScreenText(b->frames[i], 1, 24, 80), NumberedRow(expected[i] + 22)) << "screen " << i;
  }
}

// 23 records fill the page exactly, the largest listing for which every movement key must leave
// the top at 1.
TEST_F(ListingViewTest, AListingOf23RecordsOrFewerDoesNotScroll) {
  StartSession(AddProgram(NumberedProgram(23)));
  b->Ext(Key::End).Ext(Key::PgDn).Ext(Key::Down).Ext(Key::Up).Ext(Key::Home).Ext(Key::PgUp).Char(27);
  RunListing(ListingKind::Basic);
  ASSERT_TRUE(b->ScriptDone());
  ASSERT_EQ(b->frames.size(), 1u) << "no key changed the page";
  EXPECT_EQ(ScreenText(Last(), 1, 24, 80), NumberedRow(23));
}

// "  10 REM " takes 9 characters, so 71 of the 100 letters fit on the first row and 29 go on to
// the second, which repeats no line number. The next BASIC line starts on a row of its own.
TEST_F(ListingViewTest, ALineLongerThanARecordTakesTwoRows) {
  std::string remark(100, 'r');
  StartSession(AddProgram(Join({Line(10, Text({REM, remark.c_str()})), Line(20, Text({CLS}))})));
  b->Char(27);
  RunListing(ListingKind::Basic);
  const ConsoleState& f = b->frames.front();
  EXPECT_EQ(ScreenText(f, 1, 2, 80), ("  10 REM " + remark).substr(0, 80));
  EXPECT_EQ(ScreenText(f, 1, 3, 80), Pad(("  10 REM " + remark).substr(80)));
  EXPECT_EQ(ScreenText(f, 1, 4, 80), Pad("  20 CLS "));
}

TEST_F(ListingViewTest, TheWorkFileIsGoneAfterTheView) {
  StartSession(AddProgram(NumberedProgram(30)));
  b->Ext(Key::End).Char(27);
  RunListing(ListingKind::Basic);
  // TempFileName still holds the path after the view has ended, which lets the test check where
  // the file was although it is already erased.
  EXPECT_EQ(std::filesystem::path(TempFileName).parent_path(), std::filesystem::path(work.Path()));
  EXPECT_EQ(std::filesystem::path(TempFileName).filename(), "$TE0.TMP");
  EXPECT_TRUE(WorkFiles().empty());
  EXPECT_FALSE(TempFile.IsOpen());
}

TEST_F(ListingViewTest, TheWorkFileTakesTheFirstFreeNumber) {
  WriteBytes(work.File("$TE0.TMP"), {1});
  WriteBytes(work.File("$TE1.TMP"), {2});
  StartSession(AddProgram(NumberedProgram(3)));
  b->Char(27);
  RunListing(ListingKind::Basic);
  EXPECT_EQ(std::filesystem::path(TempFileName).filename(), "$TE2.TMP");
  // Two files left means that the listing's own $TE2.TMP was erased and the two made above were
  // not.
  EXPECT_EQ(WorkFiles().size(), 2u) << "the others are left alone";
  EXPECT_EQ(ReadBytes(work.File("$TE0.TMP")), Bytes{1});
}

TEST_F(ListingViewTest, ADestroyedMemoryImageGivesTheMessageAndLeavesNoWorkFile) {
  MemoryImage m;
  m.Place(Line(10, Text({CLS})));
  m.Set(23631, 23755);  // CHANS = PROG
  AddFile({"snap", 'C', 16384, 49152, 192}, m.memory);
  StartSession(0);
  // Enter closes the message box; no Esc is queued because the view ends by itself without showing
  // a page.
  b->Char(13);
  EXPECT_EQ(RunListing(ListingKind::Basic), ViewEnd);
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_TRUE(EverOnScreen("Sorry, basic system destroyed.")) << "the message box";
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(ListingViewTest, AMemoryImageIsListedFromItsSystemVariables) {
  MemoryImage m;
  m.Place(Join({Line(1, Text({BORDER, Number(0)})), Line(16384, Text({CLS}))}));
  AddFile({"snap", 'C', 16384, 49152, 192}, m.memory);
  StartSession(0);
  b->Char(27);
  RunListing(ListingKind::Basic);
  EXPECT_EQ(ScreenText(b->frames.front(), 1, 2, 80), Pad("   1 BORDER 0"));
  EXPECT_EQ(ScreenText(b->frames.front(), 1, 3, 80), std::string(80, ' '));
  // The second view goes on with the same session and the same recording, so its page is the last
  // frame while the first frame still belongs to the plain listing.
  b->Char(27);
  RunListing(ListingKind::Extended);
  EXPECT_EQ(ScreenText(Last(), 1, 3, 80), Pad("@384 CLS "));
}

TEST_F(ListingViewTest, AFailedWriteOfTheWorkFileIsReportedAndLeavesNothing) {
  // Enough lines for several blocks of records; each write in turn fails.
  StartSession(AddProgram(NumberedProgram(300)));
  // The fault must fire in each pass, so the listing has to be long enough for at least five
  // writes.
  for (uint32_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    // A new console for each pass, so that a message recorded in an earlier pass cannot satisfy
    // the search below. The session stays as it was set before the loop.
    b = &StartHeadless();
    b->Char(13);
    {
      ScopedHostFault fault(HostOpWrite, n, ErrDiskFull);
      EXPECT_EQ(RunListing(ListingKind::Basic), ViewEnd);
      EXPECT_TRUE(HostFaultFired());
    }
    EXPECT_TRUE(EverOnScreen("There isn't enough room to create temporary file."));
    EXPECT_TRUE(WorkFiles().empty());
  }
}

TEST_F(ListingViewTest, AWorkFileThatCannotBeMadeOrAnImageThatCannotBeReadIsReported) {
  StartSession(AddProgram(NumberedProgram(3)));
  // The field at says which call of that kind fails. The first open is the work file and the
  // second the image, so the same kind of fault gives two different messages.
  struct Case {
    unsigned kinds;
    uint32_t at;
    int error;
    const char* message;
  } cases[] = {
      {HostOpOpen, 1, ErrAccessDenied, "Can't create temporary file."},
      {HostOpOpen, 2, ErrFileNotFound, "Can't open the file"},
      {HostOpRead, 1, ErrReadFault, "Wrong format of the TRD file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    b = &StartHeadless();
    b->Char(13);
    {
      ScopedHostFault fault(c.kinds, c.at, c.error);
      EXPECT_EQ(RunListing(ListingKind::Basic), ViewEnd);
      EXPECT_TRUE(HostFaultFired());
    }
    EXPECT_TRUE(EverOnScreen(c.message));
    EXPECT_TRUE(WorkFiles().empty());
  }
}

// A work file that fails to read while it is shown ends the process with a
// runtime error; its exit still erases the work file.
TEST_F(ListingViewTest, ARuntimeErrorWhileShownErasesTheWorkFile) {
  // 60 records put End's top at 38, a page not yet shown, so the key forces another read of the
  // work file.
  StartSession(AddProgram(NumberedProgram(60)));
  // The statement runs in a child process, which alone sees the queued key and the armed fault. If
  // no runtime error occurs, the exit with 0 does not match the expected code and the test fails.
  EXPECT_EXIT(
      {
        b->Ext(Key::End);
        ArmHostFault(HostOpRead, 3, ErrReadFault);  // the image, the first page, then End's page
        RunListing(ListingKind::Basic);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(ErrReadFault), "");
  // The directory is shared with the child, so the parent can see whether the child's exit erased
  // the file.
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(ListingViewTest, F1ShowsTheListingsHelp) {
  StartSession(AddProgram(NumberedProgram(3)));
  // The first Esc closes the help, the second the listing.
  b->Ext(Key::F1).Char(27).Char(27);
  RunListing(ListingKind::Extended);
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_TRUE(EverOnScreen("Extended BASIC listing"));
  EXPECT_EQ(ScreenText(Last(), 1, 2, 80), NumberedRow(1)) << "the page is back after the help";
}

// ---- ZXWord text ----

class TextViewTest : public ListingViewTest {
 protected:
  // The length field has 16 bits, so the text must stay below 65536 bytes. An empty text gives a
  // file of length 0 with 0 sectors.
  void StartText(const std::string& text) {
    const Bytes data(text.begin(), text.end());
    StartSession(AddFile({"doc", 'W', 0, static_cast<uint16_t>(data.size()),
                          static_cast<uint8_t>((data.size() + 255) / 256)},
                         data));
  }
};

// The ending follows the last line too, so n lines give n endings.
std::string ListingViewLines(int n, const std::string& end) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + end;
  return s;
}

TEST_F(TextViewTest, TheFirstPageWithTitleAndKeyLines) {
  StartText("first\r\nsecond\tx\rthird\n" + std::string("\x01\x7f", 2) + "\r\n");
  b->Char(27);
  EXPECT_EQ(ZxWordView(), ViewEnd);
  const ConsoleState& f = b->frames.front();
  EXPECT_EQ(ScreenText(f, 2, 1, 44), "ZXWord text  \xB3  TRD:test.trd   \xB3  FILE:\"doc\"");
  EXPECT_EQ(ScreenText(f, 2, 25, 66),
            "Use keys:  \x18  \x19  \x1B  \x1A  PgUp  PgDn  Home  End  \xB3  Press Esc to exit");
  EXPECT_EQ(ScreenText(f, 68, 25, 13), std::string(13, ' '));
  EXPECT_EQ(ScreenText(f, 1, 2, 80), Pad("first"));
  // The TAB moves on to the next multiple of eight columns: after the six letters of "second", x
  // stands in column 9.
  EXPECT_EQ(ScreenText(f, 1, 3, 80), Pad("second  x"));
  // Only CR, with or without LF, ends a line. A lone LF stays in the text as a character, like the
  // other control codes, so this row holds 5 + 1 + 2 = 8 of them.
  EXPECT_EQ(ScreenText(f, 1, 4, 80), Pad(std::string("third\n\x01\x7f", 8)));
  EXPECT_EQ(ScreenText(f, 1, 5, 80), std::string(80, ' '));
  EXPECT_EQ(ScreenColour(f, 3, 2), 0x1B);
}

TEST_F(TextViewTest, TrianglesMarkTextBeyondEitherEdge) {
  StartText(std::string(80, 'a') + "\r" + std::string(79, 'b') + "\rc\r");
  b->Ext(Key::Right).Char(27);
  ZxWordView();
  const ConsoleState& first = b->frames.front();
  EXPECT_EQ(ScreenText(first, 1, 2, 80), std::string(79, 'a') + "\x10");
  EXPECT_EQ(ScreenColour(first, 80, 2), 0x1E);
  // Text has columns 1 to 79 and column 80 is kept for the mark, so 79 letters just fit while 80
  // bring up the triangle.
  EXPECT_EQ(ScreenText(first, 1, 3, 80), std::string(79, 'b') + " ");
  EXPECT_EQ(ScreenColour(first, 80, 3), 0x1B);
  // Shifted by one: ◄ at column 1 of every line that still reaches it.
  const ConsoleState& shifted = Last();
  // Shifted by one, letters 2 to 80 fall on columns 1 to 79. The left triangle covers the first of
  // them, leaving 78, and nothing lies beyond the right edge any more.
  EXPECT_EQ(ScreenText(shifted, 1, 2, 80), "\x11" + std::string(78, 'a') + " ");
  EXPECT_EQ(ScreenColour(shifted, 1, 2), 0x1E);
  EXPECT_EQ(ScreenText(shifted, 1, 3, 80), "\x11" + std::string(77, 'b') + "  ");
  EXPECT_EQ(ScreenText(shifted, 1, 4, 80), std::string(80, ' ')) << "a line shorter than the shift";
  EXPECT_EQ(ScreenColour(shifted, 1, 4), 0x1B);
}

TEST_F(TextViewTest, CrLfAndBareCrTextsShowTheSameScreens) {
  std::vector<std::vector<std::string>> shown;
  for (const std::string& end : {std::string("\r\n"), std::string("\r")}) {
    // The fixture is set up again by hand and the image emptied, so the second text starts from
    // the same state as the first and is not added behind it.
    SetUp();
    image = ImageBuilder{};
    StartText(ListingViewLines(60, end));
    b->Ext(Key::End).Ext(Key::PgUp).Ext(Key::Up).Ext(Key::PgDn).Ext(Key::Home).Char(27);
    ZxWordView();
    ASSERT_TRUE(b->ScriptDone());
    std::vector<std::string> tops;
    for (const ConsoleState& f : b->frames) tops.push_back(ScreenText(f, 1, 2, 80) + ScreenText(f, 1, 24, 80));
    shown.push_back(tops);
  }
  // The opening screen plus one for each of the five movement keys; Esc draws none.
  ASSERT_EQ(shown[0].size(), 6u);
  EXPECT_EQ(shown[0], shown[1]);
  // With 60 lines the last top is 60 - 23 + 1 = 38; PgUp then goes back 23 to 15, and Up to 14.
  EXPECT_EQ(shown[0][1], Pad("line 38") + Pad("line 60")) << "End shows the last 23 lines";
  EXPECT_EQ(shown[0][2], Pad("line 15") + Pad("line 37"));
  EXPECT_EQ(shown[0][3], Pad("line 14") + Pad("line 36"));
}

TEST_F(TextViewTest, ShortTextsAndEmptyFilesDoNotScroll) {
  // One text that fills the page exactly and one without a single line.
  for (const std::string& text : {ListingViewLines(23, "\r"), std::string()}) {
    SetUp();
    image = ImageBuilder{};
    StartText(text);
    b->Ext(Key::Down).Ext(Key::PgDn).Ext(Key::End).Char(27);
    ZxWordView();
    ASSERT_TRUE(b->ScriptDone());
    EXPECT_EQ(b->frames.size(), 1u);
    EXPECT_EQ(ScreenText(Last(), 1, 2, 80), Pad(text.empty() ? "" : "line 1"));
  }
}

TEST_F(TextViewTest, CtrlArrowsShiftBy64AndHomeGoesBack) {
  std::string line;
  for (int i = 0; i < 200; ++i) line += static_cast<char>('0' + i % 10);
  StartText(line + "\r");
  b->Ext(Key::CtrlRight).Ext(Key::CtrlRight).Ext(Key::CtrlLeft).Ext(Key::Home).Char(27);
  ZxWordView();
  ASSERT_TRUE(b->ScriptDone());
  ASSERT_EQ(b->frames.size(), 5u);
  // At a shift of 64, column 1 holds the left triangle in place of character 64, so the comparison
  // starts at column 2 with character 65. The second shift makes that 129.
  EXPECT_EQ(ScreenText(b->frames[1], 2, 2, 5), line.substr(65, 5));
  EXPECT_EQ(ScreenText(b->frames[2], 2, 2, 5), line.substr(129, 5));
  EXPECT_EQ(ScreenText(b->frames[3], 2, 2, 5), line.substr(65, 5));
  // With the shift back at 0 there is no triangle, so column 1 can be compared too.
  EXPECT_EQ(ScreenText(b->frames[4], 1, 2, 5), line.substr(0, 5));
}

}  // namespace

namespace {

TEST_F(TextViewTest, AnImageThatCannotBeReadIsReportedAndTheViewEnds) {
  StartText("some text\r");
  struct Case {
    unsigned kinds;
    int error;
    const char* message;
  } cases[] = {
      {HostOpOpen, ErrFileNotFound, "Can't open the file"},
      {HostOpRead, ErrReadFault, "Wrong format of the TRD file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    b = &StartHeadless();
    b->Char(13);
    {
      // This view makes no work file, so the image is already the first open, where the BASIC
      // listing has it as the second.
      ScopedHostFault fault(c.kinds, 1, c.error);
      EXPECT_EQ(ZxWordView(), ViewEnd);
      EXPECT_TRUE(HostFaultFired());
    }
    ASSERT_TRUE(b->ScriptDone());
    EXPECT_TRUE(EverOnScreen(c.message));
    // The message alone is not enough: the title must not appear in any frame, so a page drawn
    // before the error would fail here.
    for (const ConsoleState& f : b->frames) EXPECT_NE(ScreenText(f, 2, 1, 11), "ZXWord text") << "no page drawn";
  }
}

}  // namespace

namespace {

TEST_F(TextViewTest, F1ShowsTheTextViewsHelp) {
  StartText("abc\r");
  // One Esc for the help and one for the view, as in the listing; ScriptDone confirms that both
  // were taken.
  b->Ext(Key::F1).Char(27).Char(27);
  ZxWordView();
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_TRUE(EverOnScreen("a TAB goes to the next column"));
  EXPECT_EQ(ScreenText(Last(), 1, 2, 80), Pad("abc")) << "the page is back after the help";
}

}  // namespace

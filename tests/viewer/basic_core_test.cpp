/*
 * Checks how stored Spectrum BASIC is located, read and turned into 80-character listing records.
 * The lister tests pass byte arrays from the fixture straight to the lister, some through a helper
 * that exposes reads beyond the given bytes. The reader tests take the longer way: an image is
 * built, saved, opened, its catalogue read and one entry handed to the reader, whose result, bytes
 * and stop flag come back together. The other tests need no file: they check line number text,
 * keywords, the choice of byte range, the system variables and the movement of the top record.
 */
#include "viewer/basic_core.h"

#include <gtest/gtest.h>

#include "viewer/basic_fixture.h"

using namespace basic;

namespace {

// The stop rule is on by default, so a line number such as 16384 ends the listing unless a test
// passes false.
BasicListing List(const Bytes& program, bool stopAtVariables = true) {
  BasicListing listing;
  ListBasicProgram(program, stopAtVariables, listing);
  return listing;
}

// The index must not exceed the record count, because substr throws beyond the end of the string;
// an index equal to the count gives an empty string. The tests therefore assert RecordCount()
// first.
std::string BasicCoreRecord(const BasicListing& listing, uint32_t index) {
  return listing.records.substr(index * ListingRecordSize, ListingRecordSize);
}

// The program followed by bytes that would change the listing if the
// lister read past the end of what it was given: two different tails must
// give the same listing.
BasicListing ListWithGuard(const Bytes& program, bool stopAtVariables = true) {
  BasicListing listings[2];
  // The lister shows both values as they are, so a tail byte taken for text would put a different
  // character in each listing.
  const uint8_t tails[2] = {'Z', 0x90};
  for (int k = 0; k < 2; ++k) {
    Bytes buffer = program;
    buffer.insert(buffer.end(), 300, tails[k]);
    // The span ends at program.size() although 300 more bytes follow in the buffer. It has to be
    // made after the insert, which may move the storage.
    ListBasicProgram(std::span<const uint8_t>(buffer.data(), program.size()), stopAtVariables, listings[k]);
  }
  // This check does not end the test, so the caller still gets a listing to compare with its own
  // expectation.
  EXPECT_EQ(listings[0].records, listings[1].records) << "read past the given bytes";
  return listings[0];
}

}  // namespace

// The first column is '0' + number / 1000, which runs on past '9' from 10000: 12345 gives '0' + 12
// = '<' and then 345, 65535 gives '0' + 65 = 'q' and then 535. Smaller numbers are filled with
// spaces on the left.
TEST(LineNumberText, FourColumnsThenACharacterForTheThousands) {
  struct Case {
    unsigned number;
    const char* text;
  } cases[] = {
      {0, "   0"},     {10, "  10"},    {9999, "9999"},  {10000, ":000"},
      {12345, "<345"}, {16384, "@384"}, {65535, "q535"},
  };
  for (const Case& c : cases) EXPECT_EQ(LineNumberText(c.number), c.text) << c.number;
}

TEST(TokenTable, SpellsTheSpectrumKeywords) {
  // Codes 165 to 255 make 91 words, with COPY last at index 90. A table of another size ends the
  // test here, before the loop indexes it.
  ASSERT_EQ(TokenTable.size(), 91u);
  struct Case {
    uint8_t code;
    const char* word;
  } cases[] = {
      {165, "RND"},     {166, "INKEY$"},   {170, "SCREEN$"}, {174, "VAL$"},      {193, "STR$"},
      {194, "CHR$"},    {199, "<="},       {200, ">="},      {201, "<>"},        {206, "DEF FN"},
      {211, "OPEN #"},  {212, "CLOSE #"},  {232, "CONTINUE"}, {236, "GO TO"},    {237, "GO SUB"},
      {249, "RANDOMIZE"}, {255, "COPY"},
  };
  for (const Case& c : cases) EXPECT_EQ(TokenTable[c.code - FirstKeywordCode], c.word) << int(c.code);
}

// The listed text of one-line programs, padded to whole records.
TEST(BasicLister, ListsLinesAsTheSpectrumSpacesThem) {
  // The texts are written without padding and filled up by Padded, so a space at the end, like the
  // one after CLS, cannot be told from the padding here.
  struct Case {
    const char* what;
    Bytes program;
    std::string text;
  } cases[] = {
      {"print a string", Line(10, Text({PRINT, "\"HI\""})), "  10 PRINT \"HI\""},
      {"spaces around IF THEN GO TO, none around <=",
       Line(10, Text({IF, "A", LE, "B", THEN, GOTO, Number(10)})), "  10 IF A<=B THEN GO TO 10"},
      {"a number shows as its digits only", Line(20, Text({LET, "a=", Number(10)})), "  20 LET a=10"},
      {"colour controls in a string are left out, INK is a word",
       Line(30, Text({PRINT, "\"A", Bytes{16, 2}, "B", Bytes{22, 1, 2}, "C", Bytes{17, 7}, "\";", INK,
                      Number(2)})),
       "  30 PRINT \"ABC\"; INK 2"},
      {"keywords below FN take no spaces, from OR on a space when text precedes",
       Line(40, Text({LET, "x=", RND, "+", PI, "+", FN, "f()", OR, "1"})), "  40 LET x=RND+PI+FN f() OR 1"},
      {"a keyword after a space takes no second space", Line(50, Text({PRINT, "a ", AND, "b"})),
       "  50 PRINT a AND b"},
      {"signs and # end without a space", Line(60, Text({OPEN, "4,", "\"k\"", ":", CLOSE, "4"})),
       "  60 OPEN #4,\"k\": CLOSE #4"},
      {"string functions take a space after $", Line(70, Text({PRINT, CHRS, "65", STRS, "1"})),
       "  70 PRINT CHR$ 65STR$ 1"},
      {"REM keeps its text", Line(80, Text({REM, " any  text"})), "  80 REM  any  text"},
      {"other control codes show nothing", Line(90, Text({PRINT, Bytes{1, 6, 8, 31}, "1"})), "  90 PRINT 1"},
      {"block graphics all show as the shade", Line(100, Text({PRINT, Bytes{128, 143, 135}})),
       " 100 PRINT \xB0\xB0\xB0"},
      {"user-defined graphics keep their codes", Line(110, Text({PRINT, Bytes{144, 164}})),
       " 110 PRINT \x90\xA4"},
      {"line numbers from 10000 on", Line(12345, Text({CLS})), "<345 CLS "},
  };
  for (const Case& c : cases) {
    BasicListing listing = List(c.program);
    EXPECT_EQ(listing.records, Padded(c.text)) << c.what;
    // lineStarts holds record indexes, not character offsets; a program of one line has the single
    // start 0.
    EXPECT_EQ(listing.lineStarts, std::vector<uint32_t>{0}) << c.what;
  }
}

TEST(BasicLister, ALongLineTakesSeveralRecordsAndOnlyTheLastIsPadded) {
  // "  10 REM " and 150 letters: 159 characters, two records.
  std::string letters;
  for (int i = 0; i < 150; ++i) letters += static_cast<char>('a' + i % 26);
  // Piece has no constructor from std::string, hence c_str(); Text copies the bytes, so nothing
  // points into the string afterwards.
  BasicListing listing = List(Join({Line(10, Text({REM, letters.c_str()})), Line(20, Text({CLS}))}));
  ASSERT_EQ(listing.RecordCount(), 3u);
  EXPECT_EQ(BasicCoreRecord(listing, 0), ("  10 REM " + letters).substr(0, 80));
  EXPECT_EQ(BasicCoreRecord(listing, 1), Padded(("  10 REM " + letters).substr(80)));
  EXPECT_EQ(BasicCoreRecord(listing, 2), Padded("  20 CLS "));
  EXPECT_EQ(listing.lineStarts, (std::vector<uint32_t>{0, 2}));
}

TEST(BasicLister, ALineOfExactlyOneRecordLeavesNoEmptyRecord) {
  // "  10 REM " is 9 characters; 71 more fill the record exactly.
  BasicListing listing = List(Join({Line(10, Text({REM, std::string(71, 'x').c_str()})), Line(20, Text({CLS}))}));
  // A count of 3 would mean that a blank record was written after the full one.
  ASSERT_EQ(listing.RecordCount(), 2u);
  EXPECT_EQ(BasicCoreRecord(listing, 0), "  10 REM " + std::string(71, 'x'));
  EXPECT_EQ(BasicCoreRecord(listing, 1), Padded("  20 CLS "));
}

TEST(BasicLister, LineNumber16384EndsTheListingOnlyWithTheStopRule) {
  const Bytes program = Join({Line(10, Text({CLS})), Line(16384, Text({PRINT, "1"})), Line(20, Text({CLS}))});
  EXPECT_EQ(List(program, true).records, Padded("  10 CLS "));
  EXPECT_EQ(List(program, false).records, Padded("  10 CLS ") + Padded("@384 PRINT 1") + Padded("  20 CLS "));
}

TEST(BasicLister, TheVariablesAreaIsNotListed) {
  // The variable starts with 0x60 | 1 = 0x61. Read as the high byte of a line number, with the 0
  // after it, that is 0x6100 = 24832, and the stop rule ends the listing there.
  const Bytes program = Join({Line(10, Text({CLS})), NumericVariable('a', 5)});
  EXPECT_EQ(List(program).records, Padded("  10 CLS "));
}

TEST(BasicLister, TheLastByteEndsTheListingUnprocessed) {
  // The program stops after "12" without its 13: the "2" is the last byte.
  Bytes program = Line(10, Text({PRINT, "12"}));
  program.pop_back();
  // In a complete program the last byte is the closing 13, so leaving it out loses no text; here
  // it costs the "2".
  EXPECT_EQ(ListWithGuard(program).records, Padded("  10 PRINT 1"));
}

TEST(BasicLister, CutProgramsAreListedWithoutReadingPastTheirBytes) {
  const Bytes whole = Join({Line(10, Text({PRINT, Number(300)})), Line(20, Text({CLS}))});
  // Every cut of the program lists what it holds and nothing beyond; the
  // cut inside a number's hidden form must end too (not read zeros for ever).
  for (size_t size = 0; size <= whole.size(); ++size) {
    Bytes cut(whole.begin(), whole.begin() + size);
    for (bool stop : {true, false}) {
      BasicListing listing = ListWithGuard(cut, stop);
      // A line cut off in the middle must still be padded to a whole record.
      EXPECT_EQ(listing.records.size() % 80, 0u) << size;
      EXPECT_LE(listing.RecordCount(), 2u) << size;
    }
  }
  // A number marker as the very last bytes, cut inside its five bytes.
  Bytes marker = {0, 10, 20, 0, PRINT, '7', 14, 0, 0};
  // The 7 is shown because it is not the last byte; the 14 and the bytes after it show nothing.
  EXPECT_EQ(ListWithGuard(marker).records, Padded("  10 PRINT 7"));
}

TEST(BasicLister, ALineLengthThatLiesIsNotFollowed) {
  // The first line says it is 5000 bytes long; its 13 ends it all the same.
  Bytes program = Join({Line(10, Text({CLS})), Line(20, Text({PRINT, "2"}))});
  // Bytes 2 and 3 hold the first line's length, low byte first: 0x1388 = 5000.
  program[2] = 0x88;
  program[3] = 0x13;
  EXPECT_EQ(ListWithGuard(program).records, Padded("  10 CLS ") + Padded("  20 PRINT 2"));
}

TEST(BasicLister, HeadersWithoutTextWriteNothing) {
  // The inputs go from no bytes at all to a complete four-byte header; a line number with no text
  // after it must not produce a record.
  for (const Bytes& program : {Bytes{}, Bytes{0}, Bytes{0, 10}, Bytes{0, 10, 2, 0}}) {
    for (bool stop : {true, false}) EXPECT_EQ(ListWithGuard(program, stop).RecordCount(), 0u);
  }
}

TEST(BasicLister, AnyBytesAreListedWithinTheirCount) {
  // Bytes that are not BASIC: a pattern of every value.
  Bytes noise(4096);
  // 37 is odd, so its multiples run through all 256 byte values; i >> 7 adds one more every 128
  // bytes, so the runs are not copies of each other.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
  for (bool stop : {true, false}) {
    BasicListing listing = ListWithGuard(noise, stop);
    for (char c : listing.records) {
      const uint8_t b = static_cast<uint8_t>(c);
      // Allowed are the characters 32 to 127, the user-defined graphics 144 to 164, and 176, the
      // shade that replaces block graphics. Control codes must have vanished and codes from 165 up
      // must have become words.
      EXPECT_TRUE((b >= 32 && b <= 127) || (b >= 144 && b <= 164) || b == 176) << int(b);
    }
  }
}

TEST(BasicSource, TheExtendedListingOfABasicFileWithoutVariablesDropsTheStopRule) {
  // In a type 'B' entry start counts program plus variables and length the program alone, so equal
  // values mean no variables. When start is the smaller, as in 90 against 100, only 90 bytes are
  // taken. Other types use length whatever start is, as the 'W' case with start 0 shows.
  struct Case {
    char type;
    uint16_t start, length;
    ListingKind kind;
    uint32_t count;
    bool stop;
  } cases[] = {
      {'B', 120, 100, ListingKind::Basic, 100, true},
      {'B', 120, 100, ListingKind::Extended, 100, true},   // variables follow
      {'B', 100, 100, ListingKind::Extended, 100, false},  // no variables
      {'B', 90, 100, ListingKind::Extended, 90, false},
      {'B', 100, 100, ListingKind::Basic, 100, true},
      {'C', 32768, 100, ListingKind::Extended, 100, true},  // other types keep the stop rule
      {'W', 0, 300, ListingKind::Basic, 300, true},
  };
  for (const Case& c : cases) {
    CatalogueEntry e;
    e.type = static_cast<uint8_t>(c.type);
    e.start = c.start;
    e.length = c.length;
    BasicSource s = ChooseBasicSource(e, c.kind);
    EXPECT_EQ(s.offset, 0u);
    EXPECT_EQ(s.count, c.count) << c.type << c.start;
    EXPECT_EQ(s.stopAtVariables, c.stop) << c.type << c.start;
  }
}

TEST(SystemVariableCheck, EachOrderRuleRefusesOnItsOwn) {
  // The values stand in the order of the variables' addresses: VARS, CHANS, PROG, E_LINE, WORKSP,
  // STKBOT, STKEND, RAMTOP. The assert makes sure that a refusal below comes from the change and
  // not from this base.
  const SystemVariables sound{24000, 23734, 23755, 24001, 24005, 24005, 24005, 65367};
  ASSERT_TRUE(SystemVariablesInOrder(sound));
  // A change should break one rule and keep its neighbours whole. When WORKSP drops below VARS,
  // STKBOT and STKEND drop with it, so the order among those three still holds; CHANS 100 with
  // PROG 200 keeps PROG above CHANS, so that pair is not what refuses.
  struct Case {
    const char* what;
    void (*change)(SystemVariables&);
    bool passes;
  } cases[] = {
      {"PROG equal to CHANS", [](SystemVariables& v) { v.prog = v.chans; }, false},
      {"VARS below PROG", [](SystemVariables& v) { v.vars = v.prog - 1; }, false},
      {"VARS equal to PROG (no program)", [](SystemVariables& v) { v.vars = v.prog; }, true},
      {"E_LINE below VARS", [](SystemVariables& v) { v.eLine = v.vars - 1; }, false},
      {"WORKSP below VARS", [](SystemVariables& v) { v.worksp = v.vars - 1; v.stkBot = v.stkEnd = v.vars - 1; }, false},
      {"STKBOT below WORKSP", [](SystemVariables& v) { v.stkBot = v.worksp - 1; }, false},
      {"STKEND below STKBOT", [](SystemVariables& v) { v.stkEnd = v.stkBot - 1; }, false},
      {"RAMTOP equal to STKEND", [](SystemVariables& v) { v.ramTop = v.stkEnd; }, false},
      {"PROG below the memory image", [](SystemVariables& v) { v.chans = 100; v.prog = 200; }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one change from carrying over into the next.
    SystemVariables v = sound;
    c.change(v);
    EXPECT_EQ(SystemVariablesInOrder(v), c.passes) << c.what;
  }
}

TEST(SystemVariableCheck, ReadsTheVariablesAtTheirAddresses) {
  MemoryImage m;
  m.Place(Line(10, Text({CLS})), NumericVariable('a', 1));
  // The offset counts from the start of the image, which is address 16384.
  std::span<const uint8_t, SystemVariablesSize> at(m.memory.data() + SystemVariablesOffset, SystemVariablesSize);
  const SystemVariables v = DecodeSystemVariables(at);
  EXPECT_EQ(v.chans, 23734);
  EXPECT_EQ(v.prog, 23755);
  EXPECT_EQ(v.vars, 23755 + 6);
  // Six bytes of program, six of variable and the end marker put E_LINE at 23768.
  EXPECT_EQ(v.eLine, 23755 + 6 + 6 + 1);
  EXPECT_EQ(v.ramTop, 65367);
  EXPECT_TRUE(SystemVariablesInOrder(v));
}

namespace {

struct ReadOutcome {
  BasicReadResult result;
  Bytes bytes;
  bool stop;
};

// Takes an image through a real file, in a scratch directory of its own, up to the reader. The
// setup steps use EXPECT because ASSERT returns without a value and does not compile in a function
// that returns one; a failed step is reported, but the read is still tried.
ReadOutcome ReadFromImage(const ImageBuilder& builder, ListingKind kind, int index = 0) {
  ScratchDir dir;
  builder.Save(dir.File("a.trd"));
  // Declared after dir, so it is destroyed before the directory object.
  HostFile image;
  EXPECT_TRUE(image.Open(dir.File("a.trd"), HostFile::Mode::ReadOnly));
  Catalogue catalogue;
  EXPECT_TRUE(ReadCatalogue(image, catalogue));
  ReadOutcome out{BasicReadResult::ReadFailed, {}, false};
  int error = 0;
  std::vector<uint8_t> bytes;
  out.result = ReadBasicProgram(image, EntryAt(catalogue, index), kind, bytes, out.stop, &error);
  out.bytes.assign(bytes.begin(), bytes.end());
  return out;
}

}  // namespace

TEST(ReadBasicProgram, AMemoryImageListsFromProgToVars) {
  const Bytes program = Join({Line(10, Text({CLS})), Line(20, Text({PRINT, "1"}))});
  MemoryImage m;
  m.Place(program, NumericVariable('a', 1));
  for (ListingKind kind : {ListingKind::Basic, ListingKind::Extended}) {
    ReadOutcome r = ReadFromImage(ImageWithMemory(m), kind);
    ASSERT_EQ(r.result, BasicReadResult::Ok);
    // For both kinds the bytes end at VARS, 13 bytes after PROG, so the variable is left out; only
    // the stop flag differs.
    EXPECT_EQ(r.bytes, program);
    EXPECT_EQ(r.stop, kind == ListingKind::Basic);
  }
}

TEST(ReadBasicProgram, AMemoryImageWithProgNotAboveChansIsDestroyed) {
  MemoryImage m;
  m.Place(Line(10, Text({CLS})));
  m.Set(23631, 23755);  // CHANS = PROG
  EXPECT_EQ(ReadFromImage(ImageWithMemory(m), ListingKind::Basic).result, BasicReadResult::SystemDestroyed);
  m.Set(23631, 100);  // PROG before the image: would read another file's bytes
  // PROG moves together with CHANS and stays above it, so this refusal does not come from the rule
  // tested just before.
  m.Set(23635, 200);
  EXPECT_EQ(ReadFromImage(ImageWithMemory(m), ListingKind::Extended).result, BasicReadResult::SystemDestroyed);
}

TEST(ReadBasicProgram, ALengthPastTheFilesSectorsIsCutToThem) {
  // A one-sector BASIC file that claims 1000 bytes; the next file's bytes
  // are never listed as its own.
  ImageBuilder image;
  image.AddFile(FileSpec{"liar", 'B', 1000, 1000, 1}, 1);
  image.AddFile(FileSpec{"next", 'C', 0, 512, 2}, 2);
  ReadOutcome r = ReadFromImage(image, ListingKind::Basic);
  ASSERT_EQ(r.result, BasicReadResult::Ok);
  EXPECT_EQ(r.bytes.size(), 256u);
  // The first file's data begins at byte 4096, after sixteen sectors of 256 bytes.
  EXPECT_EQ(r.bytes, Bytes(image.bytes.begin() + 4096, image.bytes.begin() + 4096 + 256));
}

TEST(ReadBasicProgram, ATypeBFileListsItsProgramBytes) {
  const Bytes program = Join({Line(10, Text({CLS})), Line(16384, Text({PRINT, "1"}))});
  ReadOutcome basicRun = ReadFromImage(ImageWithProgram(program), ListingKind::Basic);
  ASSERT_EQ(basicRun.result, BasicReadResult::Ok);
  EXPECT_EQ(basicRun.bytes, program);
  EXPECT_TRUE(basicRun.stop);
  ReadOutcome extended = ReadFromImage(ImageWithProgram(program), ListingKind::Extended);
  EXPECT_EQ(extended.bytes, program);
  EXPECT_FALSE(extended.stop);
}

TEST(ListingKeys, FollowTheTopRecordTable) {
  // The window shows 23 records, so the highest top is n - 23, or 0 for a shorter listing: n = 100
  // gives 77. PgUp and PgDn move by 23 within these ends, so 50 goes up to 27 and 23 goes up to 0.
  // With n = 5 the unsigned n - 23 would wrap, so short listings need their own case. The result
  // is true only when the top changed.
  struct Case {
    ListingKey key;
    uint32_t n, top;
    bool moves;
    uint32_t after;
  } cases[] = {
      {ListingKey::Home, 100, 0, false, 0},   {ListingKey::Home, 100, 40, true, 0},
      {ListingKey::Up, 100, 0, false, 0},     {ListingKey::Up, 100, 5, true, 4},
      {ListingKey::PgUp, 100, 0, false, 0},   {ListingKey::PgUp, 100, 23, true, 0},
      {ListingKey::PgUp, 100, 24, true, 1},   {ListingKey::PgUp, 100, 50, true, 27},
      {ListingKey::End, 23, 0, false, 0},     {ListingKey::End, 24, 0, true, 1},
      {ListingKey::End, 100, 77, false, 77},  {ListingKey::End, 100, 10, true, 77},
      {ListingKey::Down, 23, 0, false, 0},    {ListingKey::Down, 100, 76, true, 77},
      {ListingKey::Down, 100, 77, false, 77}, {ListingKey::PgDn, 23, 0, false, 0},
      {ListingKey::PgDn, 5, 0, false, 0},     {ListingKey::PgDn, 100, 0, true, 23},
      {ListingKey::PgDn, 100, 54, true, 77},  {ListingKey::PgDn, 100, 53, true, 76},
      {ListingKey::PgDn, 100, 77, false, 77}, {ListingKey::Home, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    // MoveListingTop changes its argument in place; the copy keeps c.top intact for the messages.
    uint32_t top = c.top;
    EXPECT_EQ(MoveListingTop(c.key, c.n, top), c.moves) << int(c.key) << " n=" << c.n << " top=" << c.top;
    EXPECT_EQ(top, c.after) << int(c.key) << " n=" << c.n << " top=" << c.top;
  }
}

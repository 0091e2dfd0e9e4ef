// The help file reader: finding a section, the checks that make a file
// malformed, and the line items of a section text.
#include "help/helpfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "help/help.h"
#include "help_fixture.h"
#include "platform/keyboard.h"

namespace {

// Tests the help file's reader and writer on small files built in memory, and the line functions
// on bare byte strings. For the reader, TwoSectionFile gives an intact file, a case may change
// some of its bytes, TempHelpFile writes it to disk and LoadHelpSection looks up a topic in it.
// Record gives the place of an index record in the file, so a change can be aimed at one field:
// Record(1) is 16 + 30 = 46, and 26 bytes on is the second section's height. Most tests run a
// table of cases and name the failing row.
constexpr size_t Record(size_t i) { return HelpIndexStart + HelpRecordSize * i; }

// The damage table counts on this layout: MAIN has one header line and two body lines in 14 bytes,
// and COPY has two lines in 11 bytes at the very end, so dropping the file's last byte cuts COPY's
// text.
std::vector<uint8_t> TwoSectionFile() {
  return HelpFileOf({MakeSection("MAIN", 40, 10, 3, {"Title", "one", "two"}, 1, HelpAlignCentre),
                     MakeSection("COPY", 30, 8, 4, {"alpha", "beta"})});
}

// The length comes from size, so a zero byte, which is the literal code, would not end the string.
std::string TextOf(const LoadedHelpSection& s) {
  return std::string(reinterpret_cast<const char*>(s.text.get()), s.size);
}

TEST(HelpFileReader, LoadsTheSectionOfAnyCaseOfItsTopic) {
  TempHelpFile file(TwoSectionFile());
  for (const char* topic : {"MAIN", "main", "Main"}) {
    LoadedHelpSection s;
    ASSERT_EQ(LoadHelpSection(file.Path(), topic, s), HelpLoadResult::Loaded) << topic;
    EXPECT_EQ(TextOf(s), "Title\rone\rtwo\r");
    EXPECT_EQ(s.record.width, 40);
    EXPECT_EQ(s.record.headerLines, 1);
    // The record counts body lines alone: the text has three lines, and the header is one of them.
    EXPECT_EQ(s.record.lines, 2);
  }
  LoadedHelpSection copy;
  ASSERT_EQ(LoadHelpSection(file.Path(), "Copy", copy), HelpLoadResult::Loaded);
  EXPECT_EQ(TextOf(copy), "alpha\rbeta\r");
}

// The program's own writer (used by the help compiler) gives a file byte
// for byte as the file's description lays it out, texts scrambled with the
// keys A7 and 5C hex, alternating from each section's first byte.
TEST(HelpFileWriter, LaysOutTheFileAsDescribed) {
  const std::vector<HelpSectionText> sections = {MakeSection("AB", 20, 6, 1, {"xyz"}),
                                                 MakeSection("C", 30, 7, 4, {"T", "k"}, 1, HelpAlignRight)};
  // Written out by hand and compared with both builders. This also vouches for HelpFileOf, on
  // which the reader tests rest.
  const std::vector<uint8_t> expected = {
      'P', 'e', 'l', 'm', 'o', 'r', 'i', 'u', 'm', 'H', 'e', 'l', 'p', 1, 0,  // header
      2,                                                                     // sections
      2, 'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // name
      0, 0, 0, 0, 4, 0, 1, 0, 20, 6, 1, 0, 0,                  // offset 0, size 4, 1 line, 20 x 6
      1, 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      4, 0, 0, 0, 4, 0, 1, 0, 30, 7, 4, 1, 1,                  // offset 4, one header line, right
      'x' ^ 0xA7, 'y' ^ 0x5C, 'z' ^ 0xA7, 13 ^ 0x5C,           // "xyz" CR
      'T' ^ 0xA7, 13 ^ 0x5C, 'k' ^ 0xA7, 13 ^ 0x5C,            // "T" CR "k" CR, keys from the start again
  };
  EXPECT_EQ(BuildHelpFile(sections), expected);
  EXPECT_EQ(HelpFileOf(sections), expected);
}

TEST(HelpFileReader, NamesUpToSixteenCharactersAndTheFirstOfTwoEqualOnes) {
  TempHelpFile file(HelpFileOf({MakeSection("ABCDEFGHIJKLMNOP", 20, 6, 1, {"long"}),
                                MakeSection("TWICE", 20, 6, 1, {"first"}),
                                MakeSection("TWICE", 30, 6, 1, {"second"})}));
  LoadedHelpSection s;
  EXPECT_EQ(LoadHelpSection(file.Path(), "abcdefghijklmnop", s), HelpLoadResult::Loaded);
  // Seventeen characters whose first sixteen equal a stored name: the topic must not be shortened
  // to fit the field and then match.
  EXPECT_EQ(LoadHelpSection(file.Path(), "ABCDEFGHIJKLMNOPQ", s), HelpLoadResult::SectionMissing);
  ASSERT_EQ(LoadHelpSection(file.Path(), "Twice", s), HelpLoadResult::Loaded);
  // "first" starts at offset 5, after "long" and its CR. At an odd offset it reads back right just
  // when the keys restart with the section.
  EXPECT_EQ(TextOf(s), "first\r");
}

// One row of the damage table. The topic matters as much as the damage: it picks the record whose
// fields the reader is to check.
struct ReaderCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* topic;
  HelpLoadResult expected;
};

TEST(HelpFileReader, ReportsEachKindOfDamage) {
  // The inner lambdas copy their arguments, because they are called after put and cut have
  // returned. put needs a place inside the file, as it does not make it longer.
  auto put = [](size_t at, uint8_t v) { return [=](std::vector<uint8_t>& f) { f[at] = v; }; };
  auto cut = [](size_t n) { return [=](std::vector<uint8_t>& f) { f.resize(n); }; };
  // Damage to the header, index or limits is Malformed, while line counts that the text does not
  // bear out are Corrupted: MAIN with 2 header and 2 body lines claims 4 where the text has 3. A
  // name length of 200 merely keeps that record from matching, so the topic is missing. Cutting at
  // Record(1) + 20 = 66 leaves the first record whole and 20 of the second's 30 bytes.
  const std::vector<ReaderCase> cases = {
      {"an intact file", [](std::vector<uint8_t>&) {}, "MAIN", HelpLoadResult::Loaded},
      {"a wrong letter in the magic", put(3, 'M'), "MAIN", HelpLoadResult::Malformed},
      {"a wrong version byte", put(13, 2), "MAIN", HelpLoadResult::Malformed},
      {"a file shorter than the magic", cut(10), "MAIN", HelpLoadResult::Malformed},
      {"no section count", cut(15), "MAIN", HelpLoadResult::Malformed},
      {"a count of 129", put(15, 129), "MAIN", HelpLoadResult::Malformed},
      {"a short index record", cut(Record(1) + 20), "COPY", HelpLoadResult::Malformed},
      {"width 9", put(Record(0) + 25, 9), "MAIN", HelpLoadResult::Malformed},
      {"width 75", put(Record(0) + 25, 75), "MAIN", HelpLoadResult::Malformed},
      {"height 4", put(Record(1) + 26, 4), "COPY", HelpLoadResult::Malformed},
      {"height 23", put(Record(1) + 26, 23), "COPY", HelpLoadResult::Malformed},
      {"header lines in a window 6 high", put(Record(0) + 26, 6), "MAIN", HelpLoadResult::Malformed},
      {"header lines over the frame", put(Record(0) + 28, 8), "MAIN", HelpLoadResult::Malformed},
      {"a text cut short", [](std::vector<uint8_t>& f) { f.pop_back(); }, "COPY", HelpLoadResult::Malformed},
      {"an offset that wraps round",
       [](std::vector<uint8_t>& f) {
         // In 32 bits FFFFFFFF hex plus the text's 11 bytes comes to 10, which would look like an
         // end inside the data area.
         for (size_t i = 0; i < 4; ++i) f[Record(1) + 17 + i] = 0xFF;
       },
       "COPY", HelpLoadResult::Malformed},
      {"a topic no record has", [](std::vector<uint8_t>&) {}, "DELETE", HelpLoadResult::SectionMissing},
      {"a count of 0", put(15, 0), "MAIN", HelpLoadResult::SectionMissing},
      {"a name length above 16", put(Record(0), 200), "MAIN", HelpLoadResult::SectionMissing},
      {"one body line more than the text", put(Record(1) + 23, 3), "COPY", HelpLoadResult::Corrupted},
      {"one header line more than the text", put(Record(0) + 28, 2), "MAIN", HelpLoadResult::Corrupted},
  };
  for (const ReaderCase& c : cases) {
    // Each row damages a fresh copy, before the file is written, so no damage carries over to the
    // next.
    std::vector<uint8_t> bytes = TwoSectionFile();
    c.damage(bytes);
    TempHelpFile file(bytes);
    LoadedHelpSection s;
    EXPECT_EQ(LoadHelpSection(file.Path(), c.topic, s), c.expected) << c.what;
  }
}

TEST(HelpFileReader, AMissingFileIsReportedAsMissing) {
  // The directory and another file in it do exist, so the result can come from the missing name
  // alone.
  TempHelpFile file(TwoSectionFile());
  LoadedHelpSection s;
  EXPECT_EQ(LoadHelpSection(file.MissingPath(), "MAIN", s), HelpLoadResult::FileMissing);
}

TEST(HelpLines, CountsLinesByWholeItems) {
  struct Case {
    const char* what;
    std::vector<uint8_t> text;
    int lines;
  };
  // A CR ends a line only where an item could begin. In 31, 13, 13, 13 the first three bytes are
  // one repeat item and the last CR ends the line, which gives 1. Whatever follows the last CR
  // counts as a line, even an item that is cut off.
  const std::vector<Case> cases = {
      {"empty", {}, 0},
      {"one line", {'A', 13}, 1},
      {"a last line without CR", {'A', 13, 'B'}, 2},
      {"two empty lines", {13, 13}, 2},
      {"CR as a colour", {16, 13, 'A', 13}, 1},
      {"CR as a literal character", {0, 13, 13}, 1},
      {"CR as repeat count and character", {31, 13, 13, 13}, 1},
      {"a repeat item cut off", {'A', 31, 5}, 1},
      {"a colour item cut off", {16}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CountHelpLines(c.text), c.lines) << c.what;
}

// The iterators do not convert to bytes, so the braces pick the range constructor and not a list
// of two elements.
std::vector<uint8_t> HelpfileBytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(HelpLines, CutsALineAtTheTextWidth) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    std::string markup;
    int visible;
  };
  // Texts with a zero byte need the explicit length, or the string would end there; "\x16" stands
  // apart from "B" because B would be read as one more hex digit. With W 10, "ABC" leaves 7
  // columns, so the repeat count of 50 (32 hex) becomes 7. A colour item takes no column and is
  // kept even when the line is full. A position byte comes back with the literal code 0 before it.
  const std::vector<Case> cases = {
      {"a line that fits", "ABC\r", 10, "ABC", 3},
      {"a line longer than W", "ABCDEFGHIJKLMN\r", 10, "ABCDEFGHIJ", 10},
      {"a repeat that would pass W", std::string("ABC\x1F\x32-\r", 7), 10, std::string("ABC\x1F\x07-", 6), 10},
      {"a repeat that fits", std::string("\x1F\x05=\r", 4), 10, std::string("\x1F\x05=", 3), 5},
      {"a colour item right at the cut is kept", std::string("ABCDEFGHIJ\x10\x0E\r", 13), 10,
       std::string("ABCDEFGHIJ\x10\x0E", 12), 10},
      {"a literal item takes one column", std::string("\x00\x10X\r", 4), 2, std::string("\x00\x10X", 3), 2},
      {"a position byte is written as a character", std::string("A\x16" "B\r", 4), 10,
       std::string("A\x00\x16" "B", 4), 3},
      {"an item cut off by the end of the text", std::string("AB\x1F\x05", 4), 10, "AB", 2},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> text = HelpfileBytes(c.text);
    const bool ended = c.text.back() == '\r';
    // Another line follows, to show that reading stops at the line's own CR. A text without a CR
    // gets none, since there the line must end with the text.
    if (ended) text.insert(text.end(), {'N', 'e', 'x', 't', 13});
    size_t pos = 0;
    // No valid count, so a call that leaves it unset fails the check.
    int visible = -1;
    EXPECT_EQ(HelpLineMarkup(text, pos, c.width, visible), c.markup) << c.what;
    EXPECT_EQ(visible, c.visible) << c.what;
    // The position passes the whole line, including what was cut: 14 letters and a CR at W 10 move
    // it to 15.
    EXPECT_EQ(pos, c.text.size()) << c.what << ": the next line starts after the line";
  }
}

TEST(HelpLines, LeadingSpacesOfHeaderLines) {
  struct Case {
    int alignment, width, visible, spaces;
  };
  // Centred, the free columns are halved and rounded down: (36 - 11) / 2 is 12. Right alignment
  // keeps 4 columns free at the edge, 36 - 10 - 4 = 22, and gives 0 rather than a negative number
  // for a length of 33. An unknown alignment such as 7 is centred.
  const std::vector<Case> cases = {
      {HelpAlignCentre, 36, 10, 13}, {HelpAlignRight, 36, 10, 22}, {HelpAlignLeft, 36, 10, 0},
      {7, 36, 10, 13},               {HelpAlignRight, 36, 33, 0},  {HelpAlignCentre, 35, 35, 0},
      {HelpAlignCentre, 36, 11, 12},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HelpLeadingSpaces(c.alignment, c.width, c.visible), c.spaces)
        << "alignment " << c.alignment << ", W " << c.width << ", length " << c.visible;
}

TEST(HelpScrolling, NewTopForEachKey) {
  // 12 body lines, 5 visible.
  struct Case {
    uint8_t key;
    int top, expected;
  };
  // Tops count from 1, and the last is 12 - 5 + 1 = 8, where the final line is at the bottom. A
  // page is the 5 visible lines: PgDn from 6 would give 11 and stops at 8, PgUp from 4 would give
  // -1 and stops at 1. A key that does not scroll, such as Left, returns the top unchanged.
  const std::vector<Case> cases = {
      {Key::Home, 4, 1}, {Key::Home, 1, 1}, {Key::Up, 4, 3},   {Key::Up, 1, 1},    {Key::PgUp, 7, 2},
      {Key::PgUp, 4, 1}, {Key::PgUp, 1, 1}, {Key::End, 1, 8},  {Key::End, 8, 8},   {Key::Down, 1, 2},
      {Key::Down, 8, 8}, {Key::PgDn, 1, 6}, {Key::PgDn, 6, 8}, {Key::PgDn, 8, 8},  {Key::Left, 4, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HelpScrolledTop(c.key, c.top, 5, 12), c.expected) << "key " << int(c.key) << " from top " << c.top;
}

}  // namespace

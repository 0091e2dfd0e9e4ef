// The help compiler's source reader: what the markup compiles to, the window
// settings, and the faults it reports with file and line.
#include "help/helpsource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help_fixture.h"

namespace {

// Builds the string from a pair of iterators, not from a C string, so zero bytes survive. Compiled
// text does hold them: black is colour 0, and a literal control character is stored behind a zero
// byte.
std::string Text(const HelpSourceSection& s) { return std::string(s.section.text.begin(), s.section.text.end()); }

// Parses source that must have no faults. Each message becomes a failure of its own, so a broken
// parse shows its file and line in the test log. The expectation cannot be an ASSERT, because
// gtest's ASSERT macros only work in functions that return void.
std::vector<HelpSourceSection> ParseOk(const std::string& source) {
  std::vector<HelpSourceSection> sections;
  std::vector<std::string> errors;
  EXPECT_TRUE(ParseHelpSource("t.txt", source, sections, errors));
  for (const std::string& e : errors) ADD_FAILURE() << e;
  return sections;
}

TEST(HelpSource, CompilesASectionWithHeaderColoursAndRepeats) {
  auto sections = ParseOk(
      "# a comment\n"
      "@section Demo size=40x9 colour=red\n"
      "@header right\n"
      "Title\n"
      "@body\n"
      "Hello {yellow}World{/}!   \n"
      "{5*─}\n"
      "\n"
      "\n");
  ASSERT_EQ(sections.size(), 1u);
  const SectionRecord& r = sections[0].section.record;
  // The record's name is upper-cased, while the topic keeps the spelling of the source.
  EXPECT_EQ(r.name, "DEMO");
  EXPECT_EQ(sections[0].topic, "Demo");
  EXPECT_EQ(sections[0].line, 2);
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.height, 9);
  EXPECT_EQ(r.colour, 4);
  EXPECT_EQ(r.headerLines, 1);
  EXPECT_EQ(r.headerAlignment, HelpAlignRight);
  // Header lines are counted apart in headerLines, so only the Hello line and the repeat line make
  // up this 2.
  EXPECT_EQ(r.lines, 2);  // the blank lines at the end are dropped
  // White is the text colour on red; trailing spaces are dropped.
  EXPECT_EQ(Text(sections[0]), std::string("Title\rHello \x10\x0EWorld\x10\x0F!\r\x1F\x05\xC4\r"));
}

// The first line ends in red on cyan, so the compiler adds 10 00 11 07 before its line end to
// return to black on light grey. The second line changes nothing and gets no codes. In the third
// the background is already back at light grey when {/} comes, so only the text colour is
// restored.
TEST(HelpSource, EveryLineEndsInTheWindowColours) {
  auto sections = ParseOk(
      "@section A size=30x8 colour=lightgrey\n"
      "{red}open{on cyan} both\n"
      "plain\n"
      "{white on blue}x{on lightgrey}y{/}\n");
  ASSERT_EQ(sections.size(), 1u);
  // The length is given because the expected bytes contain zeros, at which a plain literal would
  // be cut. The three lines take 18 + 6 + 11 = 35 bytes.
  EXPECT_EQ(Text(sections[0]), std::string("\x10\x04open\x11\x03 both\x10\x00\x11\x07\r"
                                           "plain\r"
                                           "\x10\x0F\x11\x01x\x11\x07y\x10\x00\r",
                                           35));
}

// ▲ is 1E, which is no markup code, so it gets no zero byte in front. {{ stands for one opening
// brace, and a closing brace on its own is plain text.
TEST(HelpSource, CharactersBecomeCodePage437AndMarkupCodesLiterals) {
  auto sections = ParseOk(
      "@section A size=30x6 colour=blue\n"
      "►◄▲▼·░{#196}{{}\n");
  ASSERT_EQ(sections.size(), 1u);
  // ► and ◄ are the colour codes 16 and 17, ▼ the repeat code 31: they are
  // stored as literal characters.
  EXPECT_EQ(Text(sections[0]), std::string("\x00\x10\x00\x11\x1E\x00\x1F\xFA\xB0\xC4{}\r", 13));
}

// The height is the text rows plus two for the frame, and with a header also its lines and one
// separator row. Three lines give 3 + 2 = 5; one header line and four body lines give 2 + 1 + 1 +
// 4 = 8. Short texts are raised to a minimum, 5 without a header and 7 with one, which is why the
// one-line cases do not give 3 and 5.
TEST(HelpSource, AutomaticHeightFollowsTheText) {
  struct Case {
    const char* source;
    int height;
  };
  const std::vector<Case> cases = {
      {"@section A size=20xauto colour=blue\na\nb\nc\n", 5},
      {"@section A size=20xauto colour=blue\na\n", 5},
      {"@section A size=20xauto colour=blue\n@header\nT\n@body\na\n", 7},
      {"@section A size=20xauto colour=blue\n@header\nT\n@body\na\nb\nc\nd\n", 8},
  };
  for (const Case& c : cases) {
    auto sections = ParseOk(c.source);
    ASSERT_EQ(sections.size(), 1u) << c.source;
    EXPECT_EQ(sections[0].section.record.height, c.height) << c.source;
  }
  // Forty lines would need 42 rows, but automatic height stops at 22, the largest the reader
  // accepts: the fault cases below refuse 23.
  std::string longSection = "@section A size=20xauto colour=blue\n";
  for (int i = 0; i < 40; ++i) longSection += "line\n";
  EXPECT_EQ(ParseOk(longSection)[0].section.record.height, 22);
}

// Each source has one fault, and the first message must name the right line. Faults of a section
// as a whole, such as a bad size, a missing @body or no text, are reported at its @section line,
// even when they only show further down.
TEST(HelpSource, ReportsFaultsWithFileAndLine) {
  struct Case {
    const char* what;
    std::string source;
    std::string where;    // "t.txt:N:"
    std::string message;  // part of the message
  };
  const std::string head = "@section A size=14x6 colour=blue\n";
  // In the repeat case, ab and nine dashes make 2 + 9 = 11 columns. In the case without a text
  // row, a height of 7 less two frame rows, four header lines and the separator leaves 0.
  const std::vector<Case> cases = {
      {"a line wider than W", head + "1234567890\n12345678901\n", "t.txt:3:", "11 columns wide"},
      {"a repeat that makes a line too wide", head + "ab{9*-}\n", "t.txt:2:", "11 columns wide"},
      {"width 9", "@section A size=9x6 colour=blue\nx\n", "t.txt:1:", "width 9"},
      {"height 23", "@section A size=20x23 colour=blue\nx\n", "t.txt:1:", "height 23"},
      {"a size without x", "@section A size=20 colour=blue\nx\n", "t.txt:1:", "WIDTHxHEIGHT"},
      {"a header in a window 6 high", "@section A size=20x6 colour=blue\n@header\nT\n@body\nx\n", "t.txt:1:",
       "at least 7 high"},
      {"header lines that leave no text row",
       "@section A size=20x7 colour=blue\n@header\n1\n2\n3\n4\n@body\nx\n", "t.txt:1:", "leave no row"},
      {"an unknown colour", "@section A size=20x6 colour=pink\nx\n", "t.txt:1:", "\"pink\" is not a colour"},
      {"no colour", "@section A size=20x6\nx\n", "t.txt:1:", "needs size= and colour="},
      {"an unknown setting", "@section A size=20x6 colour=blue shadow=yes\nx\n", "t.txt:1:", "shadow=yes"},
      {"a bad name", "@section 9lives size=20x6 colour=blue\nx\n", "t.txt:1:", "not a section name"},
      {"a name of 17 characters", "@section ABCDEFGHIJKLMNOPQ size=20x6 colour=blue\nx\n", "t.txt:1:",
       "not a section name"},
      {"an unknown markup item", head + "ok\n{bold}x\n", "t.txt:3:", "{bold}"},
      {"a brace left open", head + "a{yellow\n", "t.txt:2:", "without its"},
      {"a repeat count above 255", head + "{256*-}\n", "t.txt:2:", "above 255"},
      {"a repeat without its character", head + "{3*}\n", "t.txt:2:", "repeat"},
      {"a character the console takes as a control", head + "• item\n", "t.txt:2:", "cannot be shown"},
      {"a control code by number", head + "{#13}\n", "t.txt:2:", "cannot be shown"},
      {"a character outside code page 437", head + "5 €\n", "t.txt:2:", "no code page 437 glyph"},
      {"a tab", head + "a\tb\n", "t.txt:2:", "tab"},
      {"text before the first section", "stray\n" + head + "x\n", "t.txt:1:", "before the first @section"},
      {"an unknown directive", head + "@bold\n", "t.txt:2:", "unknown directive"},
      {"@header without @body", "@section A size=20x8 colour=blue\n@header\nT\nx\n", "t.txt:1:", "needs @body"},
      {"@body without @header", head + "@body\nx\n", "t.txt:2:", "follows @header"},
      {"a section without text", head + "\n\n", "t.txt:1:", "has no text"},
      {"a header alignment that does not exist", "@section A size=20x8 colour=blue\n@header middle\n",
       "t.txt:2:", "middle"},
  };
  for (const Case& c : cases) {
    // Fresh vectors for each case, so that errors[0] belongs to this source and not to an earlier
    // one.
    std::vector<HelpSourceSection> sections;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseHelpSource("t.txt", c.source, sections, errors)) << c.what;
    // Stops here if there is no message, since the next lines read errors[0].
    ASSERT_FALSE(errors.empty()) << c.what;
    // Searching backwards from position 0 can only match at the start, so the message has to begin
    // with the file and line.
    EXPECT_EQ(errors[0].rfind(c.where, 0), 0u) << c.what << ": " << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << c.what << ": " << errors[0];
  }
}

// The mark must go before the line is judged, or the # would not be its first character. The \r in
// the expected text is the compiled line end; a carriage return kept from the source would add a
// second one.
TEST(HelpSource, SkipsAByteOrderMarkAndCarriageReturns) {
  auto sections = ParseOk("\xEF\xBB\xBF# saved by an editor\r\n@section A size=20x6 colour=blue\r\nline\r\n");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(Text(sections[0]), "line\r");
}

// Section A has a line of 21 characters for 10 columns. It is left out of the result, yet B is
// still compiled, although the call as a whole returns false.
TEST(HelpSource, AFaultySectionDoesNotStopTheNextOne) {
  std::vector<HelpSourceSection> sections;
  std::vector<std::string> errors;
  EXPECT_FALSE(ParseHelpSource("t.txt",
                               "@section A size=14x6 colour=blue\nthis line is too wide\n"
                               "@section B size=14x6 colour=blue\nfine\n",
                               sections, errors));
  EXPECT_EQ(errors.size(), 1u);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].section.record.name, "B");
}

TEST(HelpSource, NamesMayNotRepeatAcrossFilesAndAreAtMost128) {
  std::vector<HelpSourceSection> sections;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseHelpSource("a.txt", "\n\n@section Main size=20x6 colour=blue\nx\n", sections, errors));
  ASSERT_TRUE(ParseHelpSource("b.txt", "@section MAIN size=20x6 colour=blue\ny\n", sections, errors));
  EXPECT_FALSE(CheckHelpSections(sections, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "b.txt:1: section MAIN is already written at a.txt:3");

  std::string many;
  // Names S0 to S128 make 129 different sections, one above the limit, so the count alone causes
  // the failure.
  for (int i = 0; i < 129; ++i) many += "@section S" + std::to_string(i) + " size=20x6 colour=blue\nx\n";
  std::vector<HelpSourceSection> all;
  std::vector<std::string> manyErrors;
  ASSERT_TRUE(ParseHelpSource("m.txt", many, all, manyErrors));
  EXPECT_FALSE(CheckHelpSections(all, manyErrors));
  // Dropping one section leaves exactly 128, which must still pass.
  all.pop_back();
  manyErrors.clear();
  EXPECT_TRUE(CheckHelpSections(all, manyErrors));
}

// Takes a section through the compiler, the file builder and the loader. The stored ► and the
// repeat code must not upset the count of body lines.
TEST(HelpSource, ACompiledSectionReadsBackWithItsLineCount) {
  auto sections = ParseOk(
      "@section Round size=30x10 colour=cyan\n"
      "@header\n"
      "{blue}Head{/}\n"
      "@body\n"
      "one ►\n"
      "{10*═}\n"
      "three\n");
  ASSERT_EQ(sections.size(), 1u);
  TempHelpFile file(BuildHelpFile(std::vector<HelpSectionText>{sections[0].section}));
  LoadedHelpSection loaded;
  // The lower-case name finds the section recorded as ROUND.
  ASSERT_EQ(LoadHelpSection(file.Path(), "round", loaded), HelpLoadResult::Loaded);
  EXPECT_EQ(loaded.record.lines, 3);
  EXPECT_EQ(loaded.record.headerLines, 1);
  // A @header without a word after it is centred.
  EXPECT_EQ(loaded.record.headerAlignment, HelpAlignCentre);
}

}  // namespace

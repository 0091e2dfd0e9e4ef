// The built help file: a section for every topic the program names, so that
// no F1 ever shows "Section ... not found.", and sections that read back
// sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "help/helpfile.h"
#include "help/topics.h"
#include "topic_scan.h"

namespace {

// Checks the help file the build has made against the program's sources, in both directions. Topic
// names come from the HelpTopics list and from a scan of the code under src, and each is looked up
// with LoadHelpSection; the records, decoded straight from the file's bytes, are then matched back
// to those names and their texts walked item by item. The help compiler is also run on a small
// source, and the topic scanner on a sample of code. The tests share no state but the built file,
// which the HelpContent tests need in place before they run.
const std::string kBuiltHelp = PELMORA_BUILD_DIR "/Pelmora.hlp";

// A file that cannot be opened gives an empty string, not an error. With no built file, RecordsOf
// then returns nothing, and its test stops at the check for that.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> TopicsInTheCode() {
  std::set<std::string> topics;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PELMORA_SOURCE_DIR "/src")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::set<std::string> found = ScanHelpTopics(ReadFile(entry.path()));
    topics.insert(found.begin(), found.end());
  }
  return topics;
}

// Reads the index without LoadHelpSection, so that sections no topic leads to are seen too. Byte
// 15 is the count, and a record that would pass the end of the file stops the loop: a count of 2
// in a file of 70 bytes gives one record, as the second would need 16 + 2 * 30 = 76.
std::vector<SectionRecord> RecordsOf(const std::vector<uint8_t>& file) {
  std::vector<SectionRecord> records;
  if (file.size() < HelpIndexStart) return records;
  for (size_t i = 0; i < file[15] && HelpIndexStart + HelpRecordSize * (i + 1) <= file.size(); ++i) {
    SectionRecord r;
    DecodeSectionRecord(std::span<const uint8_t, HelpRecordSize>(&file[HelpIndexStart + HelpRecordSize * i],
                                                                  HelpRecordSize),
                        r);
    records.push_back(r);
  }
  return records;
}

TEST(HelpContent, EveryTopicOfTheProgramHasASection) {
  ASSERT_TRUE(std::filesystem::exists(kBuiltHelp)) << kBuiltHelp;
  for (std::string_view topic : HelpTopics) {
    LoadedHelpSection s;
    EXPECT_EQ(LoadHelpSection(kBuiltHelp, topic, s), HelpLoadResult::Loaded) << topic;
  }
}

TEST(HelpContent, EveryTopicTheCodeHandsToHelpHasASection) {
  std::set<std::string> topics = TopicsInTheCode();
  // The toolkit's own dialogs are among them, so the scan sees the code.
  for (const char* known : {"MAIN", "OverWrite", "ConfirmSave", "FileNotFound", "DirNotFound"})
    EXPECT_TRUE(topics.count(known)) << known << " not found in the code";
  // EXPECT rather than ASSERT, so one run lists all the topics that lack a section.
  for (const std::string& topic : topics) {
    LoadedHelpSection s;
    EXPECT_EQ(LoadHelpSection(kBuiltHelp, topic, s), HelpLoadResult::Loaded)
        << "\"" << topic << "\" is passed to help but has no section in help/*.txt";
  }
}

TEST(HelpContent, EverySectionIsATopicAndReadsBackSound) {
  std::string bytes = ReadFile(kBuiltHelp);
  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  std::vector<SectionRecord> records = RecordsOf(file);
  ASSERT_FALSE(records.empty());
  EXPECT_LE(records.size(), static_cast<size_t>(HelpMaxSections));

  std::set<std::string> known;
  // Both sets of names go through HelpTopicKey because the records hold the name in that form: the
  // compiler stores "Tiny" as TINY.
  for (std::string_view t : HelpTopics) known.insert(HelpTopicKey(t));
  for (const std::string& t : TopicsInTheCode()) known.insert(HelpTopicKey(t));

  for (const SectionRecord& r : records) {
    EXPECT_TRUE(known.count(r.name)) << "section " << r.name << " is no topic of the program";
    LoadedHelpSection s;
    ASSERT_EQ(LoadHelpSection(kBuiltHelp, r.name, s), HelpLoadResult::Loaded) << r.name;
    // The reader returns the first of two records with the same name, so for a second one the
    // offsets differ.
    EXPECT_EQ(s.record.offset, r.offset) << r.name << " is written twice";
    // Every line fits W uncut and ends in the window's colours, so lines
    // look the same wherever the body is scrolled to.
    const int width = r.width - 4;
    // A window 40 wide leaves 36 columns of text, the W of the line functions. The colours start
    // as the window's and carry on from line to line, so a colour left switched on is caught at
    // the next CR.
    const int windowFg = HelpTextColour(r.colour);
    std::span<const uint8_t> text = s.Text();
    int line = 1, columns = 0, fg = windowFg, bg = r.colour;
    // Steps by whole items, not bytes, since the operand of a colour, repeat or literal item may
    // itself have the value of a CR or of another code.
    for (size_t i = 0; i < text.size();) {
      uint8_t b = text[i];
      if (b == HelpLineEnd) {
        EXPECT_LE(columns, width) << r.name << " line " << line;
        EXPECT_TRUE(fg == windowFg && bg == r.colour) << r.name << " line " << line << " ends in other colours";
        ++line;
        columns = 0;
        ++i;
      } else if (b == HelpCodeForeground || b == HelpCodeBackground) {
        (b == HelpCodeForeground ? fg : bg) = text[i + 1];
        i += 2;
      } else if (b == HelpCodeRepeat) {
        // The bytes 1F 3 "-" stand for three dashes and add 3 columns; a repeated CR adds none.
        columns += text[i + 2] == HelpLineEnd ? 0 : text[i + 1];
        i += 3;
      } else {
        EXPECT_NE(b, HelpCodePosition) << r.name << " line " << line;
        ++columns;
        i += b == HelpCodeLiteral ? 2 : 1;
      }
    }
    // The checks above run when a CR is met, so a last line without one would escape them. An
    // empty text fails here too.
    EXPECT_EQ(text.empty() ? 0 : text.back(), HelpLineEnd) << r.name;
  }
}

// The help compiler as the build runs it, on a small source: the file it
// writes, byte for byte.
TEST(HelpCompiler, CompilesASourceIntoTheDescribedBytes) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("pelmora-helpc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary: it is closed, and its text written out, at the end of this
  // statement, before the compiler opens the file.
  std::ofstream(dir / "a.txt", std::ios::binary) << "# a comment\n"
                                                    "@section Tiny size=20x6 colour=red\n"
                                                    "{yellow}Hi{/} {3*-}\n"
                                                    "A{{b\n"
                                                    "\n"
                                                    "@section Two size=30xauto colour=lightgrey\n"
                                                    "@header centre\n"
                                                    "Top\n"
                                                    "@body\n"
                                                    "x{#196}\n";
  const std::string command = std::string(PELMORA_BUILD_DIR "/pelmora-helpc -o ") + (dir / "out.hlp").string() +
                              " " + (dir / "a.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string bytes = ReadFile(dir / "out.hlp");
  // The output has been read into memory by now, so the directory can go before the comparisons,
  // whatever their result.
  std::filesystem::remove_all(dir);
  // Texts: "Tiny" is yellow "Hi", back to white (the text colour on red),
  // " ", three "-", CR, "A{b", CR; "Two" is the header "Top", CR, then "x",
  // the box line 196 (C4 hex), CR, and 7 high, the least with a header.
  const std::vector<uint8_t> tiny = {0x10, 14, 'H', 'i', 0x10, 15, ' ', 0x1F, 3, '-', 13, 'A', '{', 'b', 13};
  const std::vector<uint8_t> two = {'T', 'o', 'p', 13, 'x', 0xC4, 13};
  // For TINY the record says offset 0, 15 bytes, 2 body lines, 20 x 6, colour 4, no header,
  // alignment 2. The empty line before the next @section is in neither the text nor the line
  // count. TWO starts at offset 15 with 7 bytes, and its one header line is counted apart from its
  // one body line.
  std::vector<uint8_t> expected = {'P', 'e', 'l', 'm', 'o', 'r', 'i', 'u', 'm', 'H', 'e', 'l', 'p', 1, 0, 2,
                                   4, 'T', 'I', 'N', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 15, 0, 2, 0, 20, 6, 4, 0, 2,
                                   3, 'T', 'W', 'O', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   15, 0, 0, 0, 7, 0, 1, 0, 30, 7, 7, 1, 2};
  // The index starts at 0 for each text, and so do the keys. The first text has 15 bytes, an odd
  // number, so keys that ran on across the texts would give other bytes for the second.
  for (const std::vector<uint8_t>* text : {&tiny, &two})
    for (size_t i = 0; i < text->size(); ++i) expected.push_back(static_cast<uint8_t>((*text)[i] ^ (i % 2 ? 0x5C : 0xA7)));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

// The built file holds the texts of help/*.txt: a line of the main
// section's source comes back from the file as the reader gives it.
TEST(HelpContent, TheBuiltFileHoldsTheSourcesTexts) {
  const std::string source = ReadFile(PELMORA_SOURCE_DIR "/help/00-main.txt");
  const std::string line = "The screen holds two panels side by side.";
  // Looks in the source first, so a reworded help page is told apart from a build that lost the
  // text.
  ASSERT_NE(source.find(line), std::string::npos) << "help/00-main.txt changed: pick another line";
  LoadedHelpSection s;
  ASSERT_EQ(LoadHelpSection(kBuiltHelp, "MAIN", s), HelpLoadResult::Loaded);
  const std::string text(reinterpret_cast<const char*>(s.text.get()), s.size);
  EXPECT_NE(text.find(line), std::string::npos);
}

TEST(HelpTopicScan, FindsTopicsWhereverTheCodeHandsThemToHelp) {
  // Besides direct calls, the sample has both arms of a conditional, a parameter named helpTopic,
  // a variable and a field named topic, and the return of a function named MessageTopic. Comments,
  // an empty topic, a message text, a comparison and a call to an unrelated function must give
  // nothing.
  const char* source = R"cpp(
#include "help/help.h"  // "NotATopic"
void Ask(int x, const std::string& helpTopic);
void F(bool sel, int mode) {
  ShowHelp("Alpha");
  MessageBox("Text here.", "Beta");
  ButtonDialog(5, 5, "Yes", "No", 7, 4, 0, 15, sel ? "Gamma" : "Delta");
  InputLine(true, "");
  Ask(3, "Epsilon");
  std::string topic = mode == 1 ? "Zeta" : "Eta";
  Dialog d{.title = "Title", .topic = "Theta"};
  // ShowHelp("Commented");
  /* MessageBox("x", "Block"); */
  MessageBox("Iota", "");
  Foo("Kappa");
  if (topic == "Mu") return;
}
std::string MessageTopic(int k) {
  switch (k) {
    case 1: return "Lambda";
    default: return {};
  }
}
)cpp";
  // The sets must be equal, so a name found in the wrong place fails the test just as a missed one
  // does.
  const std::set<std::string> expected = {"Alpha", "Beta",  "Gamma", "Delta", "Epsilon",
                                          "Zeta",  "Eta",   "Theta", "Lambda"};
  EXPECT_EQ(ScanHelpTopics(source), expected);
}

}  // namespace

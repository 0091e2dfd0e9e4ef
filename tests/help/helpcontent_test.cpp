// The built help file: a section for every topic the program names, so that
// no F1 ever shows "Section ... not found.", and sections that read back
// sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "help/helpfile.h"
#include "help/helpsource.h"
#include "help/topics.h"
#include "topic_scan.h"

namespace {

const std::string kBuiltHelp = PELMORA_BUILD_DIR "/Pelmora.hlp";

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
  for (std::string_view t : HelpTopics) known.insert(HelpTopicKey(t));
  for (const std::string& t : TopicsInTheCode()) known.insert(HelpTopicKey(t));

  for (const SectionRecord& r : records) {
    EXPECT_TRUE(known.count(r.name)) << "section " << r.name << " is no topic of the program";
    LoadedHelpSection s;
    ASSERT_EQ(LoadHelpSection(kBuiltHelp, r.name, s), HelpLoadResult::Loaded) << r.name;
    EXPECT_EQ(s.record.offset, r.offset) << r.name << " is written twice";
    // Every line fits W uncut and ends in the window's colours, so lines
    // look the same wherever the body is scrolled to.
    const int width = r.width - 4;
    const int windowFg = HelpTextColour(r.colour);
    std::span<const uint8_t> text = s.Text();
    int line = 1, columns = 0, fg = windowFg, bg = r.colour;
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
        columns += text[i + 2] == HelpLineEnd ? 0 : text[i + 1];
        i += 3;
      } else {
        EXPECT_NE(b, HelpCodePosition) << r.name << " line " << line;
        ++columns;
        i += b == HelpCodeLiteral ? 2 : 1;
      }
    }
    EXPECT_EQ(text.empty() ? 0 : text.back(), HelpLineEnd) << r.name;
  }
}

TEST(HelpContent, TheHelpFileIsBuiltFromTheSourcesInHelp) {
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(PELMORA_SOURCE_DIR "/help"))
    if (entry.path().extension() == ".txt") sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty());
  std::vector<HelpSourceSection> sections;
  std::vector<std::string> errors;
  for (const auto& path : sources) ParseHelpSource(path.string(), ReadFile(path), sections, errors);
  CheckHelpSections(sections, errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  std::vector<HelpSectionText> texts;
  for (const HelpSourceSection& s : sections) texts.push_back(s.section);
  std::vector<uint8_t> expected = BuildHelpFile(texts);
  std::string bytes = ReadFile(kBuiltHelp);
  std::vector<uint8_t> built(bytes.begin(), bytes.end());
  EXPECT_TRUE(expected == built)
      << "build/Pelmora.hlp is not the compiled help/*.txt";
}

TEST(HelpTopicScan, FindsTopicsWhereverTheCodeHandsThemToHelp) {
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
  const std::set<std::string> expected = {"Alpha", "Beta",  "Gamma", "Delta", "Epsilon",
                                          "Zeta",  "Eta",   "Theta", "Lambda"};
  EXPECT_EQ(ScanHelpTopics(source), expected);
}

}  // namespace

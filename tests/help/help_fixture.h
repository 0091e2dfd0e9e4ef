// Small help files for the tests: sections built from plain lines, written
// to a temporary directory.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "help/helpfile.h"

// A section whose text is the given lines, the first headerLines of them the
// header; each line gets its CR.
inline HelpSectionText MakeSection(const std::string& name, int width, int height, int colour,
                                   const std::vector<std::string>& lines, int headerLines = 0,
                                   int alignment = HelpAlignLeft) {
  HelpSectionText s;
  s.record.name = name;
  s.record.width = static_cast<uint8_t>(width);
  s.record.height = static_cast<uint8_t>(height);
  s.record.colour = static_cast<uint8_t>(colour);
  s.record.headerLines = static_cast<uint8_t>(headerLines);
  s.record.headerAlignment = static_cast<uint8_t>(alignment);
  s.record.lines = static_cast<uint16_t>(lines.size() - static_cast<size_t>(headerLines));
  for (const std::string& line : lines) {
    s.text.insert(s.text.end(), line.begin(), line.end());
    s.text.push_back(HelpLineEnd);
  }
  return s;
}

// Writes the bytes to a fresh file in a directory of its own; the directory
// goes when the object does.
class TempHelpFile {
 public:
  explicit TempHelpFile(const std::vector<uint8_t>& bytes) {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("pelmora-help-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "Pelmora.hlp").string();
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempHelpFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempHelpFile(const TempHelpFile&) = delete;
  TempHelpFile& operator=(const TempHelpFile&) = delete;
  const std::string& Path() const { return path_; }
  std::string MissingPath() const { return (dir_ / "Missing.hlp").string(); }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

inline std::vector<uint8_t> HelpFileOf(const std::vector<HelpSectionText>& sections) { return BuildHelpFile(sections); }

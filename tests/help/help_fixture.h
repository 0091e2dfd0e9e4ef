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

// The bytes of a help file holding the sections, laid out here from the
// file's description rather than by the program's own writer: the header,
// the count, 30-byte records (name length and name, offset from the data
// area, size, body lines, width, height, colour, header lines, alignment;
// little-endian), then each text with its odd bytes (1st, 3rd, ...)
// exclusive-ored with A7 hex and its even bytes with 5C hex.
inline std::vector<uint8_t> HelpFileOf(const std::vector<HelpSectionText>& sections) {
  std::vector<uint8_t> file = {'P', 'e', 'l', 'm', 'o', 'r', 'i', 'u', 'm', 'H', 'e', 'l', 'p', 1, 0};
  file.push_back(static_cast<uint8_t>(sections.size()));
  std::vector<uint8_t> data;
  for (const HelpSectionText& s : sections) {
    const SectionRecord& r = s.record;
    std::vector<uint8_t> record(30, 0);
    record[0] = static_cast<uint8_t>(r.name.size());
    for (size_t i = 0; i < r.name.size() && i < 16; ++i) record[1 + i] = static_cast<uint8_t>(r.name[i]);
    const size_t offset = data.size(), size = s.text.size();
    for (int i = 0; i < 4; ++i) record[17 + i] = static_cast<uint8_t>(offset >> (8 * i));
    record[21] = static_cast<uint8_t>(size);
    record[22] = static_cast<uint8_t>(size >> 8);
    record[23] = static_cast<uint8_t>(r.lines);
    record[24] = static_cast<uint8_t>(r.lines >> 8);
    record[25] = r.width;
    record[26] = r.height;
    record[27] = r.colour;
    record[28] = r.headerLines;
    record[29] = r.headerAlignment;
    file.insert(file.end(), record.begin(), record.end());
    for (size_t i = 0; i < size; ++i) data.push_back(static_cast<uint8_t>(s.text[i] ^ (i % 2 == 0 ? 0xA7 : 0x5C)));
  }
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

/*
 * Builds and reads the help file: a fixed header, a section count of one byte, an index of
 * fixed-size records, then the scrambled section texts end to end. BuildHelpFile writes that
 * layout from sections in memory, and LoadHelpSection finds one record by topic, checks it, then
 * reads and unscrambles its text. Both go through the same record layout and the same scrambling,
 * so a change to either side must be matched on the other. The line walker here also serves the
 * window that draws the text.
 */
#include "help/helpfile.h"

#include <algorithm>
#include <new>

#include "platform/dospath.h"
#include "platform/hostfile.h"

namespace {

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Lowest byte first: 0x12345678 is stored as 78 56 34 12.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetLe32(const uint8_t* p) {
  // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
  // not fit a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

void EncodeSectionRecord(const SectionRecord& record, std::span<uint8_t, HelpRecordSize> bytes) {
  // Clearing first leaves zeros after a short name, so equal records always encode to equal bytes.
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  size_t length = std::min(record.name.size(), HelpMaxNameLength);
  bytes[0] = static_cast<uint8_t>(length);
  for (size_t i = 0; i < length; ++i) bytes[1 + i] = static_cast<uint8_t>(record.name[i]);
  PutLe32(&bytes[17], record.offset);
  PutLe16(&bytes[21], record.size);
  PutLe16(&bytes[23], record.lines);
  bytes[25] = record.width;
  bytes[26] = record.height;
  bytes[27] = record.colour;
  bytes[28] = record.headerLines;
  bytes[29] = record.headerAlignment;
}

void DecodeSectionRecord(std::span<const uint8_t, HelpRecordSize> bytes, SectionRecord& record) {
  size_t length = bytes[0];
  record.name.clear();
  // The name field holds 16 characters; a longer length would reach into
  // the numbers that follow, so such a record matches nothing.
  if (length <= HelpMaxNameLength)
    record.name.assign(reinterpret_cast<const char*>(&bytes[1]), length);
  record.offset = GetLe32(&bytes[17]);
  record.size = GetLe16(&bytes[21]);
  record.lines = GetLe16(&bytes[23]);
  record.width = bytes[25];
  record.height = bytes[26];
  record.colour = bytes[27];
  record.headerLines = bytes[28];
  record.headerAlignment = bytes[29];
}

// XOR with two alternating keys undoes itself, so this one routine both scrambles and restores.
// The key depends on the position in the span, which must therefore start at the section's first
// byte.
void ScrambleHelpText(std::span<uint8_t> text) {
  for (size_t i = 0; i < text.size(); ++i) text[i] ^= HelpScrambleKeys[i % 2];
}

// Codes are stepped over together with their operands, so an operand equal to the line-end byte
// does not end the line. HelpLineMarkup relies on the same item lengths.
size_t SkipHelpLine(std::span<const uint8_t> text, size_t pos) {
  while (pos < text.size() && text[pos] != HelpLineEnd) {
    switch (text[pos]) {
      case HelpCodeLiteral:
      case HelpCodeForeground:
      case HelpCodeBackground:
        pos += 2;
        break;
      case HelpCodeRepeat:
        pos += 3;
        break;
      default:
        pos += 1;
        break;
    }
  }
  // An item cut off by the end of the text ends the text.
  if (pos >= text.size()) return text.size();
  return pos + 1;
}

// Empty text has no lines; a last line without an end mark still counts, while a final end mark
// adds no extra line.
int CountHelpLines(std::span<const uint8_t> text) {
  int count = 0;
  for (size_t pos = 0; pos < text.size(); pos = SkipHelpLine(text, pos)) ++count;
  return count;
}

bool HelpWindowValid(const SectionRecord& record) {
  if (record.width < HelpMinWidth || record.width > HelpMaxWidth) return false;
  if (record.height < HelpMinHeight || record.height > HelpMaxHeight) return false;
  if (record.headerLines == 0) return true;
  if (record.height < HelpMinHeightWithHeader) return false;
  // The header lines and the separator row must lie inside the frame.
  return record.headerLines <= record.height - 3;
}

int HelpTextColour(int background) {
  switch (background) {
    case 2:
    case 3:
    case 6:
    case 7:
      return 0;
    default:
      return 15;
  }
}

std::string HelpTopicKey(std::string_view topic) { return UpperCaseAscii(std::string(topic)); }

std::vector<uint8_t> BuildHelpFile(std::span<const HelpSectionText> sections) {
  std::vector<uint8_t> file(HelpHeader.begin(), HelpHeader.end());
  file.push_back(static_cast<uint8_t>(sections.size()));
  size_t indexStart = file.size();
  file.resize(indexStart + HelpRecordSize * sections.size());
  // Offsets count from the first text byte, not from the start of the file: texts of 100 and 50
  // bytes get offsets 0 and 100.
  uint32_t offset = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    SectionRecord record = sections[i].record;
    record.offset = offset;
    record.size = static_cast<uint16_t>(sections[i].text.size());
    // The address is taken anew for each record because the insert below may move the buffer.
    EncodeSectionRecord(record, std::span<uint8_t, HelpRecordSize>(&file[indexStart + HelpRecordSize * i],
                                                                     HelpRecordSize));
    std::vector<uint8_t> text = sections[i].text;
    ScrambleHelpText(text);
    file.insert(file.end(), text.begin(), text.end());
    offset += record.size;
  }
  return file;
}

HelpLoadResult LoadHelpSection(const std::string& path, std::string_view topic, LoadedHelpSection& section) {
  HostFile file;
  if (!file.Open(path, HostFile::Mode::ReadOnly)) return HelpLoadResult::FileMissing;

  std::array<uint8_t, HelpHeader.size()> header{};
  if (file.Read(header.data(), header.size()) != header.size() || header != HelpHeader)
    return HelpLoadResult::Malformed;
  uint8_t count = 0;
  if (file.Read(&count, 1) != 1 || count > HelpMaxSections) return HelpLoadResult::Malformed;

  std::string key = HelpTopicKey(topic);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    std::array<uint8_t, HelpRecordSize> bytes{};
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return HelpLoadResult::Malformed;
    DecodeSectionRecord(bytes, section.record);
    // An overlong name decodes as empty and would match an empty topic, hence the length test.
    // Stored names are compared as they are, so only upper-case ones can match; the first match
    // wins.
    found = bytes[0] <= HelpMaxNameLength && section.record.name == key;
  }
  if (!found) return HelpLoadResult::SectionMissing;

  const SectionRecord& record = section.record;
  if (!HelpWindowValid(record)) return HelpLoadResult::Malformed;
  // Counted in 64 bits: a large offset must not wrap round and pass.
  uint64_t dataStart = HelpIndexStart + HelpRecordSize * static_cast<uint64_t>(count);
  uint64_t textStart = dataStart + record.offset;
  if (static_cast<uint64_t>(file.Size()) < textStart + record.size) return HelpLoadResult::Malformed;

  section.text.reset(new (std::nothrow) uint8_t[record.size == 0 ? 1 : record.size]);
  if (!section.text) return HelpLoadResult::NoMemory;
  section.size = record.size;
  if (!file.Seek(static_cast<uint32_t>(textStart)) ||
      file.Read(section.text.get(), section.size) != section.size) {
    section.text.reset();
    section.size = 0;
    return HelpLoadResult::Malformed;
  }
  file.Close();
  ScrambleHelpText({section.text.get(), section.size});

  // The window scrolls by the recorded line count, so a text that disagrees with it is dropped
  // rather than shown.
  if (record.headerLines + record.lines != CountHelpLines(section.Text())) {
    section.text.reset();
    section.size = 0;
    return HelpLoadResult::Corrupted;
  }
  return HelpLoadResult::Loaded;
}

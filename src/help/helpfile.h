// The help file "Pelmora.hlp": a header, an index of section records and
// the sections' scrambled texts. The help window reads it; the help compiler
// (src/help/compiler) writes it. Numbers are little-endian.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr char HelpFileName[] = "Pelmora.hlp";

// "PelmoriumHelp" followed by the bytes 1 and 0.
constexpr std::array<uint8_t, 15> HelpHeader = {'P', 'e', 'l', 'm', 'o', 'r', 'i', 'u',
                                                'm', 'H', 'e', 'l', 'p', 1,   0};
constexpr size_t HelpIndexStart = 16;  // after the header and the section count
constexpr size_t HelpRecordSize = 30;
constexpr int HelpMaxSections = 128;
constexpr size_t HelpMaxNameLength = 16;

// The two scrambling keys: the 1st, 3rd, 5th, ... byte of every section text
// is combined with the first by exclusive-or, the 2nd, 4th, ... with the
// second. Reader and compiler both take them from here.
constexpr std::array<uint8_t, 2> HelpScrambleKeys = {0xA7, 0x5C};

// Window limits of a section (sizes include the frame).
constexpr int HelpMinWidth = 10, HelpMaxWidth = 74;
constexpr int HelpMinHeight = 5, HelpMaxHeight = 22;
constexpr int HelpMinHeightWithHeader = 7;

// Bytes of a section text: a line ends at CR; the other codes are those of
// the markup writer, each with its operands.
constexpr uint8_t HelpLineEnd = 13;
constexpr uint8_t HelpCodeLiteral = 0x00;     // 0, c: the character c
constexpr uint8_t HelpCodeForeground = 0x10;  // 16, c: foreground colour c
constexpr uint8_t HelpCodeBackground = 0x11;  // 17, c: background colour c
constexpr uint8_t HelpCodePosition = 0x16;    // never stored in a help text
constexpr uint8_t HelpCodeRepeat = 0x1F;      // 31, n, c: c repeated n times

// Alignment of the header lines; any value above 1 centres them.
enum HelpAlignment : uint8_t { HelpAlignLeft = 0, HelpAlignRight = 1, HelpAlignCentre = 2 };

// One index record, decoded.
struct SectionRecord {
  std::string name;          // the topic in upper case, at most 16 characters
  uint32_t offset = 0;       // of the text, from the start of the data area
  uint16_t size = 0;         // bytes of the text
  uint16_t lines = 0;        // body lines (after the header lines)
  uint8_t width = 0;         // window width including the frame
  uint8_t height = 0;        // window height including the frame
  uint8_t colour = 0;        // window background
  uint8_t headerLines = 0;   // fixed lines at the top
  uint8_t headerAlignment = 0;
};

void EncodeSectionRecord(const SectionRecord& record, std::span<uint8_t, HelpRecordSize> bytes);
// A name length above 16 is kept as an empty name that no topic matches.
void DecodeSectionRecord(std::span<const uint8_t, HelpRecordSize> bytes, SectionRecord& record);

// Scrambles a text in place; applying it twice gives the text back.
void ScrambleHelpText(std::span<uint8_t> text);

// The position just past the line that starts at pos (past its CR, or the
// end of the text). Items are stepped over whole, so a CR given as a colour,
// count or character operand does not end the line.
size_t SkipHelpLine(std::span<const uint8_t> text, size_t pos);
// Number of lines of a text; a last line without its CR counts too.
int CountHelpLines(std::span<const uint8_t> text);

// Whether a record's window can be drawn: width 10..74, height 5..22, at
// least 7 high with header lines, and room for the header lines and the
// separator below them inside the frame.
bool HelpWindowValid(const SectionRecord& record);
// The text colour of a window: black on green, cyan, brown and light grey,
// white on every other background.
int HelpTextColour(int background);
// The upper-cased ASCII form of a topic, as records store it.
std::string HelpTopicKey(std::string_view topic);

// A section as the compiler builds it: the record (offset and size are
// filled in by BuildHelpFile) and its plain text.
struct HelpSectionText {
  SectionRecord record;
  std::vector<uint8_t> text;
};
// The bytes of a whole help file holding the sections in the given order.
std::vector<uint8_t> BuildHelpFile(std::span<const HelpSectionText> sections);

// Reading one section for the help window.
enum class HelpLoadResult {
  Loaded,
  FileMissing,     // "Help file not found."
  Malformed,       // "Wrong format of "Pelmora.HLP"."
  SectionMissing,  // "Section "{topic}" not found."
  NoMemory,        // "Not enough memory to load section."
  Corrupted,       // "Section corrupted."
};

struct LoadedHelpSection {
  SectionRecord record;
  std::unique_ptr<uint8_t[]> text;  // unscrambled
  size_t size = 0;
  std::span<const uint8_t> Text() const { return {text.get(), size}; }
};

// Opens the help file at the host path read-only, finds the first record
// whose name equals the upper-cased topic, checks it, reads and unscrambles
// its text and checks its line count. The file is closed on return.
HelpLoadResult LoadHelpSection(const std::string& path, std::string_view topic,
                               LoadedHelpSection& section);

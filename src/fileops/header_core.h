// One catalogue entry as the Header dialog and the batch tool edit it: its
// fields with their ranges, the names that hold untypable bytes, and the
// autostart line of a BASIC program, which is written back only where the
// program's data still lies.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/messages.h"
#include "formats/trd.h"

// Panel entry k + 2 is catalogue entry k.
struct HeaderEdit {
  int index = 0;
  std::array<uint8_t, 16> stored{};  // the entry's bytes as read
  bool lineFound = false;            // type B with the 0x80 0xAA marker at linePosition
  uint32_t linePosition = 0;         // 4096 x track + 256 x sector + start, as read
  uint16_t line = 0;                 // the line as read; a stored 0 is read as 65535
};

// "-" stands for this value; a line above 9999 shows as "-".
constexpr uint16_t NoAutostartLine = 65535;

enum class HeaderField { Name, Type, Line, Start, Length, Sectors, FirstSector, FirstTrack };

struct HeaderFieldRange {
  int min = 0;
  int max = 0;
  int inputLength = 0;
};
// Start, Length, Sectors, FirstSector, FirstTrack; the line takes 0..9999
// or "-", the name any text of up to 8 characters, the type 32..126.
constexpr HeaderFieldRange HeaderRange(HeaderField field) {
  switch (field) {
    case HeaderField::Name: return {0, 0, 8};
    case HeaderField::Type: return {32, 126, 1};
    case HeaderField::Line: return {0, 9999, 4};
    case HeaderField::Start: return {0, 65535, 5};
    case HeaderField::Length: return {0, 65535, 5};
    case HeaderField::Sectors: return {1, 255, 3};
    case HeaderField::FirstSector: return {0, 15, 2};
    case HeaderField::FirstTrack: return {1, 159, 3};
  }
  return {};
}

// Reads entry `index` (before the catalogue's end mark) of the open image
// and looks for its autostart line.
bool ReadHeaderEdit(HostFile& image, int index, HeaderEdit& edit, CoreMessage* message);

// Whether any of the 9 bytes Name and Type lies outside 32..126.
bool HasUntypableNameBytes(const CatalogueEntry& entry);
// Bytes 7, 8, 10 and 13 among those 9 become "?" (they would break the
// dialog's line); other bytes stay.
void ReplaceControlNameBytes(CatalogueEntry& entry);

// The name as the dialog edits it: the 8 bytes without trailing spaces.
std::string EditableName(const CatalogueEntry& entry);
// Takes the text (at most 8 characters, padded with spaces) as the name.
void PutName(std::string_view text, CatalogueEntry& entry);
// "-" for a line above 9999, else the number.
std::string LineText(uint16_t line);
// A text of "-" characters only is "-" (65535); otherwise a decimal number
// 0..9999.
bool ParseLine(std::string_view text, uint16_t& line);
// A decimal number field (Start .. FirstTrack) within its range; when good
// the value goes into the entry.
bool TakeHeaderNumber(HeaderField field, std::string_view text, CatalogueEntry& entry);
int HeaderNumber(HeaderField field, const CatalogueEntry& entry);

// Where the new entry puts the autostart line: written only when the line
// was found, the new type is "B", the new position equals the one read,
// and the line has a new value (an untouched line keeps its bytes; a line
// above 9999 is written as 0).
bool LineWillBeWritten(const HeaderEdit& edit, const CatalogueEntry& entry, uint16_t line);

// Writes the entry and, where LineWillBeWritten says, the line. Bytes that
// do not change are not written. When both change, the new image is
// written whole beside the old one and renamed over it, so a failure or a
// killed program leaves the old image or the new one. Where that cannot be
// done they are written in place, the line first and the entry last; when
// the entry cannot be written the old line bytes are put back.
bool WriteHeaderEdit(HostFile& image, const HeaderEdit& edit, const CatalogueEntry& entry, uint16_t line,
                     CoreMessage* message);

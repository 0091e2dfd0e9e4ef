/*
 * Reads one 16-byte catalogue entry of an open image together with the autostart line of a BASIC
 * program, turns the fields into text and back, and writes the result. ReadHeaderEdit fills a
 * HeaderEdit with the original bytes and the line's position; the caller changes a separate
 * CatalogueEntry and line number, then hands all three to WriteHeaderEdit. That call compares new
 * with old, so the HeaderEdit must stay as it was read until then.
 */
#include "fileops/header_core.h"

#include <algorithm>

#include <vector>

#include "fileops/hostpaths_core.h"
#include "fileops/info_core.h"
#include "fileops/squeeze_core.h"
#include "formats/catalogue.h"
#include "platform/filereplace.h"

// Finding no line is a success too: a type other than B, a place LocateAutostart does not call
// Inside, or a missing marker returns true with lineFound still false.
bool ReadHeaderEdit(HostFile& image, int index, HeaderEdit& edit, CoreMessage* message) {
  edit = HeaderEdit{};
  edit.index = index;
  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), image.Path());
  if (index < 0 || index >= CatalogueEnd(catalogue)) return Report(message, MessageKind::None);
  std::copy_n(catalogue.begin() + CatalogueEntrySize * index, 16, edit.stored.begin());
  const CatalogueEntry e = EntryAt(catalogue, index);
  if (e.type != 'B') return true;
  uint32_t position = 0;
  if (LocateAutostart(e, position) != AutostartPlace::Inside) return true;
  uint8_t trailer[4];
  if (!image.ReadAt(position, trailer, sizeof trailer))
    return ReportIoError(message, image.Error(), image.Path());
  if (trailer[0] != 0x80 || trailer[1] != 0xAA) return true;
  edit.lineFound = true;
  edit.linePosition = position;
  // The number follows the marker, low byte first: 0x0A 0x01 gives 10 + 256 = 266. A stored 0
  // becomes NoAutostartLine, which WriteHeaderEdit turns back into 0.
  edit.line = static_cast<uint16_t>(trailer[2] | (trailer[3] << 8));
  if (edit.line == 0) edit.line = NoAutostartLine;
  return true;
}

static bool Typable(uint8_t c) { return c >= 32 && c <= 126; }

bool HasUntypableNameBytes(const CatalogueEntry& e) {
  return !std::all_of(e.name.begin(), e.name.end(), Typable) || !Typable(e.type);
}

void ReplaceControlNameBytes(CatalogueEntry& e) {
  auto fix = [](uint8_t& c) {
    if (c == 7 || c == 8 || c == 10 || c == 13) c = '?';
  };
  for (uint8_t& c : e.name) fix(c);
  fix(e.type);
}

// Spaces inside the name stay, and a name of eight spaces comes out empty. PutName pads again, so
// an unedited name gets its eight bytes back.
std::string EditableName(const CatalogueEntry& e) {
  std::string name(e.name.begin(), e.name.end());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

void PutName(std::string_view text, CatalogueEntry& e) {
  e.name.fill(' ');
  std::copy_n(text.begin(), std::min<size_t>(text.size(), 8), e.name.begin());
}

std::string LineText(uint16_t line) { return line > 9999 ? "-" : std::to_string(line); }

bool ParseLine(std::string_view text, uint16_t& line) {
  // The empty text is excluded first because all_of holds for an empty range; ParseDecimal then
  // refuses it. Both "-" and "---" give 65535.
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '-'; })) {
    line = NoAutostartLine;
    return true;
  }
  int value = 0;
  if (!ParseDecimal(text, 0, 9999, value)) return false;
  line = static_cast<uint16_t>(value);
  return true;
}

int HeaderNumber(HeaderField field, const CatalogueEntry& e) {
  switch (field) {
    case HeaderField::Start: return e.start;
    case HeaderField::Length: return e.length;
    case HeaderField::Sectors: return e.sectorCount;
    case HeaderField::FirstSector: return e.firstSector;
    case HeaderField::FirstTrack: return e.firstTrack;
    default: return 0;
  }
}

// The range check comes before the casts and makes them lossless: no field kept in a byte allows
// more than 255. When the text is refused the entry is unchanged.
bool TakeHeaderNumber(HeaderField field, std::string_view text, CatalogueEntry& e) {
  const HeaderFieldRange range = HeaderRange(field);
  int value = 0;
  if (!ParseDecimal(text, range.min, range.max, value)) return false;
  switch (field) {
    case HeaderField::Start: e.start = static_cast<uint16_t>(value); break;
    case HeaderField::Length: e.length = static_cast<uint16_t>(value); break;
    case HeaderField::Sectors: e.sectorCount = static_cast<uint8_t>(value); break;
    case HeaderField::FirstSector: e.firstSector = static_cast<uint8_t>(value); break;
    case HeaderField::FirstTrack: e.firstTrack = static_cast<uint8_t>(value); break;
    default: return false;
  }
  return true;
}

// Lines above 9999 all mean "no autostart line".
static uint16_t Normalised(uint16_t line) { return line > 9999 ? NoAutostartLine : line; }

// Once the entry names another place, the marker found earlier no longer belongs to it, so the
// line is left alone. Track 2, sector 3 and start 100 give 8192 + 768 + 100 = 9060, which has to
// equal the position read. Comparing normalised lines keeps a stored 12000 as it is when the
// dialog hands back 65535 for it.
bool LineWillBeWritten(const HeaderEdit& edit, const CatalogueEntry& e, uint16_t line) {
  if (!edit.lineFound || e.type != 'B') return false;
  const uint32_t position = 4096u * e.firstTrack + 256u * e.firstSector + e.start;
  return position == edit.linePosition && Normalised(line) != Normalised(edit.line);
}

// The entry and the line lie in two places of the image, so the changed
// image replaces it whole: it is then either the old one or the new one,
// whatever fails or whenever the program dies.
static bool ReplaceWhole(HostFile& image, uint32_t entryAt, const std::array<uint8_t, 16>& entry,
                         uint32_t lineAt, const uint8_t (&line)[2], CoreMessage* message) {
  std::vector<uint8_t> bytes(TrdImageSize);
  if (!image.ReadAt(0, bytes.data(), bytes.size())) return ReportIoError(message, image.Error(), image.Path());
  // Both offsets count from the start of the image, so they index the buffer directly.
  std::copy(entry.begin(), entry.end(), bytes.begin() + entryAt);
  bytes[lineAt] = line[0];
  bytes[lineAt + 1] = line[1];
  ReplaceOutcome outcome;
  if (ReplaceHostFileContents(image.Path(), bytes, "header", &outcome)) return true;
  return ReportReplaceFailure(message, image.Path(), outcome);
}

bool WriteHeaderEdit(HostFile& image, const HeaderEdit& edit, const CatalogueEntry& entry, uint16_t line,
                     CoreMessage* message) {
  const uint32_t entryAt = CatalogueEntrySize * static_cast<uint32_t>(edit.index);
  const auto bytes = EncodeEntry(entry);
  // Compared in encoded form, so a value typed again unchanged causes no write.
  const bool writeEntry = bytes != edit.stored;
  const bool writeLine = LineWillBeWritten(edit, entry, line);
  const uint16_t value = line > 9999 ? 0 : line;
  const uint8_t newLine[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  // The number starts behind the two marker bytes, which are not rewritten.
  const uint32_t lineAt = edit.linePosition + 2;
  // Beyond this return at most one of the two flags is set.
  if (writeEntry && writeLine) return ReplaceWhole(image, entryAt, bytes, lineAt, newLine, message);

  // One place: written in place.
  uint8_t oldLine[2] = {0, 0};
  if (writeLine && (!image.ReadAt(lineAt, oldLine, 2) || !image.WriteAt(lineAt, newLine, 2)))
    return ReportIoError(message, image.Error(), image.Path());
  if (writeEntry && !image.WriteAt(entryAt, bytes.data(), bytes.size())) {
    const int error = image.Error();
    if (writeLine) image.WriteAt(lineAt, oldLine, 2);
    return ReportIoError(message, error, image.Path());
  }
  // With nothing changed there is neither a write nor a flush, and the call still succeeds.
  if ((writeEntry || writeLine) && !image.Sync()) return ReportIoError(message, image.Error(), image.Path());
  return true;
}

/*
 * Turns raw catalogue entries into the records a panel lists, and finds entries by text. Listing
 * first derives values from the 16 stored bytes alone; a second pass reads the image for the
 * autostart line of each type B entry. Deleted entries are listed and matched too, since only the
 * end mark stops the loops.
 */
#include "formats/catalogue.h"

#include <charconv>

ListedFile ListEntry(const CatalogueEntry& e, int index) {
  ListedFile f;
  f.index = index;
  f.entry = e;
  f.start = e.start;
  f.length = e.length;
  // Type # takes its length from the sectors: 16 of them give 4096.
  if (e.type == '#') {
    f.start = e.start & 0xFF;
    f.length = static_cast<uint16_t>(e.sectorCount * SectorSize);
  }
  f.size = e.type == 'B' ? f.start : f.length;
  f.deleted = IsDeleted(e);
  return f;
}

std::vector<ListedFile> ListCatalogue(const Catalogue& catalogue) {
  std::vector<ListedFile> files;
  const int end = CatalogueEnd(catalogue);
  files.reserve(end);
  for (int i = 0; i < end; ++i) files.push_back(ListEntry(EntryAt(catalogue, i), i));
  return files;
}

AutostartPlace LocateAutostart(const CatalogueEntry& e, uint32_t& position) {
  position = 0;
  if (e.firstSector > 15 || e.firstTrack == 0 || e.firstTrack > 159) return AutostartPlace::Unknown;
  position = 4096u * e.firstTrack + 256u * e.firstSector + e.start;
  // The limit is the last position with 4 bytes left in a 655360-byte image. Track 159, sector 15,
  // start 252 gives 655356, still inside; start 253 is beyond.
  return position <= 0x9FFFC ? AutostartPlace::Inside : AutostartPlace::Beyond;
}

bool ReadAutostartLine(HostFile& image, const CatalogueEntry& e, uint16_t& line, bool& unknown) {
  line = 0;
  unknown = false;
  uint32_t position;
  switch (LocateAutostart(e, position)) {
    case AutostartPlace::Unknown: unknown = true; return true;
    case AutostartPlace::Beyond: return true;
    case AutostartPlace::Inside: break;
  }
  uint8_t bytes[4];
  if (!image.ReadAt(position, bytes, sizeof bytes)) return false;
  if (bytes[0] == 0x80 && bytes[1] == 0xAA)
    line = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
  else
    unknown = true;
  return true;
}

bool ReadImageListing(HostFile& image, std::vector<ListedFile>& files) {
  Catalogue catalogue;
  return ReadCatalogue(image, catalogue) && ReadImageListing(image, catalogue, files);
}

bool ReadImageListing(HostFile& image, const Catalogue& catalogue, std::vector<ListedFile>& files) {
  files = ListCatalogue(catalogue);
  for (ListedFile& f : files) {
    if (f.entry.type != 'B') continue;
    // A failed read ends the pass with the list already filled but later autostart lines unset.
    if (!ReadAutostartLine(image, f.entry, f.autostartLine, f.autostartUnknown)) return false;
  }
  return true;
}

std::string EntryShortName(const CatalogueEntry& e) {
  std::string name(e.name.begin(), e.name.end());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  name += '.';
  name += static_cast<char>(e.type);
  return name;
}

int FindCatalogueEntry(const Catalogue& catalogue, std::string_view text) {
  const int end = CatalogueEnd(catalogue);
  // A number out of range, such as "#200", gives -1 without trying names. "#12.C" is not all
  // digits, so it is compared as a name.
  if (text.size() >= 2 && text[0] == '#') {
    int index = -1;
    auto digits = text.substr(1);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // "#12" is an index; a name that merely begins with "#" is matched below.
    if (ec == std::errc{} && ptr == digits.data() + digits.size())
      return index >= 0 && index < end ? index : -1;
  }
  for (int i = 0; i < end; ++i)
    if (EntryShortName(EntryAt(catalogue, i)) == text) return i;
  return -1;
}

// Reading an image's catalogue into records as an image panel lists them:
// every entry before the end mark (deleted ones included) with the values
// the panel shows and, for BASIC programs, the autostart line. Also the
// naming of catalogue entries by "name.T" or "#N" used by the batch tool.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trd.h"

struct ListedFile {
  int index = 0;             // catalogue index, 0..127
  CatalogueEntry entry;      // the 16 bytes as stored
  uint16_t start = 0;        // type #: its low byte only
  uint16_t length = 0;       // type #: SectorCount x 256
  int32_t size = 0;          // start for type B, otherwise length
  bool deleted = false;      // first name byte 1
  bool autostartUnknown = false;  // type B: no trailer where it should be
  uint16_t autostartLine = 0;     // type B: the line after the trailer, else 0
};

// The values of one entry without the autostart lookup.
ListedFile ListEntry(const CatalogueEntry& entry, int index);
// Every entry before the end mark, or all 128, without the autostart lookup.
std::vector<ListedFile> ListCatalogue(const Catalogue& catalogue);

enum class AutostartPlace {
  Unknown,  // first sector above 15, or first track 0 or above 159
  Beyond,   // the trailer position lies past 0x9FFFC: not looked for
  Inside,   // the 4 bytes at the position can be read
};
// Where the AutostartTrailer of a type B entry would be: 4096 x track +
// 256 x sector + Start.
AutostartPlace LocateAutostart(const CatalogueEntry& entry, uint32_t& position);
// Reads the trailer of a type B entry: the line when the marker 0x80 0xAA
// is there, unknown when it is not or the place is out of range. False
// only on a failed read.
bool ReadAutostartLine(HostFile& image, const CatalogueEntry& entry, uint16_t& line,
                       bool& unknown);

// The catalogue of an open, valid image as the panel lists it, with the
// autostart lines of BASIC programs.
bool ReadImageListing(HostFile& image, std::vector<ListedFile>& files);
// The same from a catalogue already read.
bool ReadImageListing(HostFile& image, const Catalogue& catalogue, std::vector<ListedFile>& files);

// The entry's name without trailing spaces, a dot and the type letter:
// "boot.B".
std::string EntryShortName(const CatalogueEntry& entry);
// Finds the entry that a "name.T" or "#N" text names among the entries
// before the end mark: the first match in catalogue order, or -1.
int FindCatalogueEntry(const Catalogue& catalogue, std::string_view text);

// The ZX BASIC lister: a program's bytes in, 80-byte listing records out,
// with the keywords spelled out and the hidden number forms and colour
// controls left out. Also the choice of the bytes to list for an entry (a
// BASIC file, any file taken as BASIC, or the program inside a 48K memory
// image) and the paging of the listing. No screen here: the view and the
// batch tool share it.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trd.h"
#include "platform/hostfile.h"
#include "viewer/session_core.h"

constexpr int ListingRecordSize = 80;
constexpr int ListingPageRows = 23;

// The keyword spellings of the codes 165 (RND) to 255 (COPY).
constexpr uint8_t FirstKeywordCode = 165;
extern const std::array<std::string_view, 91> TokenTable;

// 1..9999 right-aligned in four columns; from 10000 on the character
// 48 + n / 1000 and n mod 1000 in three digits (16384 gives "@384").
std::string LineNumberText(unsigned lineNumber);

enum class ListingKind { Basic, Extended };

// The listing: RecordCount() records of 80 bytes, each line's last record
// padded with spaces. Bytes are code page 437 codes; 144..164 are the
// user-defined graphics A to U, shown as those letters.
struct BasicListing {
  std::string records;
  // The first record of each BASIC line, ascending.
  std::vector<uint32_t> lineStarts;
  uint32_t RecordCount() const { return static_cast<uint32_t>(records.size() / ListingRecordSize); }
};

// Lists the bytes; never reads past them. With stopAtVariables a line
// number of 16384 or more (the variables area) ends the listing.
void ListBasicProgram(std::span<const uint8_t> bytes, bool stopAtVariables, BasicListing& listing);

// The BASIC system variables the check reads, from the 107 bytes of memory
// at address 23627 (file offset 7243 of a memory image).
constexpr uint32_t SystemVariablesOffset = 7243;
constexpr uint32_t SystemVariablesSize = 107;
struct SystemVariables {
  uint16_t vars = 0, chans = 0, prog = 0, eLine = 0, worksp = 0, stkBot = 0, stkEnd = 0, ramTop = 0;
};
SystemVariables DecodeSystemVariables(std::span<const uint8_t, SystemVariablesSize> memory);
// The areas in their order: CHANS < PROG <= VARS <= E_LINE, VARS <= WORKSP
// <= STKBOT <= STKEND < RAMTOP, and the program inside the image (PROG at
// 16384 or above).
bool SystemVariablesInOrder(const SystemVariables& v);

// Which bytes of the file's data are listed, and the stop rule.
struct BasicSource {
  uint32_t offset = 0;  // from the file's first byte
  uint32_t count = 0;
  bool stopAtVariables = true;
};
// The choice for an entry that is not a memory image: Length bytes, or for
// the extended listing Start bytes of a type 'B' file whose Start is not
// above its Length, without the stop rule.
BasicSource ChooseBasicSource(const CatalogueEntry& entry, ListingKind kind);
// The choice inside a memory image: VARS - PROG bytes from PROG; false
// when the system variables are out of order.
bool ChooseMemoryImageSource(const SystemVariables& v, ListingKind kind, BasicSource& source);

enum class BasicReadResult { Ok, SystemDestroyed, ReadFailed };
// Reads the bytes to list from an open image, at the file's first sector.
// The count is cut to the file's own sectors and to the image, so a length
// that lies never reaches another file's data. ReadFailed leaves the host
// error in *error.
BasicReadResult ReadBasicProgram(HostFile& image, const CatalogueEntry& entry, ListingKind kind,
                                 std::vector<uint8_t>& bytes, bool& stopAtVariables, int* error);

// Writes the records to the work file from its current position, a block
// at a time; false on a short write (a full disk), with the error in *error.
bool WriteListingRecords(HostFile& file, const BasicListing& listing, int* error);

// The page keys and the top record they lead to: false when the key
// changes nothing (the page is then not drawn again).
enum class ListingKey { Home, Up, PgUp, End, Down, PgDn };
bool MoveListingTop(ListingKey key, uint32_t recordCount, uint32_t& top);

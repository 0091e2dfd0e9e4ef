// TRD images: the layout of a TR-DOS disk held sector by sector in one host
// file, its catalogue and disk-information sector, the validity tests and
// the byte-level rules for adding, deleting and restoring files.
//
// Images are read and written in place; a run of sectors that follow each
// other moves in one transfer, as do the catalogue and the
// disk-information sector.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/messages.h"
#include "platform/hostfile.h"

constexpr uint32_t SectorSize = 256;
constexpr int TrackSectors = 16;
constexpr int DiskTracks = 160;
constexpr int DiskSectors = 2560;                    // logical sectors 0..2559
constexpr uint32_t TrdImageSize = 655360;            // DiskSectors * SectorSize
constexpr int FirstDataSector = 16;                  // track 1, sector 0
constexpr int CatalogueEntries = 128;
constexpr uint32_t CatalogueEntrySize = 16;
constexpr uint32_t CatalogueSize = 2048;             // track 0, sectors 0..7
constexpr uint32_t DiskInfoOffset = 2048;            // track 0, sector 8
constexpr uint32_t SystemAreaSize = 4096;            // the whole of track 0

// Offsets within the disk-information sector.
constexpr int InfoFirstFreeSector = 0xE1;
constexpr int InfoFirstFreeTrack = 0xE2;
constexpr int InfoDiskType = 0xE3;
constexpr int InfoFileCount = 0xE4;
constexpr int InfoFreeSectors = 0xE5;  // 16-bit
constexpr int InfoTrDosId = 0xE7;
constexpr int InfoDeletedCount = 0xF4;
constexpr int InfoTitle = 0xF5;        // 8 bytes
constexpr uint8_t DiskType80x2 = 0x16;
constexpr uint8_t TrDosIdByte = 0x10;

constexpr uint8_t EndMark = 0;      // first name byte of a free entry
constexpr uint8_t DeletedMark = 1;  // first name byte of a deleted entry

using Sector = std::array<uint8_t, SectorSize>;
using Catalogue = std::array<uint8_t, CatalogueSize>;
// The first 14 bytes of a catalogue entry (Name, Type, Start, Length,
// SectorCount): what an SCL record and a new entry's header hold.
using EntryHeader = std::array<uint8_t, 14>;

struct CatalogueEntry {
  std::array<uint8_t, 8> name{};
  uint8_t type = 0;
  uint16_t start = 0;
  uint16_t length = 0;
  uint8_t sectorCount = 0;
  uint8_t firstSector = 0;
  uint8_t firstTrack = 0;
};

CatalogueEntry DecodeEntry(std::span<const uint8_t, 16> bytes);
std::array<uint8_t, 16> EncodeEntry(const CatalogueEntry& entry);
EntryHeader HeaderOf(const CatalogueEntry& entry);
CatalogueEntry EntryAt(const Catalogue& catalogue, int index);
// Index of the first entry whose first byte is 0, or 128 when there is none.
int CatalogueEnd(const Catalogue& catalogue);
inline bool IsDeleted(const CatalogueEntry& e) { return e.name[0] == DeletedMark; }
// 16 x FirstTrack + FirstSector.
inline int FirstLogicalSector(const CatalogueEntry& e) {
  return TrackSectors * e.firstTrack + e.firstSector;
}
// The bad-entry rule: sector above 15, track 0 or above 159, no sectors, or
// a run past the last sector of the disk.
bool IsBadAllocation(const CatalogueEntry& entry);
// Whether the entry's run of sectors lies inside the image file at all
// (track 0 included), so that its data can be read without leaving it.
bool RunInsideImage(const CatalogueEntry& entry);
// The 8 name bytes as stored, then "<", the type letter, ">".
std::string EntryLabel(const CatalogueEntry& entry);
// Start for type B, SectorCount x 256 for type #, Length otherwise.
uint32_t EntryShownSize(const CatalogueEntry& entry);

struct DiskInfoSector {
  uint8_t firstFreeSector = 0;
  uint8_t firstFreeTrack = 0;
  uint8_t diskType = 0;
  uint8_t fileCount = 0;
  uint16_t freeSectors = 0;
  uint8_t trDosId = 0;
  uint8_t deletedCount = 0;
  std::array<uint8_t, 8> title{};
};

DiskInfoSector DecodeDiskInfo(const Sector& sector);
// Writes the fields into the sector; every other byte stays as it was.
void EncodeDiskInfo(const DiskInfoSector& info, Sector& sector);
// The disk-information sector of a blank image with the given title (its
// first 8 characters, padded with spaces).
Sector BlankDiskInfo(std::string_view title);

// Sector-level access to an open image; false on a failed transfer (the
// file's Error() tells why).
bool ReadImageSector(HostFile& image, int logicalSector, Sector& sector);
bool WriteImageSector(HostFile& image, int logicalSector, const Sector& sector);
bool ReadCatalogue(HostFile& image, Catalogue& catalogue);
bool WriteCatalogue(HostFile& image, const Catalogue& catalogue);
bool ReadDiskInfo(HostFile& image, Sector& sector);
bool WriteDiskInfo(HostFile& image, const Sector& sector);

// IsValidTrd on a file already open: exactly 655,360 bytes, disk type 0x16
// and TR-DOS id 0x10. When it fails and reason is given, it says why.
bool CheckTrdFile(HostFile& file, std::string* reason = nullptr);

// The first nine sectors of an image, read in one transfer: the catalogue
// and the disk-information sector, all a listing or a check of many images
// needs from most of them.
struct TrdHead {
  Catalogue catalogue{};
  Sector info{};
};
bool ReadTrdHead(HostFile& image, TrdHead& head);
// CheckTrdFile on an image opened for reading, from the size its open found
// and its head (null when the head could not be read).
bool CheckTrdHead(const HostFile& image, const TrdHead* head, std::string* reason = nullptr);
bool IsValidTrd(const std::string& path);

// Opens an image for a command: read-only, or for reading and writing with
// the panel's rules (a read-only file asks for its protection to be
// removed), then tests it with IsValidTrd.
bool OpenTrdImage(const std::string& path, bool forWriting, HostFile& image,
                  CoreMessage* message);

struct WriteBatch {
  int firstFree = 0;    // the first free logical sector F
  int freeSectors = 0;  // sectors still free
  int freeEntries = 0;  // catalogue entries still free by FileCount
  int entryCount = 0;   // entries before the end mark; the next goes here
};

// First free sector, free sectors (2560 - F, or 0 when F lies outside the
// data area 16..2560) and free entries (128 - FileCount, at least 0). The
// entry count is left for the caller.
bool ReadFreeSpace(HostFile& image, WriteBatch& batch);
bool ReadFreeSpace(const std::string& path, WriteBatch& batch, int* error);
// A batch for an open image: ReadFreeSpace and the catalogue's entry count.
bool StartWriteBatch(HostFile& image, WriteBatch& batch);
// The entries that can really be added: free entries by FileCount, but
// never past the 128th catalogue slot.
int BatchEntriesLeft(const WriteBatch& batch);

struct CatalogueScan {
  int freeSectors = 0;      // 2560 - E (negative when entries run past the disk)
  int fileCount = 0;
  int deletedCount = 0;
  int firstFreeTrack = 0;   // E div 16
  int firstFreeSector = 0;  // E mod 16
};

void ScanCatalogue(const Catalogue& catalogue, CatalogueScan& scan);
// Opens the image for reading and writing; returns the open's error code,
// and fills scan only when it is 0.
int ScanCatalogue(const std::string& path, CatalogueScan& scan);

// True when every live entry lies on the disk; else BadAllocation naming
// the first bad entry.
bool CheckAllocation(const Catalogue& catalogue, CoreMessage* message);
// True when no two tested entries share a sector; else SameSectors naming
// the earlier owner first. Sectors of a run outside 16..2559 are not
// tested or recorded (only deleted entries can have them after
// CheckAllocation), so the owner table is never left.
bool CheckOverlaps(const Catalogue& catalogue, bool includeDeleted, CoreMessage* message);
// The sectors 16..2559 that entries before the end mark own (deleted ones
// included when asked), clipped to that range: owned[s - 16].
using SectorOwners = std::array<bool, DiskSectors - FirstDataSector>;
void MarkOwnedSectors(const Catalogue& catalogue, bool includeDeleted, SectorOwners& owned);
// The first entry before the end mark (deleted ones included) that owns a
// sector of the run [from, from + count), or -1 when none does.
int EntryOwningRun(const Catalogue& catalogue, int from, int count);

// A field of the disk-information sector whose stored value differs from
// what the catalogue implies (ScanCatalogue), named as the Information
// dialog labels it.
struct InfoDisagreement {
  const char* field = "";
  int stored = 0;
  int implied = 0;
};
using InfoDisagreements = std::array<InfoDisagreement, 5>;
// Compares free sectors, number of files, deleted files, first free track
// and first free sector, in that order; returns how many disagree.
int CompareDiskInfo(const Catalogue& catalogue, const Sector& info, InfoDisagreements& found);
// The first entry (deleted ones included) that owns a sector at or after
// the first free sector the disk-information sector gives, or -1: an add
// would write over that entry.
int EntryInFreeSpace(const Catalogue& catalogue, const Sector& info);

// Entries follow each other from logical sector 16 without gaps and none
// is deleted.
bool IsPacked(const Catalogue& catalogue);

// A whole .trd file about to be written into an image: ok with the number
// and total sectors of its live files, or WrongTrd / TrdFatError.
bool MeasureTrdSource(HostFile& source, int& files, int& sectors, CoreMessage* message);

// Appends one file: sectorCount sectors from the source starting at
// sourceOffset go to the batch's first free sector, then the entry goes to
// the catalogue at the entry count together with the updated
// disk-information sector, in one write. The data are flushed to the disk
// before that write and the write after it, so that a cut at any point, a
// dead machine included, leaves at worst unused sectors: the file becomes
// visible with the final write.
// Refuses, before writing anything, a file that does not fit
// (NoRoomToCopy), a catalogue that is full whatever FileCount says
// (DirectoryFull), a target run that holds sectors of an existing entry
// (FreeSpaceInUse, a damaged disk-information sector) and a name whose
// first byte is an end mark or deleted mark (ReservedName, naming the
// source); a failed transfer gives IoError.
bool AppendFile(HostFile& dest, WriteBatch& batch, const EntryHeader& header, HostFile& source,
                uint32_t sourceOffset, CoreMessage* message);
// AppendFile with the sectors in memory (exactly SectorCount x 256 bytes);
// sourceName names the file in a ReservedName message.
bool AppendFileBytes(HostFile& dest, WriteBatch& batch, const EntryHeader& header, std::span<const uint8_t> bytes,
                     const std::string& sourceName, CoreMessage* message);
// Appends files whose sectors follow each other in the source from
// sourceOffset (an SCL archive's data), with the result and message of
// AppendFile for each in turn, but in runs: the sectors of every file that
// fits go out in one write and their entries with the disk-information
// sector in one more. A cut leaves the files before the run, at worst with
// unused sectors after them; a file that AppendFile would refuse ends the
// run and is refused as it would be.
bool AppendFiles(HostFile& dest, WriteBatch& batch, std::span<const EntryHeader> headers, HostFile& source,
                 uint32_t sourceOffset, CoreMessage* message);
// AppendFiles for files that lie anywhere in the source: file k's sectors
// start at offsets[k] (a TRD image's files, copied or added). They go into
// the image one after another as the run of AppendFiles, so a whole batch
// costs one data flush and one catalogue write.
bool AppendFilesFrom(HostFile& dest, WriteBatch& batch, std::span<const EntryHeader> headers, HostFile& source,
                     std::span<const uint32_t> offsets, CoreMessage* message);

// The first name byte becomes 1 and DeletedCount rises by 1 (it stays at
// 255); nothing else changes. Both bytes go out in one write, so a failure
// leaves neither changed.
bool MarkDeleted(HostFile& image, int index);
// The character becomes the first name byte (0 and 1 are refused, they
// would end the catalogue or keep the entry deleted); DeletedCount falls
// by 1 unless it is 0. One write, as for MarkDeleted.
bool RestoreDeleted(HostFile& image, int index, uint8_t character);

// A blank image's bytes: zeros but the disk-information sector.
std::vector<uint8_t> BlankImageBytes(std::string_view title);
// Writes a blank image into a file open for writing, from its start.
bool FormatBlankFile(HostFile& file, std::string_view title);
// Creates or overwrites the file with a blank image. A write that fails
// (a full disk) erases the partial file; the error goes to *error.
bool FormatBlank(const std::string& path, std::string_view title, int* error);

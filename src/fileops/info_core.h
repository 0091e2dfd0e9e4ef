// The disk-information sector as the Information dialog and the batch tool
// edit it: six values (title, free sectors, number of files, deleted files,
// first free track and sector), the range each may take, and writing them
// back. Nothing is corrected automatically: what is accepted is written.
#pragma once
#include <string>
#include <string_view>

#include "formats/messages.h"
#include "formats/trd.h"

struct DiskInfoValues {
  std::string title;  // at most 8 characters, trailing spaces removed
  int freeSectors = 0;
  int fileCount = 0;
  int deletedCount = 0;
  int firstFreeTrack = 0;
  int firstFreeSector = 0;
};

enum class InfoField { Title, FreeSectors, FileCount, DeletedCount, FirstFreeTrack, FirstFreeSector };
constexpr int InfoFieldCount = 6;

struct InfoFieldRange {
  int min = 0;
  int max = 0;
  int inputLength = 0;  // characters the dialog's field takes
};
// The title takes any text of up to 8 characters; its range is unused.
constexpr InfoFieldRange InfoRanges[InfoFieldCount] = {
    {0, 0, 8}, {0, 2544, 4}, {0, 128, 3}, {0, 128, 3}, {1, 160, 3}, {0, 15, 2},
};

// Decimal digits only, nothing else, and within min..max.
bool ParseDecimal(std::string_view text, int min, int max, int& value);

DiskInfoValues InfoValuesOf(const Sector& sector);
// The values into the sector (the title padded with spaces to 8); the other
// 239 bytes stay as they are.
void PutInfoValues(const DiskInfoValues& values, Sector& sector);
// The value of a field as the dialog shows it: the title, or the number.
std::string InfoFieldText(const DiskInfoValues& values, InfoField field);

// Checks a field's text; when good, takes it into the values. The title is
// always good (at most 8 characters, trailing spaces removed). A number
// must lie in its range, and the first free track may be 160 only while
// the first free sector value is 0.
bool TakeInfoField(InfoField field, std::string_view text, DiskInfoValues& values);

// Reads the disk-information sector of a valid image and what its
// catalogue implies (ScanCatalogue); the image is only read, so that a
// read-only one can be looked at (WriteDiskInfoOf refuses to change it).
bool ReadDiskInfoOf(const std::string& imagePath, Sector& sector, CatalogueScan& scan, CoreMessage* message);
// Writes the sector back in one transfer (a failure leaves the old one) and
// flushes it.
bool WriteDiskInfoOf(const std::string& imagePath, const Sector& sector, CoreMessage* message);

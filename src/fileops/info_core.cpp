/*
 * Converts the disk-information sector to editable values and back, checks typed texts, and reads
 * or writes the sector in an image named by its path. The usual path is ReadDiskInfoOf,
 * InfoValuesOf, TakeInfoField for each text, PutInfoValues and WriteDiskInfoOf. Each of the two
 * image functions opens the image itself, so none is held open during editing.
 */
#include "fileops/info_core.h"

#include <algorithm>

bool ParseDecimal(std::string_view text, int min, int max, int& value) {
  // Nine digits at most keep the sum at 999999999 or below, which fits a 32-bit long. Leading
  // zeros pass, so "007" is 7, while a sign or space is refused. The caller's value is set on
  // success alone.
  if (text.empty() || text.size() > 9) return false;
  long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number < min || number > max) return false;
  value = static_cast<int>(number);
  return true;
}

static std::string TrimTrailingSpaces(std::string_view text) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

DiskInfoValues InfoValuesOf(const Sector& sector) {
  const DiskInfoSector info = DecodeDiskInfo(sector);
  DiskInfoValues v;
  v.title = TrimTrailingSpaces(std::string_view(reinterpret_cast<const char*>(info.title.data()), 8));
  v.freeSectors = info.freeSectors;
  v.fileCount = info.fileCount;
  v.deletedCount = info.deletedCount;
  v.firstFreeTrack = info.firstFreeTrack;
  v.firstFreeSector = info.firstFreeSector;
  return v;
}

// The sector is decoded first so that what the six values do not cover is carried over. The casts
// rely on values already in range, as TakeInfoField leaves them.
void PutInfoValues(const DiskInfoValues& v, Sector& sector) {
  DiskInfoSector info = DecodeDiskInfo(sector);
  info.title.fill(' ');
  std::copy_n(v.title.begin(), std::min<size_t>(v.title.size(), 8), info.title.begin());
  info.freeSectors = static_cast<uint16_t>(v.freeSectors);
  info.fileCount = static_cast<uint8_t>(v.fileCount);
  info.deletedCount = static_cast<uint8_t>(v.deletedCount);
  info.firstFreeTrack = static_cast<uint8_t>(v.firstFreeTrack);
  info.firstFreeSector = static_cast<uint8_t>(v.firstFreeSector);
  EncodeDiskInfo(info, sector);
}

// Gives the place of a number inside v, so that reading and storing share one switch. The title
// has no number and gives null.
static int* NumberOf(DiskInfoValues& v, InfoField field) {
  switch (field) {
    case InfoField::Title: return nullptr;
    case InfoField::FreeSectors: return &v.freeSectors;
    case InfoField::FileCount: return &v.fileCount;
    case InfoField::DeletedCount: return &v.deletedCount;
    case InfoField::FirstFreeTrack: return &v.firstFreeTrack;
    case InfoField::FirstFreeSector: return &v.firstFreeSector;
  }
  return nullptr;
}

std::string InfoFieldText(const DiskInfoValues& values, InfoField field) {
  // NumberOf needs a changeable object, so it gets a copy.
  DiskInfoValues copy = values;
  const int* number = NumberOf(copy, field);
  return number ? std::to_string(*number) : values.title;
}

bool TakeInfoField(InfoField field, std::string_view text, DiskInfoValues& values) {
  if (field == InfoField::Title) {
    values.title = TrimTrailingSpaces(text.substr(0, std::min<size_t>(text.size(), 8)));
    return true;
  }
  // The table is indexed by the enum's value, so its rows must keep the order of InfoField.
  const InfoFieldRange& range = InfoRanges[static_cast<int>(field)];
  int value = 0;
  if (!ParseDecimal(text, range.min, range.max, value)) return false;
  // Track 160 holds nothing: it can only be the end of a full disk.
  if (field == InfoField::FirstFreeTrack && value == 160 && values.firstFreeSector != 0) return false;
  *NumberOf(values, field) = value;
  return true;
}

bool ReadDiskInfoOf(const std::string& imagePath, Sector& sector, CatalogueScan& scan, CoreMessage* message) {
  HostFile image;
  if (!OpenTrdImage(imagePath, false, image, message)) return false;
  Catalogue catalogue;
  if (!ReadDiskInfo(image, sector) || !ReadCatalogue(image, catalogue))
    return ReportIoError(message, image.Error(), imagePath);
  ScanCatalogue(catalogue, scan);
  return true;
}

bool WriteDiskInfoOf(const std::string& imagePath, const Sector& sector, CoreMessage* message) {
  HostFile image;
  if (!OpenTrdImage(imagePath, true, image, message)) return false;
  // A failed flush counts as a failed write, because the data may not have reached the disk.
  if (!WriteDiskInfo(image, sector) || !image.Sync()) return ReportIoError(message, image.Error(), imagePath);
  return true;
}

#include "fileops/pad_core.h"

#include "formats/trd.h"
#include "platform/dospath.h"
#include "platform/hostfs.h"

namespace {

bool Refuse(std::string* reason, std::string why) {
  if (reason) *reason = std::move(why);
  return false;
}

}  // namespace

bool IsShortenedImage(HostFile& file, std::string* reason) {
  const uint32_t size = file.Size();
  if (size >= TrdImageSize) return Refuse(reason, "the file is " + std::to_string(size) + " bytes long, not shorter than an image");
  if (size < DiskInfoOffset + SectorSize)
    return Refuse(reason, "the file is " + std::to_string(size) + " bytes long, too short to hold the disk-information sector");
  if (size % SectorSize != 0)
    return Refuse(reason, "the file is " + std::to_string(size) + " bytes long, not a whole number of sectors");
  Sector info{};
  Catalogue catalogue{};
  if (!ReadDiskInfo(file, info) || !ReadCatalogue(file, catalogue)) return Refuse(reason, "the file cannot be read");
  if (info[InfoDiskType] != DiskType80x2) return Refuse(reason, "the disk type is not 80 tracks, double-sided");
  if (info[InfoTrDosId] != TrDosIdByte) return Refuse(reason, "the TR-DOS id is missing");
  if (info[InfoFileCount] > CatalogueEntries) return Refuse(reason, "the file count is above 128");
  if (info[InfoFirstFreeSector] >= TrackSectors) return Refuse(reason, "the first free sector is not a sector of a track");
  const int firstFree = TrackSectors * info[InfoFirstFreeTrack] + info[InfoFirstFreeSector];
  if (firstFree < FirstDataSector || firstFree > DiskSectors) return Refuse(reason, "the first free sector lies outside the data area");
  const int freeSectors = info[InfoFreeSectors] | (info[InfoFreeSectors + 1] << 8);
  if (freeSectors != DiskSectors - firstFree)
    return Refuse(reason, "the free sector count disagrees with the first free sector");
  if (static_cast<uint64_t>(firstFree) * SectorSize > size)
    return Refuse(reason, "used sectors are missing (the first free sector lies past the end of the file)");
  const int end = CatalogueEnd(catalogue);
  for (int i = 0; i < end; ++i) {
    const CatalogueEntry e = EntryAt(catalogue, i);
    if (IsDeleted(e)) continue;
    if (FirstLogicalSector(e) + e.sectorCount > firstFree || e.firstSector >= TrackSectors)
      return Refuse(reason, "file #" + std::to_string(i) + " lies past the used sectors");
  }
  return true;
}

PadResult PadImage(const std::string& path, std::string* reason) {
  if (IsHostDirectory(path)) {
    if (reason) *reason = "it is a directory";
    return PadResult::CantOpen;
  }
  // A pipe or a device is no image: refused as one that cannot be opened,
  // not as a read-only one.
  if (IsSpecialHostFile(path)) {
    if (reason) *reason = "it is not a regular file";
    return PadResult::CantOpen;
  }
  HostFile file;
  if (!file.Open(path, HostFile::Mode::ReadWrite)) {
    if (file.Error() == ErrAccessDenied) return PadResult::ReadOnly;
    if (reason) *reason = "it cannot be opened";
    return PadResult::CantOpen;
  }
  if (!IsShortenedImage(file, reason)) return PadResult::NotShortened;
  // One change of size: the file is either as it was or whole, with zeros
  // after the bytes it held. When the longer file cannot be flushed it is
  // cut back to its old size, so that a failure changes nothing (or, should
  // even that fail, leaves it whole).
  const uint32_t size = file.Size();
  if (!file.Truncate(TrdImageSize)) {
    if (reason) *reason = "the file could not be extended";
    return PadResult::IoError;
  }
  if (!file.Sync()) {
    if (file.Truncate(size)) file.Sync();
    if (reason) *reason = "the file could not be flushed to the disk";
    return PadResult::IoError;
  }
  return PadResult::Padded;
}

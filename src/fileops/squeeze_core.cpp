/*
 * Packs or cleans a disk image once its catalogue has passed the checks. Both commands open the
 * image through OpenForMaintenance and then run the allocation and overlap checks before the first
 * write. SqueezeImage reads the whole image, has BuildSqueezed lay out a packed copy in memory and
 * swaps that in for the file, while CleanImage writes its zeros straight into the open image.
 */
#include "fileops/squeeze_core.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fileops/hostpaths_core.h"
#include "formats/trd.h"
#include "platform/dospath.h"
#include "platform/filereplace.h"

constexpr size_t CopyBlock = 2048;

// Opens the image for reading and writing and reads its catalogue.
static bool OpenForMaintenance(const std::string& path, HostFile& image, Catalogue& catalogue,
                               CoreMessage* message) {
  // A directory, pipe or device is no image, whatever its permission bits.
  if (IsHostDirectory(path) || IsSpecialHostFile(path))
    return Report(message, MessageKind::CantOpenFile, path);
  if (!image.Open(path, HostFile::Mode::ReadWrite)) {
    if (image.Error() == ErrAccessDenied) return Report(message, MessageKind::RemoveReadOnly);
    return Report(message, MessageKind::CantOpenFile, path);
  }
  if (!CheckTrdFile(image)) return Report(message, MessageKind::WrongTrd);
  if (!ReadCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), path);
  return true;
}

static bool SqueezeChecks(const Catalogue& catalogue, CoreMessage* message) {
  // Deleted entries are left out of the overlap check because squeezing drops them.
  if (!CheckAllocation(catalogue, message) || !CheckOverlaps(catalogue, false, message)) return false;
  if (IsPacked(catalogue)) return Report(message, MessageKind::DiskSqueezed);
  return true;
}

bool CheckSqueeze(const std::string& imagePath, CoreMessage* message) {
  HostFile image;
  Catalogue catalogue;
  return OpenForMaintenance(imagePath, image, catalogue, message) && SqueezeChecks(catalogue, message);
}

// The squeezed image, built whole from the old one read whole: track 0 as
// zeros but the disk-information sector and the rest of its sector run,
// the live files in catalogue order, the old sectors after them.
static std::vector<uint8_t> BuildSqueezed(const std::vector<uint8_t>& old, const Catalogue& catalogue) {
  std::vector<uint8_t> fresh(TrdImageSize, 0);
  Catalogue packed{};
  int next = FirstDataSector;
  int live = 0;
  const int end = CatalogueEnd(catalogue);
  for (int i = 0; i < end; ++i) {
    CatalogueEntry e = EntryAt(catalogue, i);
    if (IsDeleted(e)) continue;
    // Taken before the two fields it is worked out from are overwritten.
    const int from = FirstLogicalSector(e);
    // Example: a first file of 20 sectors goes to logical sector 16, which is track 1, sector 0,
    // and moves next to 36, so the second starts at track 2, sector 4.
    e.firstSector = static_cast<uint8_t>(next % TrackSectors);
    e.firstTrack = static_cast<uint8_t>(next / TrackSectors);
    const auto bytes = EncodeEntry(e);
    std::copy(bytes.begin(), bytes.end(), packed.begin() + CatalogueEntrySize * live);
    // CheckAllocation has kept every live run inside the disk.
    std::copy_n(old.begin() + SectorSize * from, SectorSize * e.sectorCount, fresh.begin() + SectorSize * next);
    next += e.sectorCount;
    ++live;
  }
  // The tail keeps its old position as well as its contents; when next has reached DiskSectors
  // there is nothing to copy.
  std::copy(old.begin() + SectorSize * next, old.end(), fresh.begin() + SectorSize * next);
  std::copy(packed.begin(), packed.end(), fresh.begin());

  // Copied before the new disk-information sector is put on top; the other way round the old
  // counts would come back.
  std::copy_n(old.begin() + DiskInfoOffset, CopyBlock, fresh.begin() + DiskInfoOffset);
  Sector infoBytes;
  std::copy_n(old.begin() + DiskInfoOffset, infoBytes.size(), infoBytes.begin());
  DiskInfoSector info = DecodeDiskInfo(infoBytes);
  info.deletedCount = 0;
  info.fileCount = static_cast<uint8_t>(live);
  info.firstFreeSector = static_cast<uint8_t>(next % TrackSectors);
  info.firstFreeTrack = static_cast<uint8_t>(next / TrackSectors);
  // With next at 36 this gives 2,560 - 36 = 2,524 free sectors, and the first free one is track 2,
  // sector 4.
  info.freeSectors = static_cast<uint16_t>(DiskSectors - next);
  EncodeDiskInfo(info, infoBytes);
  std::copy(infoBytes.begin(), infoBytes.end(), fresh.begin() + DiskInfoOffset);
  return fresh;
}

bool ReportReplaceFailure(CoreMessage* message, const std::string& imagePath, const ReplaceOutcome& outcome) {
  // The order matters: a kept journal is reported first, with its own file name, whatever else the
  // outcome says. message may be null, so the error is set only when there is one.
  if (outcome.journalKept) {
    Report(message, MessageKind::IoError, imagePath, outcome.journal);
    if (message) message->error = outcome.error;
    return false;
  }
  if (outcome.refused && !outcome.replaced) return Report(message, MessageKind::CantCreateTemp);
  // Only a full disk is "no room"; any other failure is the I/O error it is.
  if (outcome.error == ErrDiskFull && !outcome.replaced) return Report(message, MessageKind::NoRoomForTemp);
  return ReportIoError(message, outcome.error, outcome.failedPath);
}

bool SqueezeImage(const std::string& imagePath, CoreMessage* message) {
  HostFile image;
  Catalogue catalogue;
  if (!OpenForMaintenance(imagePath, image, catalogue, message) || !SqueezeChecks(catalogue, message))
    return false;
  std::vector<uint8_t> old(TrdImageSize);
  if (!image.ReadAt(0, old.data(), old.size())) return ReportIoError(message, image.Error(), imagePath);
  // The old image is wholly in memory by now, so the file is closed before its path is replaced.
  image.Close();
  const std::vector<uint8_t> fresh = BuildSqueezed(old, catalogue);
  ReplaceOutcome outcome;
  if (!ReplaceHostFileContents(imagePath, fresh, "squeeze", &outcome))
    return ReportReplaceFailure(message, imagePath, outcome);
  return true;
}

bool CleanImage(const std::string& imagePath, CoreMessage* message) {
  HostFile image;
  Catalogue catalogue;
  if (!OpenForMaintenance(imagePath, image, catalogue, message)) return false;
  // Deleted entries take part here, unlike in a squeeze, because their sectors are to survive the
  // cleaning.
  if (!CheckAllocation(catalogue, message) || !CheckOverlaps(catalogue, true, message)) return false;

  const int end = CatalogueEnd(catalogue);
  std::fill(catalogue.begin() + CatalogueEntrySize * end, catalogue.end(), 0);
  if (!WriteCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), imagePath);

  SectorOwners owned;
  MarkOwnedSectors(catalogue, true, owned);
  // Each run of free sectors is zeroed by one write.
  const std::vector<uint8_t> zeros(SectorSize * (DiskSectors - FirstDataSector), 0);
  // owned counts from the first data sector, so logical sector 16 is owned[0]. If 36 to 2,559 are
  // free, s stops at 36, to runs to 2,560, and one write clears 2,524 sectors from byte 9,216.
  for (int s = FirstDataSector; s < DiskSectors;) {
    if (owned[s - FirstDataSector]) {
      ++s;
      continue;
    }
    int to = s + 1;
    while (to < DiskSectors && !owned[to - FirstDataSector]) ++to;
    if (!image.WriteAt(SectorSize * static_cast<uint32_t>(s), zeros.data(), SectorSize * static_cast<size_t>(to - s)))
      return ReportIoError(message, image.Error(), imagePath);
    s = to;
  }
  return true;
}

/*
 * Turns catalogue entries of an open image into an SCL archive or a HoBeta file. Both take the
 * same path: GatherEntries checks all the indices, CreateTarget then makes the file, and headers
 * and sectors are streamed through Put, which keeps a running byte sum. The SCL archive ends with
 * that sum as its checksum. Once the target exists, a failed transfer goes through Abandon, which
 * removes the partial file and reports the error.
 */
#include "fileops/extract_core.h"

#include <cstring>
#include <vector>

#include "fileops/hostpaths_core.h"
#include "formats/hobeta.h"
#include "formats/scl.h"

// Reads the entries and checks that their data can be read from the image.
static bool GatherEntries(HostFile& image, std::span<const int> indices, std::vector<CatalogueEntry>& entries,
                   CoreMessage* message) {
  // The SCL header holds the file count in one byte, so the limit is tested before anything is
  // read. HoBeta passes a single index and stays below it.
  if (indices.size() > static_cast<size_t>(SclMaxFiles)) return Report(message, MessageKind::None);
  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), image.Path());
  const int end = CatalogueEnd(catalogue);
  for (int index : indices) {
    if (index < 0 || index >= end) return Report(message, MessageKind::None);
    const CatalogueEntry e = EntryAt(catalogue, index);
    if (!RunInsideImage(e)) return Report(message, MessageKind::BadAllocation, EntryLabel(e));
    entries.push_back(e);
  }
  return true;
}

static bool CreateTarget(HostFile& image, const std::string& targetPath, HostFile& target,
                  CoreMessage* message) {
  // Must come before Create, which would empty the image while its sectors are still to be read.
  if (SameHostFile(image.Path(), targetPath)) return Report(message, MessageKind::CopyItself);
  if (IsHostDirectory(targetPath) || !target.Create(targetPath))
    return Report(message, MessageKind::CantOpenFile, targetPath);
  return true;
}

// Writes bytes to the target, adding them to the sum.
static bool Put(HostFile& target, const void* bytes, size_t count, uint32_t& sum) {
  sum = AddByteSum(sum, std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), count));
  return target.Write(bytes, count) == count;
}

// Copies the entry's sectors from the image to the target's position.
static bool CopySectors(HostFile& image, const CatalogueEntry& e, HostFile& target, uint32_t& sum,
                 int& error, std::string& failedFile) {
  Sector sector;
  const int first = FirstLogicalSector(e);
  for (int s = 0; s < e.sectorCount; ++s) {
    if (!ReadImageSector(image, first + s, sector)) {
      error = image.Error();
      failedFile = image.Path();
      return false;
    }
    if (!Put(target, sector.data(), sector.size(), sum)) {
      error = target.Error();
      failedFile = target.Path();
      return false;
    }
  }
  return true;
}

static bool Abandon(HostFile& target, const std::string& targetPath, int error, const std::string& file,
             CoreMessage* message) {
  // Closed first, since some systems do not erase an open file. The caller took the error code
  // before this, and a failure to erase is ignored, so the message names the original cause.
  target.Close();
  EraseHostFile(targetPath, nullptr);
  return ReportIoError(message, error, file);
}

bool ExtractToScl(HostFile& image, std::span<const int> indices, const std::string& targetPath,
                  CoreMessage* message) {
  std::vector<CatalogueEntry> entries;
  if (!GatherEntries(image, indices, entries, message)) return false;
  HostFile target;
  if (!CreateTarget(image, targetPath, target, message)) return false;

  uint32_t sum = 0;
  uint8_t head[SclHeaderSize];
  std::memcpy(head, "SINCLAIR", 8);
  head[8] = static_cast<uint8_t>(entries.size());
  if (!Put(target, head, sizeof head, sum))
    return Abandon(target, targetPath, target.Error(), targetPath, message);
  // All the records come before any data, and the data follows in the same order. The archive
  // stores no offsets: after records for files of 3 and 5 sectors, the second file's data starts 3
  // sectors into the data area, so both loops must walk the same list.
  for (const CatalogueEntry& e : entries) {
    const EntryHeader record = HeaderOf(e);
    if (!Put(target, record.data(), record.size(), sum))
      return Abandon(target, targetPath, target.Error(), targetPath, message);
  }
  int error = 0;
  std::string failed;
  for (const CatalogueEntry& e : entries)
    if (!CopySectors(image, e, target, sum, error, failed))
      return Abandon(target, targetPath, error, failed, message);
  // Lowest byte first: a sum of 0x00012345 is stored as 45 23 01 00. Written directly rather than
  // through Put, as the checksum does not cover itself.
  const uint8_t checksum[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                               static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
  if (target.Write(checksum, sizeof checksum) != sizeof checksum)
    return Abandon(target, targetPath, target.Error(), targetPath, message);
  return true;
}

bool ExtractToHoBeta(HostFile& image, int index, const std::string& targetPath,
                     CoreMessage* message) {
  std::vector<CatalogueEntry> entries;
  const int one[1] = {index};
  if (!GatherEntries(image, one, entries, message)) return false;
  HostFile target;
  if (!CreateTarget(image, targetPath, target, message)) return false;

  const CatalogueEntry& e = entries.front();
  const HoBetaHeader header = MakeHoBetaHeader(e);
  // Needed only because Put and CopySectors add to a sum; it is not written to the HoBeta file.
  uint32_t sum = 0;
  if (!Put(target, header.data(), header.size(), sum))
    return Abandon(target, targetPath, target.Error(), targetPath, message);
  int error = 0;
  std::string failed;
  if (!CopySectors(image, e, target, sum, error, failed))
    return Abandon(target, targetPath, error, failed, message);
  return true;
}

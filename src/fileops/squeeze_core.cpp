#include "fileops/squeeze_core.h"

#include <algorithm>
#include <array>

#include "fileops/hostpaths_core.h"
#include "formats/trd.h"

constexpr size_t CopyBlock = 2048;

// Opens the image for reading and writing and reads its catalogue.
static bool OpenForMaintenance(const std::string& path, HostFile& image, Catalogue& catalogue,
                        CoreMessage* message) {
  if (IsHostDirectory(path) || !image.Open(path, HostFile::Mode::ReadWrite))
    return Report(message, MessageKind::CantOpenFile, path);
  if (!CheckTrdFile(image)) return Report(message, MessageKind::WrongTrd);
  if (!ReadCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), path);
  return true;
}

static bool SqueezeChecks(const Catalogue& catalogue, CoreMessage* message) {
  if (!CheckAllocation(catalogue, message) || !CheckOverlaps(catalogue, false, message)) return false;
  if (IsPacked(catalogue)) return Report(message, MessageKind::DiskSqueezed);
  return true;
}

// Erases the work file when the squeeze returns, unless told to keep it.
struct SqueezeWorkEraser {
  std::string path;
  bool keep = false;
  ~SqueezeWorkEraser() {
    if (!keep) EraseHostFile(path, nullptr);
  }
};

bool CheckSqueeze(const std::string& imagePath, CoreMessage* message) {
  HostFile image;
  Catalogue catalogue;
  return OpenForMaintenance(imagePath, image, catalogue, message) && SqueezeChecks(catalogue, message);
}

bool SqueezeImage(const std::string& imagePath, const std::string& workPath, CoreMessage* message) {
  if (SameHostFile(imagePath, workPath)) return Report(message, MessageKind::CantCreateTemp);
  SqueezeWorkEraser eraser{workPath};

  HostFile image;
  Catalogue catalogue;
  if (!OpenForMaintenance(imagePath, image, catalogue, message) || !SqueezeChecks(catalogue, message))
    return false;

  HostFile work;
  if (IsHostDirectory(workPath) || !work.Create(workPath))
    return Report(message, MessageKind::CantCreateTemp);
  auto noRoom = [&] {
    work.Close();
    return Report(message, MessageKind::NoRoomForTemp);
  };

  // Track 0 first, as zeros; the catalogue and disk-info sector follow
  // once the data has been laid out.
  const std::array<uint8_t, CopyBlock> zeros{};
  for (int block = 0; block < 2; ++block)
    if (work.Write(zeros.data(), zeros.size()) != zeros.size()) return noRoom();

  Catalogue packed{};
  int next = FirstDataSector;
  int live = 0;
  Sector sector;
  const int end = CatalogueEnd(catalogue);
  for (int i = 0; i < end; ++i) {
    CatalogueEntry e = EntryAt(catalogue, i);
    if (IsDeleted(e)) continue;
    const int from = FirstLogicalSector(e);
    e.firstSector = static_cast<uint8_t>(next % TrackSectors);
    e.firstTrack = static_cast<uint8_t>(next / TrackSectors);
    const auto bytes = EncodeEntry(e);
    std::copy(bytes.begin(), bytes.end(), packed.begin() + CatalogueEntrySize * live);
    for (int s = 0; s < e.sectorCount; ++s) {
      if (!ReadImageSector(image, from + s, sector))
        return ReportIoError(message, image.Error(), imagePath);
      if (work.Write(sector.data(), sector.size()) != sector.size()) return noRoom();
      ++next;
    }
    ++live;
  }
  if (!work.WriteAt(0, packed.data(), packed.size())) return noRoom();

  std::array<uint8_t, CopyBlock> rest;
  if (!image.ReadAt(DiskInfoOffset, rest.data(), rest.size()))
    return ReportIoError(message, image.Error(), imagePath);
  Sector infoBytes;
  std::copy_n(rest.begin(), infoBytes.size(), infoBytes.begin());
  DiskInfoSector info = DecodeDiskInfo(infoBytes);
  info.deletedCount = 0;
  info.fileCount = static_cast<uint8_t>(live);
  info.firstFreeSector = static_cast<uint8_t>(next % TrackSectors);
  info.firstFreeTrack = static_cast<uint8_t>(next / TrackSectors);
  info.freeSectors = static_cast<uint16_t>(DiskSectors - next);
  EncodeDiskInfo(info, infoBytes);
  std::copy(infoBytes.begin(), infoBytes.end(), rest.begin());
  if (!work.WriteAt(DiskInfoOffset, rest.data(), rest.size())) return noRoom();

  // The whole new head must be there (and on the disk) before the image is
  // written at all.
  const uint32_t headSize = SystemAreaSize + SectorSize * (next - FirstDataSector);
  if (work.Size() != headSize || !work.Sync()) return noRoom();

  std::array<uint8_t, CopyBlock> block;
  if (!work.Seek(0) || !image.Seek(0)) {
    eraser.keep = true;
    return ReportIoError(message, image.Error() ? image.Error() : work.Error(), imagePath);
  }
  uint32_t copied = 0;
  while (copied < headSize) {
    const size_t want = std::min<size_t>(block.size(), headSize - copied);
    const size_t got = work.Read(block.data(), want);
    if (got != want || image.Write(block.data(), got) != got) {
      eraser.keep = true;
      Report(message, MessageKind::IoError, imagePath, workPath);
      if (message) message->error = image.Error() ? image.Error() : (work.Error() ? work.Error() : ErrWriteFault);
      return false;
    }
    copied += static_cast<uint32_t>(got);
  }
  work.Close();
  return true;
}

bool CleanImage(const std::string& imagePath, CoreMessage* message) {
  HostFile image;
  Catalogue catalogue;
  if (!OpenForMaintenance(imagePath, image, catalogue, message)) return false;
  if (!CheckAllocation(catalogue, message) || !CheckOverlaps(catalogue, true, message)) return false;

  const int end = CatalogueEnd(catalogue);
  std::fill(catalogue.begin() + CatalogueEntrySize * end, catalogue.end(), 0);
  if (!WriteCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), imagePath);

  SectorOwners owned;
  MarkOwnedSectors(catalogue, true, owned);
  const Sector zero{};
  for (int s = FirstDataSector; s < DiskSectors; ++s) {
    if (owned[s - FirstDataSector]) continue;
    if (!WriteImageSector(image, s, zero)) return ReportIoError(message, image.Error(), imagePath);
  }
  return true;
}

#include "fileops/squeeze_core.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fileops/hostpaths_core.h"
#include "formats/trd.h"
#include "platform/process.h"

constexpr size_t CopyBlock = 2048;

// Opens the image for reading and writing and reads its catalogue.
static bool OpenForMaintenance(const std::string& path, HostFile& image, Catalogue& catalogue,
                               CoreMessage* message) {
  if (IsHostDirectory(path)) return Report(message, MessageKind::CantOpenFile, path);
  if (!image.Open(path, HostFile::Mode::ReadWrite)) {
    if (image.Error() == ErrAccessDenied) return Report(message, MessageKind::RemoveReadOnly);
    return Report(message, MessageKind::CantOpenFile, path);
  }
  if (!CheckTrdFile(image)) return Report(message, MessageKind::WrongTrd);
  if (!ReadCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), path);
  return true;
}

static bool SqueezeChecks(const Catalogue& catalogue, CoreMessage* message) {
  if (!CheckAllocation(catalogue, message) || !CheckOverlaps(catalogue, false, message)) return false;
  if (IsPacked(catalogue)) return Report(message, MessageKind::DiskSqueezed);
  return true;
}

// Erases a work file when the squeeze returns, unless told to keep it.
struct SqueezeWorkEraser {
  std::string path;
  bool keep = false;
  ~SqueezeWorkEraser() {
    if (!keep && !path.empty()) EraseHostFile(path, nullptr);
  }
};

// The work files sit beside the file the image path really names.
static std::string WorkBase(const std::string& imagePath) {
  const std::string real = RealHostPath(imagePath);
  return real.empty() ? imagePath : real;
}

std::string SqueezeWorkName(const std::string& imagePath) { return WorkBase(imagePath) + ".squeezing"; }
std::string SqueezeCopyName(const std::string& imagePath) { return WorkBase(imagePath) + ".squeezed"; }

// A complete fallback work file, elsewhere than beside the image, is named
// after the image's real path, so that a later squeeze or clean of that
// image finds it when a copy over the image was cut: "pelmora-" and a
// 64-bit FNV-1a hash of the path in hex, ".squeezed".
static std::string FallbackCopyLeaf(const std::string& imagePath) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : WorkBase(imagePath)) hash = (hash ^ c) * 0x100000001b3ull;
  static const char digits[] = "0123456789abcdef";
  std::string leaf = "pelmora-";
  for (int shift = 60; shift >= 0; shift -= 4) leaf.push_back(digits[(hash >> shift) & 15]);
  return leaf + ".squeezed";
}

// Where fallback work files are made: the temporary directories and the
// program's work directory.
static std::vector<std::string> FallbackDirectories() {
  std::vector<std::string> dirs;
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) dirs.push_back(tmp);
  dirs.push_back("/tmp");
  dirs.push_back(WorkHostDirectory());
  return dirs;
}

static bool FileIsThere(const std::string& path) {
  int error = ErrNone;
  return HostFileExists(path, &error) || error == ErrAccessDenied;
}

// Copies the first `size` bytes of `from` over the start of `to` and
// flushes `to`. On failure *error holds the failing side's code.
static bool CopyOver(HostFile& from, HostFile& to, uint32_t size, int* error) {
  std::array<uint8_t, CopyBlock> block;
  if (!from.Seek(0) || !to.Seek(0)) {
    *error = to.Error() ? to.Error() : from.Error();
    return false;
  }
  for (uint32_t copied = 0; copied < size;) {
    const size_t want = std::min<size_t>(block.size(), size - copied);
    if (from.Read(block.data(), want) != want) {
      *error = from.Error() ? from.Error() : ErrReadFault;
      return false;
    }
    if (to.Write(block.data(), want) != want) {
      *error = to.Error() ? to.Error() : ErrWriteFault;
      return false;
    }
    copied += static_cast<uint32_t>(want);
  }
  if (!to.Sync()) {
    *error = to.Error() ? to.Error() : ErrWriteFault;
    return false;
  }
  return true;
}

static bool KeptWorkFile(CoreMessage* message, const std::string& imagePath, const std::string& workPath,
                         int error) {
  Report(message, MessageKind::IoError, imagePath, workPath);
  if (message) message->error = error ? error : ErrWriteFault;
  return false;
}

bool RecoverSqueezeWork(const std::string& imagePath, CoreMessage* message) {
  std::vector<std::string> copies = {SqueezeCopyName(imagePath)};
  for (const std::string& dir : FallbackDirectories())
    if (!dir.empty()) copies.push_back(JoinHostPath(dir, FallbackCopyLeaf(imagePath)));
  for (const std::string& copy : copies) {
    if (!FileIsThere(copy)) continue;
    HostFile work;
    if (work.Open(copy, HostFile::Mode::ReadOnly) && CheckTrdFile(work)) {
      // A complete new image whose copy over the image may have been cut:
      // make the copy again.
      HostFile image;
      if (IsHostDirectory(imagePath) || !image.Open(imagePath, HostFile::Mode::ReadWrite)) {
        if (image.Error() == ErrAccessDenied) return Report(message, MessageKind::RemoveReadOnly);
        return Report(message, MessageKind::CantOpenFile, imagePath);
      }
      int error = ErrNone;
      if (!CopyOver(work, image, TrdImageSize, &error)) return KeptWorkFile(message, imagePath, copy, error);
    }
    work.Close();
    EraseHostFile(copy, nullptr);
  }
  // A work file still being built never touched the image.
  const std::string building = SqueezeWorkName(imagePath);
  if (FileIsThere(building)) EraseHostFile(building, nullptr);
  return true;
}

bool CheckSqueeze(const std::string& imagePath, CoreMessage* message) {
  if (!RecoverSqueezeWork(imagePath, message)) return false;
  HostFile image;
  Catalogue catalogue;
  return OpenForMaintenance(imagePath, image, catalogue, message) && SqueezeChecks(catalogue, message);
}

// Writes the whole squeezed image into the empty work file: track 0 as
// zeros, the live files in catalogue order and the old sectors after them
// (one write, the image having been read whole), then the catalogue, a
// flush, and last the disk-information sector with the rest of track 0,
// and a flush again. Until that last write the work file is no valid
// image, so a complete one is recognisable.
static bool BuildSqueezed(HostFile& image, const std::string& imagePath, const Catalogue& catalogue,
                          HostFile& work, CoreMessage* message) {
  auto noRoom = [&] { return Report(message, MessageKind::NoRoomForTemp); };
  std::vector<uint8_t> old(TrdImageSize);
  if (!image.ReadAt(0, old.data(), old.size())) return ReportIoError(message, image.Error(), imagePath);
  std::vector<uint8_t> fresh(TrdImageSize, 0);

  Catalogue packed{};
  int next = FirstDataSector;
  int live = 0;
  const int end = CatalogueEnd(catalogue);
  for (int i = 0; i < end; ++i) {
    CatalogueEntry e = EntryAt(catalogue, i);
    if (IsDeleted(e)) continue;
    const int from = FirstLogicalSector(e);
    e.firstSector = static_cast<uint8_t>(next % TrackSectors);
    e.firstTrack = static_cast<uint8_t>(next / TrackSectors);
    const auto bytes = EncodeEntry(e);
    std::copy(bytes.begin(), bytes.end(), packed.begin() + CatalogueEntrySize * live);
    // CheckAllocation has kept every live run inside the disk.
    std::copy_n(old.begin() + SectorSize * from, SectorSize * e.sectorCount, fresh.begin() + SectorSize * next);
    next += e.sectorCount;
    ++live;
  }
  std::copy(old.begin() + SectorSize * next, old.end(), fresh.begin() + SectorSize * next);
  if (work.Write(fresh.data(), fresh.size()) != fresh.size()) return noRoom();
  if (!work.WriteAt(0, packed.data(), packed.size()) || !work.Sync()) return noRoom();

  std::array<uint8_t, CopyBlock> rest;
  std::copy_n(old.begin() + DiskInfoOffset, rest.size(), rest.begin());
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
  if (work.Size() != TrdImageSize || !work.Sync()) return noRoom();
  return true;
}

// The squeeze itself; the fallback work file is made by makeFallback only
// when the image's directory takes no new file, so a squeeze that is
// killed leaves no empty work file behind elsewhere.
static bool SqueezeImageWith(const std::string& imagePath, SqueezeWorkEraser& fallbackEraser,
                             SqueezeFallbackMaker makeFallback, CoreMessage* message) {
  if (!RecoverSqueezeWork(imagePath, message)) return false;

  HostFile image;
  Catalogue catalogue;
  if (!OpenForMaintenance(imagePath, image, catalogue, message) || !SqueezeChecks(catalogue, message))
    return false;

  // Beside the image when its directory takes a new file, else the fallback.
  const std::string real = WorkBase(imagePath);
  std::string workPath = SqueezeWorkName(imagePath);
  bool beside = true;
  HostFile work;
  if (!work.Create(workPath)) {
    beside = false;
    if (fallbackEraser.path.empty() && makeFallback) fallbackEraser.path = makeFallback();
    workPath = fallbackEraser.path;
    if (workPath.empty() || IsHostDirectory(workPath) || !work.Create(workPath))
      return Report(message, MessageKind::CantCreateTemp);
  }
  SqueezeWorkEraser eraser{beside ? workPath : std::string{}};
  if (!BuildSqueezed(image, imagePath, catalogue, work, message)) return false;
  work.Close();
  if (!beside) {
    // Complete: named after the image before the copy over it starts, so a
    // copy cut by a kill is finished by the next squeeze or clean.
    const std::string named = JoinHostPath(HostDirectoryOf(workPath), FallbackCopyLeaf(imagePath));
    if (RenameHostFile(workPath, named, nullptr)) {
      SyncHostDirectory(HostDirectoryOf(named));
      fallbackEraser.path = named;
      workPath = named;
    }
  }

  if (beside) {
    // The new image takes the old one's place in one step; the old image
    // stays whole until then.
    if (CopyHostPermissions(real, workPath) && RenameHostFile(workPath, real, nullptr)) {
      eraser.keep = true;  // it is the image now
      SyncHostDirectory(HostDirectoryOf(real));
      return true;
    }
    // The rename is refused: copy in place, under the name that tells a
    // later squeeze the copy may need finishing.
    const std::string copy = SqueezeCopyName(imagePath);
    int error = ErrNone;
    if (!RenameHostFile(workPath, copy, &error)) return ReportIoError(message, error, workPath);
    eraser.path = copy;
    workPath = copy;
  }

  if (!work.Open(workPath, HostFile::Mode::ReadOnly)) {
    eraser.keep = true;
    fallbackEraser.keep = !beside;
    return KeptWorkFile(message, imagePath, workPath, work.Error());
  }
  int error = ErrNone;
  if (!CopyOver(work, image, TrdImageSize, &error)) {
    eraser.keep = true;
    fallbackEraser.keep = !beside;
    return KeptWorkFile(message, imagePath, workPath, error);
  }
  return true;
}

bool SqueezeImage(const std::string& imagePath, const std::string& fallbackWorkPath, CoreMessage* message) {
  if (!fallbackWorkPath.empty() && SameHostFile(imagePath, fallbackWorkPath))
    return Report(message, MessageKind::CantCreateTemp);
  SqueezeWorkEraser fallbackEraser{fallbackWorkPath};
  return SqueezeImageWith(imagePath, fallbackEraser, nullptr, message);
}

bool SqueezeImage(const std::string& imagePath, SqueezeFallbackMaker makeFallback, CoreMessage* message) {
  SqueezeWorkEraser fallbackEraser;
  return SqueezeImageWith(imagePath, fallbackEraser, makeFallback, message);
}

bool CleanImage(const std::string& imagePath, CoreMessage* message) {
  if (!RecoverSqueezeWork(imagePath, message)) return false;
  HostFile image;
  Catalogue catalogue;
  if (!OpenForMaintenance(imagePath, image, catalogue, message)) return false;
  if (!CheckAllocation(catalogue, message) || !CheckOverlaps(catalogue, true, message)) return false;

  const int end = CatalogueEnd(catalogue);
  std::fill(catalogue.begin() + CatalogueEntrySize * end, catalogue.end(), 0);
  if (!WriteCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), imagePath);

  SectorOwners owned;
  MarkOwnedSectors(catalogue, true, owned);
  // Each run of free sectors is zeroed by one write.
  const std::vector<uint8_t> zeros(SectorSize * (DiskSectors - FirstDataSector), 0);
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

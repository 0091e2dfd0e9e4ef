#include "viewer/session_core.h"

#include <algorithm>
#include <vector>

#include "platform/hostfile.h"

namespace {

// The bytes the entry claims: Start for BASIC (program and variables),
// 49152 for a memory image, Length otherwise.
uint32_t ClaimedLength(const CatalogueEntry& e) {
  if (e.type == 'B') return e.start;
  if (IsMemoryImage(e)) return 49152;
  return e.length;
}

}  // namespace

ViewCheck CheckViewable(const CatalogueEntry& e) {
  const uint32_t claimed = ClaimedLength(e);
  const uint32_t sectorsNeeded = claimed / 256 + (claimed % 256 != 0 ? 1 : 0);
  if (e.type != 'B' && !IsMemoryImage(e) && sectorsNeeded != e.sectorCount) return ViewCheck::LengthMismatch;
  const uint32_t offset = ViewDataOffset(e);
  if (e.firstSector > 15 || e.firstTrack > 159 || offset + e.length >= TrdImageSize) return ViewCheck::BadAllocation;
  // The bytes the hex dump and Z80 views read must lie inside the image
  // too: a memory image reads 49152 bytes whatever its Length says.
  if (offset + ViewFileLength(e) > TrdImageSize) return ViewCheck::BadAllocation;
  return ViewCheck::Viewable;
}

ViewMode PreselectedView(const CatalogueEntry& e) {
  if (e.type == 'B') return ViewBasic;
  if (e.type == 'W') return ViewZxWord;
  if (e.type == 'C' && (e.length == 6912 || (e.start == 16384 && e.length > 6912) || e.sectorCount == 192))
    return ViewScreen;
  return ViewHexDump;
}

uint16_t ViewFileLength(const CatalogueEntry& e) {
  if (IsMemoryImage(e)) return 49152;
  // A BASIC file passes the viewability test whatever its Length says, so
  // Length may reach past its sectors into other files: the views show and
  // write back only the file's own sectors.
  const uint32_t own = 256u * e.sectorCount;
  return static_cast<uint16_t>(e.length < own ? e.length : own);
}

uint16_t ViewOrigin(const CatalogueEntry& e) {
  if (e.type == 'B') return 23867;
  if (e.type == 'C') return IsMemoryImage(e) ? 16384 : e.start;
  return 0;
}

bool ReadViewedBytes(const std::string& imagePath, uint32_t offset, std::span<uint8_t> bytes, int* error) {
  HostFile image;
  if (!image.Open(imagePath, HostFile::Mode::ReadOnly)) {
    if (error) *error = image.Error();
    return false;
  }
  if (!bytes.empty() && !image.ReadAt(offset, bytes.data(), bytes.size())) {
    if (error) *error = image.Error() ? image.Error() : ErrReadFault;
    return false;
  }
  if (error) *error = ErrNone;
  return true;
}

namespace {

// Writes the bytes over the open image in place, after reading what is
// there, and puts that back when the write fails part way.
SaveResult WriteInPlace(HostFile& image, uint32_t offset, std::span<const uint8_t> bytes, int* error) {
  std::vector<uint8_t> before(bytes.size());
  if (!image.ReadAt(offset, before.data(), before.size())) {
    if (error) *error = image.Error() ? image.Error() : ErrReadFault;
    return SaveResult::WriteFailed;
  }
  if (image.WriteAt(offset, bytes.data(), bytes.size()) && image.Sync()) {
    if (error) *error = ErrNone;
    return SaveResult::Saved;
  }
  if (error) *error = image.Error() ? image.Error() : ErrWriteFault;
  // Should the undo fail as well, the host's own error stands.
  if (image.WriteAt(offset, before.data(), before.size())) image.Sync();
  return SaveResult::WriteFailed;
}

// The image copied into the work file with the bytes put in at the offset,
// flushed.
bool BuildSavedCopy(HostFile& image, HostFile& work, uint32_t offset, std::span<const uint8_t> bytes, int* error) {
  const uint32_t size = image.Size();
  std::vector<uint8_t> block(64 * 1024);
  for (uint32_t at = 0; at < size;) {
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(block.size()), size - at);
    if (!image.ReadAt(at, block.data(), n)) {
      *error = image.Error() ? image.Error() : ErrReadFault;
      return false;
    }
    // The part of the viewed bytes that falls into this block.
    const uint32_t from = std::max(at, offset), to = std::min<uint32_t>(at + n, offset + bytes.size());
    for (uint32_t i = from; i < to; ++i) block[i - at] = bytes[i - offset];
    if (!work.WriteAt(at, block.data(), n)) {
      *error = work.Error() ? work.Error() : ErrWriteFault;
      return false;
    }
    at += n;
  }
  if (!work.Sync()) {
    *error = work.Error() ? work.Error() : ErrWriteFault;
    return false;
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string SaveWorkPath(const std::string& imagePath) {
  const std::string real = RealHostPath(imagePath);
  return (real.empty() ? imagePath : real) + ".saving";
}

SaveResult WriteViewedBytes(const std::string& imagePath, uint32_t offset, std::span<const uint8_t> bytes,
                            int* error) {
  // A file without write permission is never written, even where the open
  // would succeed (the superuser).
  if (IsRegularHostFile(imagePath) && !HostFileWritable(imagePath)) {
    if (error) *error = ErrAccessDenied;
    return SaveResult::ReadOnly;
  }
  HostFile image;
  if (!image.Open(imagePath, HostFile::Mode::ReadWrite)) {
    if (error) *error = image.Error();
    return image.Error() == ErrAccessDenied ? SaveResult::ReadOnly : SaveResult::CantOpen;
  }
  if (offset + bytes.size() > image.Size()) {
    if (error) *error = ErrReadFault;
    return SaveResult::WriteFailed;
  }
  if (error) *error = ErrNone;
  if (bytes.empty()) return SaveResult::Saved;

  // The changed image is made whole beside the old one and takes its place
  // in one step, so that the image is the old one or the new one whatever
  // fails and whenever the process ends.
  const std::string real = RealHostPath(imagePath).empty() ? imagePath : RealHostPath(imagePath);
  const std::string workPath = SaveWorkPath(imagePath);
  HostFile work;
  if (!work.Create(workPath)) {
    // The directory takes no new file: the bytes go in place, undone when
    // the write fails.
    return WriteInPlace(image, offset, bytes, error);
  }
  int failure = ErrNone;
  bool ok = BuildSavedCopy(image, work, offset, bytes, &failure);
  work.Close();
  image.Close();
  if (ok) {
    CopyHostPermissions(real, workPath);
    ok = RenameHostFile(workPath, real, &failure);
  }
  if (!ok) {
    EraseHostFile(workPath, nullptr);
    if (error) *error = failure ? failure : ErrWriteFault;
    return SaveResult::WriteFailed;
  }
  SyncHostDirectory(DirectoryOf(real));
  return SaveResult::Saved;
}

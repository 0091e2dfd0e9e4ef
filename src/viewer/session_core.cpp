#include "viewer/session_core.h"

#include <algorithm>
#include <vector>

#include "platform/filereplace.h"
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

std::string SaveWorkPath(const std::string& imagePath) { return ReplaceWorkPath(imagePath); }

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

  // The changed image replaces the image whole (links followed and kept),
  // so that it is the old one or the new one whatever fails and whenever
  // the process ends.
  std::vector<uint8_t> whole(image.Size());
  if (!image.ReadAt(0, whole.data(), whole.size())) {
    if (error) *error = image.Error() ? image.Error() : ErrReadFault;
    return SaveResult::WriteFailed;
  }
  image.Close();
  std::copy(bytes.begin(), bytes.end(), whole.begin() + offset);
  ReplaceOutcome outcome;
  if (!ReplaceHostFileContents(imagePath, whole, "save", &outcome)) {
    if (error) *error = outcome.error;
    return SaveResult::WriteFailed;
  }
  return SaveResult::Saved;
}

/*
 * Copies a host file block by block into a work file beside the target, and catalogue entries from
 * one open image to another. The host copy touches the target only in its last step, so a failure
 * before that leaves an existing target as it was. The image copies check the source entry here
 * and leave the writing to AppendFile or AppendFilesFrom; the caller's WriteBatch carries the room
 * left from one call to the next.
 */
#include "fileops/copy_core.h"

#include <algorithm>
#include <array>
#include <vector>

#include "fileops/beside_core.h"
#include "fileops/hostpaths_core.h"

bool CopyHostFile(const std::string& sourceHost, const std::string& targetHost, bool readOnly,
                  const CopyProgress& progress, CoreMessage* message) {
  if (SameHostFile(sourceHost, targetHost)) return Report(message, MessageKind::CopyItself);
  HostFile source;
  if (IsHostDirectory(sourceHost) || !source.Open(sourceHost, HostFile::Mode::ReadOnly))
    return Report(message, MessageKind::CantOpenFile, sourceHost);
  // A target that exists but is no plain file, or may not be written, is
  // not replaced behind the user's back (a rename asks no permission of it).
  if (IsUnwritableFile(targetHost))
    return Report(message, MessageKind::CantOpenFile, targetHost);
  int error = ErrNone;

  HostFile work;
  std::string workPath;
  if (!CreateBeside(targetHost, work, workPath, &error)) {
    if (error == ErrDiskFull) return Report(message, MessageKind::NoRoomToCopy);
    return Report(message, MessageKind::CantOpenFile, targetHost);
  }
  const uint32_t size = source.Size();
  uint32_t done = 0;
  std::array<uint8_t, CopyBlockSize> block;
  for (;;) {
    const size_t got = source.Read(block.data(), block.size());
    // A short read alone is just the end of the file; it is a failure only when the source has an
    // error set. A file of 5000 bytes gives reads of 2048, 2048, 904 and 0 bytes.
    if (got < block.size() && source.Error() != ErrNone) {
      DiscardBeside(work, workPath);
      return ReportIoError(message, source.Error(), sourceHost);
    }
    const size_t put = got == 0 ? 0 : work.Write(block.data(), got);
    done += static_cast<uint32_t>(put);
    // Called before a short write is dealt with, and once more for the empty last read, so an
    // empty file still reports 0 of 0.
    if (progress) progress(done, size);
    if (put < got) {
      DiscardBeside(work, workPath);
      return Report(message, MessageKind::NoRoomToCopy);
    }
    if (got == 0) break;
  }
  if (!PutBesideInPlace(work, workPath, targetHost, readOnly, &error)) {
    if (error == ErrDiskFull) return Report(message, MessageKind::NoRoomToCopy);
    return ReportIoError(message, error, targetHost);
  }
  return true;
}

bool CopyImageEntry(HostFile& source, const Catalogue& sourceCatalogue, int index, HostFile& dest,
                    WriteBatch& batch, CoreMessage* message) {
  if (index < 0 || index >= CatalogueEnd(sourceCatalogue)) return Report(message, MessageKind::None);
  const CatalogueEntry e = EntryAt(sourceCatalogue, index);
  if (e.sectorCount > batch.freeSectors) return Report(message, MessageKind::NoRoomToCopy);
  if (BatchEntriesLeft(batch) < 1) return Report(message, MessageKind::DirectoryFull);
  if (IsDeleted(e)) return Report(message, MessageKind::None);
  // Reading past the image would end the program; such an entry is named.
  if (!RunInsideImage(e)) return Report(message, MessageKind::BadAllocation, EntryLabel(e));
  return AppendFile(dest, batch, HeaderOf(e), source, SectorSize * FirstLogicalSector(e), message);
}

bool CopyImageEntries(HostFile& source, const Catalogue& sourceCatalogue, std::span<const int> indices,
                      HostFile& dest, WriteBatch& batch, CoreMessage* message) {
  // The first pass writes nothing: it checks the entries and gathers headers and byte offsets in
  // step, so headers[i] and offsets[i] belong to the same file.
  std::vector<EntryHeader> headers;
  std::vector<uint32_t> offsets;
  for (const int index : indices) {
    if (index < 0 || index >= CatalogueEnd(sourceCatalogue)) return Report(message, MessageKind::None);
    const CatalogueEntry e = EntryAt(sourceCatalogue, index);
    if (IsDeleted(e)) return Report(message, MessageKind::None);
    if (!RunInsideImage(e)) return Report(message, MessageKind::BadAllocation, EntryLabel(e));
    headers.push_back(HeaderOf(e));
    offsets.push_back(SectorSize * static_cast<uint32_t>(FirstLogicalSector(e)));
  }
  // 40 files go out as runs of 16, 16 and 8; an empty list returns true at once. Room is not
  // checked in the first pass, so a failure here leaves the earlier runs in the destination.
  for (size_t from = 0; from < headers.size(); from += CopyRunFiles) {
    const size_t count = std::min(CopyRunFiles, headers.size() - from);
    if (!AppendFilesFrom(dest, batch, std::span(headers).subspan(from, count), source,
                         std::span(offsets).subspan(from, count), message))
      return false;
  }
  return true;
}

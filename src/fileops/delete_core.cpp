#include "fileops/delete_core.h"

#include <algorithm>

// The catalogue followed by the disk-information sector up to DeletedCount:
// the bytes a delete or undelete changes, read and written as one block.
using ImageHead = std::array<uint8_t, DiskInfoOffset + InfoDeletedCount + 1>;
constexpr uint32_t DeletedCountAt = DiskInfoOffset + InfoDeletedCount;

static bool ReadHead(HostFile& image, ImageHead& head, CoreMessage* message) {
  if (!image.ReadAt(0, head.data(), head.size()))
    return ReportIoError(message, image.Error(), image.Path());
  return true;
}

// Writes the head from the byte `from` on in one transfer, so that a failed
// or cut-off write leaves the entries and DeletedCount both as they were or
// both changed, and flushes it: done means on the disk.
static bool WriteHead(HostFile& image, const ImageHead& head, uint32_t from, CoreMessage* message) {
  if (!image.WriteAt(from, head.data() + from, head.size() - from) || !image.Sync())
    return ReportIoError(message, image.Error(), image.Path());
  return true;
}

static int EndOf(const ImageHead& head) {
  for (int i = 0; i < CatalogueEntries; ++i)
    if (head[CatalogueEntrySize * i] == EndMark) return i;
  return CatalogueEntries;
}

bool DeleteImageEntries(HostFile& image, std::span<const int> indices, CoreMessage* message) {
  ImageHead head;
  if (!ReadHead(image, head, message)) return false;
  const int end = EndOf(head);
  for (int index : indices)
    if (index < 0 || index >= end || head[CatalogueEntrySize * index] == DeletedMark)
      return Report(message, MessageKind::None);
  if (indices.empty()) return true;
  uint32_t from = DeletedCountAt;
  int marked = 0;
  for (int index : indices) {
    // A repeated index is marked once, so DeletedCount counts each entry once.
    uint8_t& first = head[CatalogueEntrySize * index];
    if (first == DeletedMark) continue;
    first = DeletedMark;
    ++marked;
    from = std::min(from, CatalogueEntrySize * static_cast<uint32_t>(index));
  }
  head[DeletedCountAt] = static_cast<uint8_t>(std::min(255, head[DeletedCountAt] + marked));
  return WriteHead(image, head, from, message);
}

bool UndeleteImageEntry(HostFile& image, int index, uint8_t character, CoreMessage* message) {
  ImageHead head;
  if (!ReadHead(image, head, message)) return false;
  if (index < 0 || index >= EndOf(head) || head[CatalogueEntrySize * index] != DeletedMark ||
      character == EndMark || character == DeletedMark)
    return Report(message, MessageKind::None);
  // Live, an entry off the disk would be a bad entry that every later
  // command refuses or reads past the image for: it stays deleted.
  const CatalogueEntry entry =
      DecodeEntry(std::span<const uint8_t, 16>(head.data() + CatalogueEntrySize * index, 16));
  if (IsBadAllocation(entry)) {
    std::string label = EntryLabel(entry);
    label[0] = '?';
    return Report(message, MessageKind::BadAllocation, label);
  }
  head[CatalogueEntrySize * index] = character;
  if (head[DeletedCountAt] > 0) --head[DeletedCountAt];
  return WriteHead(image, head, CatalogueEntrySize * static_cast<uint32_t>(index), message);
}

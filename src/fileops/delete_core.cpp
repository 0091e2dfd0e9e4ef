#include "fileops/delete_core.h"

bool DeleteImageEntries(HostFile& image, std::span<const int> indices, CoreMessage* message) {
  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), image.Path());
  const int end = CatalogueEnd(catalogue);
  for (int index : indices)
    if (index < 0 || index >= end || IsDeleted(EntryAt(catalogue, index)))
      return Report(message, MessageKind::None);
  for (int index : indices) {
    // A repeated index is marked once, so DeletedCount counts each entry once.
    if (catalogue[CatalogueEntrySize * index] == DeletedMark) continue;
    if (!MarkDeleted(image, index)) return ReportIoError(message, image.Error(), image.Path());
    catalogue[CatalogueEntrySize * index] = DeletedMark;
  }
  return true;
}

bool UndeleteImageEntry(HostFile& image, int index, uint8_t character, CoreMessage* message) {
  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), image.Path());
  if (index < 0 || index >= CatalogueEnd(catalogue) || !IsDeleted(EntryAt(catalogue, index)) ||
      character == EndMark || character == DeletedMark)
    return Report(message, MessageKind::None);
  if (!RestoreDeleted(image, index, character))
    return ReportIoError(message, image.Error(), image.Path());
  return true;
}

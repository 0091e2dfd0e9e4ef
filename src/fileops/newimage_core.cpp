#include "fileops/newimage_core.h"

#include <vector>

#include "platform/stagedfile.h"

NewImageResult MakeImageFromSources(const std::string& path, std::string_view title, const AddSourcesTo& add,
                                    CoreMessage* m, ReplaceOutcome* outcome) {
  // The image is laid out in a memory file of this process: nothing of it
  // reaches a disk until it is whole.
  StagedFile memory;
  HostFile image;
  if (!memory.Create(path) || !image.Open(memory.Path(), HostFile::Mode::ReadWrite)) {
    ReportIoError(m, image.Error() ? image.Error() : ErrWriteFault, path);
    return NewImageResult::NotBuilt;
  }
  WriteBatch batch;
  // A memory file grows with zeros that take no memory until written: only
  // the disk-information sector of the blank image is.
  if (!image.Truncate(TrdImageSize) || !WriteDiskInfo(image, BlankDiskInfo(title)) || !StartWriteBatch(image, batch)) {
    ReportIoError(m, image.Error(), path);
    return NewImageResult::NotBuilt;
  }
  add(image, batch);
  std::vector<uint8_t> bytes(TrdImageSize);
  if (!image.ReadAt(0, bytes.data(), bytes.size())) {
    ReportIoError(m, image.Error(), path);
    return NewImageResult::NotBuilt;
  }
  image.Close();
  return ReplaceHostFileContents(path, bytes, "new", outcome) ? NewImageResult::Made : NewImageResult::NotWritten;
}

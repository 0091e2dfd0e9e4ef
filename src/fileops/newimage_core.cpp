#include "fileops/newimage_core.h"

NewImageResult MakeImageFromSources(const std::string& path, std::string_view title, const AddSourcesTo& add,
                                    CoreMessage* m, ReplaceOutcome* outcome) {
  // The image is laid out in this process's memory: nothing of it reaches
  // a disk until it is whole. Then it is written to the work file up to the
  // free sectors (which are zero and cost no block), the sources' runs
  // copied into it by the system, and the work file renamed over the path.
  HostFile image;
  image.OpenInMemory(path, TrdImageSize);
  WriteBatch batch;
  if (!WriteDiskInfo(image, BlankDiskInfo(title)) || !StartWriteBatch(image, batch)) {
    ReportIoError(m, image.Error(), path);
    return NewImageResult::NotBuilt;
  }
  add(image, batch);
  return ReplaceHostFileContentsToSize(path, image.MemoryFilled(), image.Size(), "new", outcome, false,
                                       image.MemoryTaken())
             ? NewImageResult::Made
             : NewImageResult::NotWritten;
}

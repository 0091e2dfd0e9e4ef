/*
 * Lays the archive out in a staged file: a blank image is formatted there, AddSource writes the
 * archive into it, and the sealed result is moved to the caller.
 */
#include "fileops/sclimage_core.h"

#include "fileops/hostpaths_core.h"
#include "fileops/write_source_core.h"
#include "formats/trd.h"

bool LaySclOutAsImage(const std::string& sclPath, StagedFile& image, CoreMessage* message) {
  // The memory file is made by this process; failing to make it is a host error.
  StagedFile laid;
  const std::string staged = StagedFileName(sclPath);
  if (!laid.Create(staged.empty() ? HostBaseName(sclPath) : staged)) {
    ReportIoError(message, ErrWriteFault);
    return false;
  }
  {
    // This scope ends the HostFile's life before the staged file is sealed.
    HostFile dest;
    WriteBatch batch;
    if (!dest.Open(laid.Path(), HostFile::Mode::ReadWrite) || !FormatBlankFile(dest, "") ||
        !StartWriteBatch(dest, batch)) {
      ReportIoError(message, ErrWriteFault);
      return false;
    }
    if (AddSource(sclPath, dest, batch, message) != SourceOutcome::Written) return false;
  }
  if (!laid.Seal()) {
    ReportIoError(message, ErrWriteFault);
    return false;
  }
  // Reached only on success, so a failure leaves the caller's image unchanged.
  image = std::move(laid);
  return true;
}

/*
 * Reads a tape, plans its files as TR-DOS files, and writes the leading ones that fit into a blank
 * staged image. The image is sealed and moved to the caller last, so a failure leaves the caller's
 * image untouched, though the layout may already be partly filled.
 */
#include "fileops/tapeimage_core.h"

#include "fileops/hostpaths_core.h"
#include "fileops/tapeconv_core.h"
#include "formats/trd.h"

bool LayTapeOutAsImage(const std::string& tapePath, StagedFile& image, TapeLayout& layout, CoreMessage* message) {
  layout = {};
  std::vector<uint8_t> bytes;
  std::string reason;
  int error = ErrNone;
  if (!LoadTape(tapePath, bytes, layout.listing, &reason, &error)) {
    if (error != ErrNone) return ReportIoError(message, error, tapePath);
    return ReportWithReason(message, MessageKind::WrongTape, reason);
  }
  TapePlan plan;
  PlanTapeWrite(bytes, layout.listing, {}, tapePath, plan);
  // The files that fit one image, in tape order.
  int sectors = 0;
  size_t fit = 0;
  // Stops at the first file that does not fit, even if a later one would, so the image holds an
  // unbroken run of the plan.
  while (fit < plan.files.size() && fit < static_cast<size_t>(CatalogueEntries) &&
         sectors + plan.files[fit].header[13] <= DiskSectors - FirstDataSector)
    sectors += plan.files[fit++].header[13];
  // Counted from the listing, not the plan, so refused files are included.
  layout.notShown = static_cast<int>(layout.listing.files.size() - fit);
  plan.files.resize(fit);
  plan.from.resize(fit);
  plan.sectors = sectors;
  layout.shown = plan.from;

  StagedFile laid;
  const std::string staged = StagedFileName(tapePath);
  if (!laid.Create(staged.empty() ? HostBaseName(tapePath) : staged)) return ReportIoError(message, ErrWriteFault);
  {
    // The scope ends the file and its batch before the image is sealed.
    HostFile dest;
    WriteBatch batch;
    if (!dest.Open(laid.Path(), HostFile::Mode::ReadWrite) || !FormatBlankFile(dest, "") ||
        !StartWriteBatch(dest, batch))
      return ReportIoError(message, ErrWriteFault);
    if (!WriteTapePlan(plan, dest, batch, message)) return false;
  }
  if (!laid.Seal()) return ReportIoError(message, ErrWriteFault);
  image = std::move(laid);
  return true;
}

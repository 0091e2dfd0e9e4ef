#include "shell/collections.h"

#include "fileops/image_dialog_support.h"
#include "fileops/sclimage_core.h"
#include "fileops/tapeimage_core.h"
#include "fileops/write_source_core.h"
#include "panels/openimage.h"
#include "platform/hostfs.h"
#include "ui/window.h"

namespace {

bool EnterScl(Panel& p, const std::string& hostName) {
  const std::string shown = DisplayName(hostName);
  if (!IsRegularHostFile(hostName)) {
    ShowCantOpenFile(shown);
    return true;
  }
  StagedFile image;
  CoreMessage m;
  if (!LaySclOutAsImage(hostName, image, &m)) {
    ShowCoreMessage(m, shown);
    return true;
  }
  OpenStagedImagePanel(p, std::move(image), hostName, shown, ReadOnlyReason::Scl);
  return true;
}

// The tape type in the 7 characters the info line has for it.
std::string ShortTypeName(const TapeFile& f) {
  if (!f.hasHeader) return "No hdr ";
  switch (f.type) {
    case TapeProgram: return "Program";
    case TapeNumberArray: return "Num arr";
    case TapeCharArray: return "Chr arr";
    default: return "Bytes  ";
  }
}

// A tape: its files laid out as a read-only image, with the notes only a
// tape has (block numbers, checksums, the stored names, the title).
bool EnterTape(Panel& p, const std::string& hostName) {
  const std::string shown = DisplayName(hostName);
  if (!IsRegularHostFile(hostName)) {
    ShowCantOpenFile(shown);
    return true;
  }
  StagedFile image;
  TapeLayout layout;
  CoreMessage m;
  if (!LayTapeOutAsImage(hostName, image, layout, &m)) {
    ShowCoreMessage(m, shown);
    return true;
  }
  if (!OpenStagedImagePanel(p, std::move(image), hostName, shown, ReadOnlyReason::Tape)) return true;
  p.tapeNotes.clear();
  for (int index : layout.shown) {
    const TapeFile& f = layout.listing.files[static_cast<size_t>(index)];
    p.tapeNotes.push_back({f.block, f.checksumOk, f.hasHeader ? -1 : f.flag, f.hasHeader ? TapeFileName(f) : "(no name) ",
                           ShortTypeName(f)});
  }
  p.tapeTitle = layout.listing.title;
  p.footer = std::to_string(layout.shown.size()) + " files, " + std::to_string(layout.listing.blocks) + " blocks";
  if (layout.notShown > 0) p.footer += ", " + std::to_string(layout.notShown) + " not shown";
  for (const TapeProblem& problem : layout.listing.problems)
    if (problem.fatal) p.footer += ", cut";
  // A tape damaged part way is shown up to the damage, and said so.
  for (const TapeProblem& problem : layout.listing.problems)
    if (problem.fatal) ShowMessage(problem.text + ".", "WrongTape");
  return true;
}

}  // namespace

bool EnterCollection(Panel& p, const std::string& hostName) {
  if (SourceKindOf(hostName) == SourceKind::Scl) return EnterScl(p, hostName);
  if (SourceKindOf(hostName) == SourceKind::Tape) return EnterTape(p, hostName);
  return false;
}

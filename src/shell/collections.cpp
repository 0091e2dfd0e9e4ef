#include "shell/collections.h"

#include "fileops/image_dialog_support.h"
#include "fileops/sclimage_core.h"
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

}  // namespace

bool EnterCollection(Panel& p, const std::string& hostName) {
  if (SourceKindOf(hostName) == SourceKind::Scl) return EnterScl(p, hostName);
  return false;
}

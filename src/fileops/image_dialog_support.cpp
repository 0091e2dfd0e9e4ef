/*
 * Connects the image commands' dialogs with the panels: it shows a core's failure, finishes a cut
 * write before a change, and reloads panels afterwards. A dialog calls ImageReadyToChange before
 * writing and the two reopen functions after it.
 */
#include "fileops/image_dialog_support.h"

#include <algorithm>

#include "fileops/squeeze_core.h"
#include "panels/openimage.h"
#include "panels/render.h"
#include "platform/dospath.h"
#include "platform/hostfs.h"
#include "platform/process.h"
#include "ui/cutwrite.h"
#include "ui/window.h"

void ShowCoreMessage(const CoreMessage& m, const std::string& shownName) {
  switch (m.kind) {
    case MessageKind::None: return;
    // RuntimeError ends the program, so no return follows it.
    case MessageKind::IoError: RuntimeError(m.error);
    case MessageKind::CantOpenFile: ShowCantOpenFile(shownName); return;
    default: ShowMessage(MessageText(m), MessageTopic(m.kind)); return;
  }
}

std::string PanelImagePath(const Panel& panel) { return AddBackslash(panel.directory) + panel.imageName; }

bool EnterPanelDirectory(const Panel& panel) {
  int error = 0;
  return ChangeDirectory(panel.directory, &error);
}

bool FinishCutImageWrite(const Panel& panel, bool* finished) {
  return FinishCutWrite(panel.imageHostName, panel.imageName, finished);
}


// False does not have to mean failure: a successfully finished write also stops the command, since
// the chosen entry may have moved.
bool ImageReadyToChange(Panel& panel) {
  bool finished = false;
  if (!FinishCutImageWrite(panel, &finished)) return false;
  if (!finished) return true;
  ReopenImagePanel(panel, true);
  ReopenOtherPanelOnSameImage(panel);
  ShowMessage("A cut write of " + panel.imageName + " was finished first: look and choose again.", "Recovery");
  return false;
}

void ReopenImagePanel(Panel& panel, bool keepCursor) {
  const int cursor = panel.cursor;
  const int top = panel.top;
  if (OpenImagePanel(panel, panel.imageHostName) && keepCursor) {
    const int count = EntryCount(panel);
    // With the cursor on 12 and 10 entries left it lands on 10; an empty list gives 1. The top is
    // then kept from passing the cursor.
    panel.cursor = std::max(1, std::min(cursor, count));
    panel.top = std::max(1, std::min(top, panel.cursor));
  }
  DrawPanel(panel);
}

void ReopenOtherPanelOnSameImage(Panel& panel) {
  Panel& other = &panel == &LeftPanelState ? RightPanelState : LeftPanelState;
  // By the real host names: two long names may be shortened alike.
  if (!other.imageMode || !panel.imageMode || other.directory != panel.directory ||
      other.imageHostName != panel.imageHostName)
    return;
  ReopenImagePanel(other, true);
}

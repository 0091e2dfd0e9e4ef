#include "fileops/squeeze_dialog.h"

#include <string>

#include "fileops/image_dialog_support.h"
#include "fileops/squeeze_core.h"
#include "panels/panel.h"
#include "platform/dospath.h"
#include "platform/keyboard.h"
#include "ui/screen.h"
#include "ui/window.h"

// The question both commands ask first; true for the first button.
static bool ConfirmMaintenance(const std::string& question, const std::string& title, const std::string& button,
                               const std::string& topic) {
  const int length = static_cast<int>(question.size());
  const int w = length + 8;
  SaveScreen(ScreenBackdrop);
  DrawWindow(41 - w / 2, 8, w, 7, Black, LightGrey, SingleFrame, true);
  WriteAt(w / 2 - 4, 1, title);
  WriteGlyphsAt(w / 2 - length / 2 + 1, 3, question);
  const bool yes = ButtonDialog(w / 2 - 9, 5, button, "Cancel", Cyan, LightGrey, Black, Black, topic);
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return yes;
}

// The image exists (as FileExists sees it) in the panel's directory.
static bool ImageThere(const Panel& p) {
  if (EnterPanelDirectory(p) && FileExistsHost(p.imageHostName)) return true;
  ShowCantOpenFile(PanelImagePath(p));
  return false;
}

void SqueezeImageCommand() {
  Panel& p = Active();
  if (!p.imageMode) return;
  if (!ConfirmMaintenance("Do you wish to squeeze \"" + p.imageName + "\"?", " Squeeze ", "Squeeze", "Defrag"))
    return;
  if (!ImageThere(p) || !FinishCutImageWrite(p)) return;
  CoreMessage m;
  if (!CheckSqueeze(p.imageHostName, &m)) {
    ShowCoreMessage(m, PanelImagePath(p));
    return;
  }

  SaveScreen(ScreenBackdrop);
  DrawWindow(30, 10, 22, 3, Black, LightGrey, DoubleFrame, true);
  WriteAt(5, 2, "Please wait...");
  ShowScreenNow();
  // A failure leaves the image as it was, but one of a copy in place after
  // its journal, which ends the program and keeps the journal for the next
  // writing command.
  if (!SqueezeImage(p.imageHostName, &m)) {
    if (m.kind == MessageKind::IoError)
      ShowCoreMessage(m, PanelImagePath(p));
    else if (m.kind == MessageKind::CantOpenFile)
      MessageBox(MessageText(CoreMessage{MessageKind::CantOpenFile, PanelImagePath(p)}), "FileNotFound");
    else if (m.kind != MessageKind::None)
      MessageBox(MessageText(m), MessageTopic(m.kind));
  }
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);

  ReopenImagePanel(p, false);
  ReopenOtherPanelOnSameImage(p);
}

void CleanImageCommand() {
  Panel& p = Active();
  if (!p.imageMode) return;
  if (!ConfirmMaintenance("Do you wish to clean up \"" + p.imageName + "\"?", " Cleaning ", "Clean", "Clean"))
    return;
  bool finished = false;
  if (!ImageThere(p) || !FinishCutImageWrite(p, &finished)) return;
  CoreMessage m;
  if (!CleanImage(p.imageHostName, &m)) ShowCoreMessage(m, PanelImagePath(p));
  // Finishing a cut write changed the catalogue the panels show.
  if (finished) {
    ReopenImagePanel(p, true);
    ReopenOtherPanelOnSameImage(p);
  }
}

/*
 * Holds the steps that copying and writing share: asking the question, finding the host paths
 * behind a panel, showing a core's message and opening the target image. The question's width is
 * worked out first, and the window, title, lines and buttons are all placed from it.
 */
#include "fileops/confirm.h"

#include <algorithm>

#include "fileops/hostpaths_core.h"
#include "platform/dospath.h"
#include "platform/hostfs.h"
#include "platform/process.h"
#include "ui/cutwrite.h"
#include "ui/screen.h"
#include "ui/window.h"

// "Copy 3 selected files to" has 24 characters, so with a shorter second line the box is 32 wide.
// If both lines are under the default minimum of 17, they count as 19 and the box is 27 wide.
int BatchQuestionWidth(const BatchQuestion& q) {
  int longer = static_cast<int>(std::max(q.line1.size(), q.line2.size()));
  if (longer < q.shorterThan) longer = q.countAs;
  return longer + 8;
}

// A line of 24 characters in a box 32 wide starts at 16 - 12 + 1 = 5.
static int CentredColumn(int width, const std::string& line) {
  return width / 2 - static_cast<int>(line.size()) / 2 + 1;
}

bool AskBatchQuestion(const BatchQuestion& q) {
  const int w = BatchQuestionWidth(q);
  SaveScreen(ScreenBackdrop);
  DrawWindow(41 - w / 2, 8, w, 8, Black, 15, SingleFrame, true);
  WriteAt(w / 2 - q.titleBack, 1, q.title);
  WriteAt(CentredColumn(w, q.line1), 3, q.line1);
  WriteAt(CentredColumn(w, q.line2), 4, q.line2);
  const bool go = ButtonDialog(w / 2 - 8, 6, q.goButton, "Cancel", Cyan, 15, Black, Black, q.topic);
  RestoreScreen(ScreenBackdrop);
  // The box left its own window set, so the whole screen is made the window again for later
  // writes.
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return go;
}

std::string BatchLine(const std::string& verb, int selectedCount, const std::string& name) {
  if (selectedCount > 0)
    return verb + std::to_string(selectedCount) + " selected file" + (selectedCount == 1 ? "" : "s") + " to";
  return verb + "\"" + name + "\" to";
}

bool PanelHostDirectory(const Panel& panel, std::string& hostDirectory) {
  int error = 0;
  return ResolveDosPath(panel.directory, hostDirectory, &error) && IsHostDirectory(hostDirectory);
}

std::string PanelImageDosPath(const Panel& panel) {
  return AddBackslash(panel.directory) + panel.imageName;
}

bool PanelImageHostPath(const Panel& panel, std::string& hostPath) {
  // An image staged in memory is named by an absolute path of its own.
  if (!panel.imageHostName.empty() && panel.imageHostName.front() == '/') {
    hostPath = panel.imageHostName;
    return true;
  }
  std::string directory;
  if (!PanelHostDirectory(panel, directory)) return false;
  // An empty host name means that the shown name serves as the file's name.
  hostPath = JoinHostPath(directory, panel.imageHostName.empty() ? panel.imageName : panel.imageHostName);
  return true;
}

void ShowCoreMessage(const CoreMessage& m) {
  if (m.kind == MessageKind::None) return;
  if (m.kind == MessageKind::IoError) RuntimeError(m.error);
  ShowMessage(MessageText(m), MessageTopic(m.kind));
}

bool OpenBatchTarget(const Panel& other, const std::string& shownPath, std::string& destHost, HostFile& dest,
                     WriteBatch& batch) {
  if (!FileExists(shownPath) || !PanelImageHostPath(other, destHost)) {
    ShowCantOpenFile(shownPath);
    return false;
  }
  // A cut write of the target is finished before anything goes into it.
  if (!FinishCutWrite(destHost, shownPath)) return false;
  CoreMessage m;
  if (!OpenTrdImage(destHost, true, dest, &m)) {
    // The core was given only the host path, so the DOS path is put in before the user sees the
    // message.
    if (m.kind == MessageKind::CantOpenFile) m.first = shownPath;
    ShowCoreMessage(m);
    return false;
  }
  // A batch that fails while the file reports no error still needs a number to end with, hence
  // ErrReadFault.
  if (!StartWriteBatch(dest, batch)) RuntimeError(dest.Error() ? dest.Error() : ErrReadFault);
  return true;
}

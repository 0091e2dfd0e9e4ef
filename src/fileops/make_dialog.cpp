/*
 * Asks for a name and a title, then writes a blank image into the active panel's directory and
 * re-reads the panels. AskNameAndTitle runs one shared EditField over both fields and hands back
 * an empty name on Esc, which MakeImage takes as cancel. Once the overwrite question is passed,
 * success and failure alike end in the panel refresh.
 */
#include "fileops/make_dialog.h"

#include <cstdint>

#include "fileops/beside_core.h"
#include "fileops/image_dialog_support.h"
#include "fileops/make_core.h"
#include "fileops/name_field.h"
#include "formats/trd.h"
#include "panels/dirlist.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/dospath.h"
#include "platform/filereplace.h"
#include "platform/hostfs.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

// The name and title fields; returns the name, empty after Esc.
std::string AskNameAndTitle(std::string& title) {
  SaveScreen(ScreenBackdrop);
  DrawWindow(25, 8, 31, 7, Black, 15, SingleFrame, true);
  WriteAt(9, 1, " Make new TRD ");
  WriteAt(5, 3, "Filename:");
  WriteAt(24, 3, ".TRD");
  WriteAt(8, 5, "Title:");
  SetBackground(Cyan);
  WriteAt(15, 3, std::string(9, ' '));
  WriteAt(15, 5, "Title    ");

  std::string name = DefaultImageName([](const std::string& file) { return FileExists(file); });
  title = "Title";
  bool onName = true;
  bool clear = true;
  for (;;) {
    if (clear) EditField.cursor = 0;
    EditField.text = onName ? name : title;
    EditField.column = 15;
    EditField.row = onName ? 3 : 5;
    EditField.maxLength = 8;
    // RefuseDosName may have set the cursor for the name, so it is kept within the text being
    // edited.
    if (EditField.cursor > static_cast<int>(EditField.text.size()))
      EditField.cursor = static_cast<int>(EditField.text.size());
    const int key = InputLine(clear, "MkTRD");
    // Only a refused name turns this off, so that the typed text survives the next key.
    clear = true;
    (onName ? name : title) = EditField.text;
    if (key == 27) {
      name.clear();
      break;
    }
    if (key == 9 || key == 15) {
      onName = !onName;
      continue;
    }
    // Enter ends the dialog from either field, but only the name is checked; the title is taken as
    // typed.
    if (key != 13) continue;
    // A refused name takes the focus back to its field, the cursor on the fault.
    onName = true;
    if (!RefuseDosName(name, clear)) break;
  }
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return name;
}

}  // namespace

void MakeImage() {
  Panel& active = Active();
  Panel& other = OtherPanel();
  int error = 0;
  // The names used below are bare file names, so the current directory has to be the panel's
  // first.
  if (!ChangeDirectory(active.directory, &error)) {
    ShowDirectoryNotFound();
    return;
  }
  std::string title;
  const std::string name = AskNameAndTitle(title);
  if (name.empty()) return;
  const std::string fileName = ImageFileName(name);
  if (!ConfirmOverwrite(fileName)) return;

  uint64_t free = 0;
  std::string host;
  // Room for a whole image is asked for even when an existing file is to be replaced.
  if (!DriveFreeSpace(0, free, &error) || free < TrdImageSize) {
    ShowMessage("There isn't enough room to make TRD.", "NoRoomToMkTRD");
  } else if (!ResolveDosPath(fileName, host, &error)) {
    ShowCantOpenFile(fileName);
  } else if (IsUnwritableFile(host)) {
    // A read-only file of that name is not replaced behind the user's back.
    ShowCantOpenFile(fileName);
  } else {
    // The blank image replaces an existing file whole (a cut write of it
    // finished first), or appears whole.
    ReplaceOutcome outcome;
    if (FinishCutWrite(host, fileName) &&
        !ReplaceHostFileContents(host, BlankImageBytes(title), "MkTRD", &outcome)) {
      if (outcome.error == ErrDiskFull && !outcome.replaced)
        ShowMessage("There isn't enough room to make TRD.", "NoRoomToMkTRD");
      else
        ShowCantOpenFile(fileName);
    }
  }
  ReadDirectoryPanel(active, PadName(fileName));
  DrawPanel(active);
  if (active.directory == other.directory && !other.imageMode) {
    // Copied first, so that the name passed to the re-read is not a field of the panel being
    // re-read.
    const std::string cursorName = other.currentEntryName;
    ReadDirectoryPanel(other, cursorName);
    DrawPanel(other);
    ChangeDirectory(active.directory, &error);
  }
}

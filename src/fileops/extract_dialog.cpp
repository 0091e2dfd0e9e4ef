/*
 * Runs the extract command: takes the selected files of the active image panel, or the one under
 * the cursor, into an SCL, TAP or HoBeta file in the other panel's directory. The questions come
 * first, then the checks on image and target, and only then is anything written. SCL and HoBeta
 * files are built in a work file beside the target and moved over it when complete; ExtractToTap
 * does this for tapes itself. The selection is cleared only after success, so a cancelled or
 * failed extract can be repeated.
 */
#include "fileops/extract_dialog.h"

#include <algorithm>
#include <vector>

#include "fileops/beside_core.h"
#include "fileops/confirm.h"
#include "fileops/extract_core.h"
#include "fileops/hostpaths_core.h"
#include "fileops/tapeconv_core.h"
#include "fileops/name_field.h"
#include "formats/dosname.h"
#include "formats/hobeta.h"
#include "panels/dirlist.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/dospath.h"
#include "platform/hostfs.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

// Carries over only the name and type, enough for labels and default file names. Where the sectors
// lie is read from the image's own catalogue when extracting.
CatalogueEntry EntryOf(const PanelEntry& e) {
  CatalogueEntry c;
  std::copy_n(e.name.begin(), std::min<size_t>(8, e.name.size()), c.name.begin());
  c.type = e.fileType;
  return c;
}

// Asks for the base name; empty when the user gave up or left it empty.
std::string AskName(const std::string& line, const std::string& extensionShown, const std::string& defaultName,
                    const std::string& topic) {
  const int w = static_cast<int>(line.size()) + 8;
  SaveScreen(ScreenBackdrop);
  DrawWindow(41 - w / 2, 9, w, 7, Black, 15, SingleFrame, true);
  WriteAt(w / 2 - 4, 1, " Extract ");
  WriteAt(5, 3, line);
  WriteAt(5, 5, "Name:");
  WriteAt(20, 5, extensionShown);
  SetBackground(Cyan);
  // Nine cells for a name of at most 8 characters: columns 11 to 19, right up to the extension
  // shown at 20.
  WriteAt(11, 5, std::string(9, ' '));
  EditField.column = 11;
  EditField.row = 5;
  EditField.cursor = 0;
  EditField.maxLength = 8;
  EditField.text = defaultName;
  std::string name;
  bool clear = true;
  for (;;) {
    const int key = InputLine(clear, topic);
    if (key == 27) break;
    if (key != 13) {
      clear = false;
      continue;
    }
    name = LowerCaseLetters(EditField.text);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // A refused name is emptied before asking again: Esc returns whatever name holds, and the
    // caller takes an empty name as giving up.
    if (RefuseDosName(name, clear)) {
      name.clear();
      continue;
    }
    break;
  }
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return name;
}

}  // namespace

void ExtractFiles(ExtractForm form) {
  Panel& active = Active();
  Panel& other = OtherPanel();
  int error = 0;
  if (!ChangeDirectory(active.directory, &error)) {
    ShowDirectoryNotFound();
    return;
  }
  if (active.entries.empty()) return;
  const int count = EntryCount(active);
  // std::clamp needs an upper bound of at least 1, which the test for an empty list above ensures.
  const int cursor = std::clamp(active.cursor, 1, count);
  std::string line = "Extract ";
  if (active.selectedCount > 0) {
    line += std::to_string(active.selectedCount) + " selected file" + (active.selectedCount == 1 ? "" : "s");
  } else {
    const PanelEntry& e = GetEntry(active, cursor);
    if (e.attributes & AttrDirectory) return;
    line += "\"" + EntryLabel(EntryOf(e)) + "\"";
  }
  if (form == ExtractForm::HoBeta && active.selectedCount > 1) {
    ShowMessage("You cannot extract to HoBeta more than 1 file at once.", "MoreThanOne");
    return;
  }
  line += form == ExtractForm::Scl ? " to SCL" : form == ExtractForm::Tap ? " to TAP" : " to HoBeta";

  // The entries to take, in list order; the first names the file.
  std::vector<int> positions;
  if (active.selectedCount > 0) {
    for (int p = 2; p <= count; ++p)
      if (GetEntry(active, p).selected) positions.push_back(p);
  }
  // With nothing selected the file under the cursor is taken, so positions has at least one
  // element for front() below.
  if (positions.empty()) positions.push_back(cursor);
  const PanelEntry& naming = GetEntry(active, positions.front());
  const CatalogueEntry namingEntry = EntryOf(naming);
  const std::string shownExtension = form == ExtractForm::Scl   ? ".SCL"
                                     : form == ExtractForm::Tap ? ".TAP"
                                                                : HoBetaExtensionShown(namingEntry.type);
  const std::string name = AskName(line, shownExtension, DefaultDosName(namingEntry),
                                   form == ExtractForm::Scl   ? "CopySCL"
                                   : form == ExtractForm::Tap ? "CopyTAP"
                                                              : "CopyHobeta");
  if (name.empty()) return;

  const std::string fileName = form == ExtractForm::Scl   ? LowerCaseAscii(name + ".scl")
                               : form == ExtractForm::Tap ? LowerCaseAscii(name + ".tap")
                                                          : HoBetaFileName(name, namingEntry.type);
  const std::string target = AddBackslash(other.directory) + fileName;
  bool append = false;
  if (form == ExtractForm::Tap) {
    // 2 gives up and 0 appends to the existing tape; any other answer goes on with append false.
    const int choice = ConfirmAppend(target);
    if (choice == 2) return;
    append = choice == 0;
  } else if (!ConfirmOverwrite(target)) {
    return;
  }
  std::string targetHost;
  if (!ResolveDosPath(target, targetHost, &error)) {
    ShowDirectoryNotFound();
    return;
  }
  const std::string imageName = active.imageHostName.empty() ? active.imageName : active.imageHostName;
  HostFile image;
  if (!image.Open(imageName, HostFile::Mode::ReadOnly) || !CheckTrdFile(image)) {
    ShowCantOpenFile(active.imageName);
    return;
  }
  // ExtractToScl and ExtractToHoBeta compare the image only with the path they are given, which
  // here is the work file. Without this test the finished work file could replace the image
  // itself.
  if (SameHostFile(imageName, targetHost)) {
    ShowMessage("You can't copy a file to itself.", "CopyItself");
    return;
  }
  // A target that exists but may not be written is not replaced.
  if (IsUnwritableFile(targetHost)) {
    ShowCantOpenFile(target);
    return;
  }

  std::vector<int> indices;
  for (int p : positions) indices.push_back(p - 2);
  CoreMessage m;
  HostFile work;
  std::string workPath;
  bool done = false;
  if (form == ExtractForm::Tap) {
    // The core builds the tape beside the target and renames it over it.
    done = ExtractToTap(image, indices, targetHost, append, &m);
    if (!done && m.kind == MessageKind::IoError && m.error == ErrDiskFull) m = CoreMessage{MessageKind::NoRoomToCopy};
  } else if (!CreateBeside(targetHost, work, workPath, &error)) {
    m = CoreMessage{error == ErrDiskFull ? MessageKind::NoRoomToCopy : MessageKind::CantOpenFile, target};
  } else {
    // CreateBeside has made the file, which settles its name; it is closed because the extract
    // functions create their target again from the path.
    work.Close();
    done = form == ExtractForm::Scl ? ExtractToScl(image, indices, workPath, &m)
                                    : ExtractToHoBeta(image, indices.front(), workPath, &m);
    if (!done) {
      // The extract functions erase a partial target after a failed transfer, but a refusal before
      // they create it, such as a bad allocation, leaves the work file from CreateBeside, so it is
      // erased here in either case.
      EraseHostFile(workPath, nullptr);
      // A full disk is the user's to mend, not a reason to end the program.
      if (m.kind == MessageKind::IoError && m.error == ErrDiskFull) m = CoreMessage{MessageKind::NoRoomToCopy};
    } else if (!PutPathInPlace(workPath, targetHost, false, &error)) {
      done = false;
      m = CoreMessage{error == ErrDiskFull ? MessageKind::NoRoomToCopy : MessageKind::CantOpenFile, target};
    }
  }
  image.Close();
  if (!done) {
    ShowCoreMessage(m);
    return;
  }
  for (int p : positions) GetEntry(active, p).selected = false;
  active.selectedCount = 0;
  active.selectedTotal = 0;
  // The other panel is re-read from within its own directory, so the last line of the function
  // goes back to the active panel's. Its cursor entry is passed by name, as the new file may shift
  // the positions.
  if (!ChangeDirectory(other.directory, &error)) {
    ShowDirectoryNotFound();
  } else {
    const std::string cursorName = other.currentEntryName;
    ReadDirectoryPanel(other, cursorName);
    DrawPanel(other);
  }
  DrawPanel(active);
  ChangeDirectory(active.directory, &error);
}

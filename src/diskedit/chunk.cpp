// Extract dump chunk and Input from HoBeta: their dialogs over the cores.
#include <cstdio>
#include <string>

#include "diskedit/chunk_core.h"
#include "diskedit/commands.h"
#include "diskedit/editor.h"
#include "formats/dosname.h"
#include "platform/dospath.h"
#include "platform/hostfs.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/cutwrite.h"
#include "ui/window.h"

namespace {

// The dialog draws in its own window with coordinates relative to it, so the window must be set
// back to the whole screen before the editor draws again.
void ChunkFullScreen() { SetWindow(1, 1, ScreenColumns, ScreenRows); }

// The width is a minimum filled with zeros, and longer values are not cut: 255 at width 4 gives
// "00FF", 4096 at width 1 gives "1000".
std::string HexText(uint32_t value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", width, value);
  return buffer;
}

// The decimal counterpart: 4096 at width 5 gives "04096".
std::string DecimalText(uint32_t value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*u", width, value);
  return buffer;
}

// Whether a file of that name is in the current directory, writable or not.
bool NameTaken(const std::string& name) { return FileExists(name) || LastFileError == ErrAccessDenied; }

// The host path a DOS name of the current directory stands for (an
// existing file in any letter case, else the name as given).
std::string HostPathOf(const std::string& name) {
  std::string host;
  int error = 0;
  return ResolveDosPath(name, host, &error) ? host : name;
}

// The start both commands share: the image's directory is current and the
// track has no unsaved changes.
bool ChunkStart() {
  DiskEditorState& e = DiskEditor;
  int error = 0;
  // The dialogs take bare file names, which are looked up in the current directory, so this must
  // come before any name is tested.
  if (!ChangeDirectoryHost(e.directory, &error)) {
    CursorOff();
    ShowCantOpenFile(e.imageName);
    SetBackground(Blue);
    CursorOn();
    return false;
  }
  // Both commands work on the image file and not on the track being edited. Unsaved changes would
  // be missing from an extract, and would be lost when the track is loaded again after an input.
  if (TrackChanged()) {
    SaveScreen(ScreenBackdrop);
    CursorOff();
    MessageBox("Firstly save changes please.", "NeedSaveChanges");
    RestoreScreen(ScreenBackdrop);
    ChunkFullScreen();
    SetBackground(Blue);
    CursorOn();
    return false;
  }
  return true;
}

// What differs between the two dialogs, together with their two fields. The name and number hold
// the defaults on entry and the typed text afterwards; the number stays text, hexadecimal or
// decimal after "+", until Enter parses it.
struct ChunkDialog {
  std::string title;      // t
  std::string caption;    // " Extract " or " Input "
  int captionShift = 5;   // caption column = w div 2 - shift
  int extraWidth = 10;    // w = length of t + extra
  std::string label;      // "Length" or "Maximum"
  int numberColumn = 38;
  int bytesColumn = 46;
  std::string topic;
  std::string name;
  std::string number;
};

// The two fields' loop; true when Enter ended it with a name that is not
// empty (both fields then passed their checks) and value holds the number.
bool RunChunkDialog(ChunkDialog& d, uint32_t limit, uint32_t& value) {
  // The frame is centred near column 41. The extract title has 49 characters, so w is 59 and the
  // left edge is 41 - 29 = 12.
  const int w = static_cast<int>(d.title.size()) + d.extraWidth;
  SaveScreen(ScreenBackdrop);
  DrawWindow(41 - w / 2, 7, w, 9, Black, LightGrey, SingleFrame, true);
  WriteAt(w / 2 - d.captionShift, 1, d.caption);
  WriteAt(5, 3, d.title);
  WriteAt(5, 5, "Name:");
  WriteAt(20, 5, ".$C");
  // For a limit of 4096 this reads "Length [1..1000] ([+1..+04096]):", 32 characters in columns 5
  // to 36, which puts the number field at 38. "Maximum" is one letter longer, hence 39 there. A
  // longer label needs both column fields moved.
  WriteAt(5, 7, d.label + " [1.." + HexText(limit, 4) + "] ([+1.." + "+" + DecimalText(limit, 5) + "]):");
  WriteAt(d.bytesColumn, 7, "byte(s)");
  SetBackground(Cyan);
  SetForeground(Black);
  WriteAt(11, 5, std::string(9, ' '));
  WriteAt(d.numberColumn, 7, std::string(7, ' '));
  WriteAt(d.numberColumn, 7, d.number);

  bool onName = true;
  bool fresh = true;  // the field was entered anew: clear on the first key, cursor 0
  bool result = false;
  for (;;) {
    // EditField is the state InputLine works on. It is filled here only on entering a field; after
    // a failed check it already holds the text and the cursor at the mistake, which must survive.
    if (fresh) {
      EditField = onName ? EditFieldState{11, 5, 0, 8, d.name} : EditFieldState{d.numberColumn, 7, 0, 6, d.number};
    }
    const int key = InputLine(fresh, d.topic);
    (onName ? d.name : d.number) = EditField.text;
    // Escape (27) leaves with false; the typed text is kept in d but the callers ignore it.
    if (key == 27) break;
    if (key == 9 || key == 15) {
      onName = !onName;
      fresh = true;
      continue;
    }
    if (key != 13) continue;
    while (!d.name.empty() && d.name.back() == ' ') d.name.pop_back();
    d.name = LowerCaseLetters(d.name);
    d.number = UpperCaseAscii(d.number);
    // Enter on an empty or blank name cancels like Escape, without a message.
    if (d.name.empty()) break;
    int cursor = 0;
    // The name is checked before the number. A failed check moves to its field, puts the cursor
    // where the check stopped and clears fresh, so the next key edits the text instead of erasing
    // it.
    if (!ValidateDosName(d.name, &cursor)) {
      onName = true;
      EditField = EditFieldState{11, 5, cursor, 8, d.name};
      Bell();
      fresh = false;
      continue;
    }
    // Zero passes this check although the label starts at 1; the callers treat it as nothing to
    // do.
    if (!ParseChunkNumber(d.number, limit, value, cursor)) {
      onName = false;
      EditField = EditFieldState{d.numberColumn, 7, cursor, 6, d.number};
      Bell();
      fresh = false;
      continue;
    }
    result = true;
    break;
  }
  RestoreScreen(ScreenBackdrop);
  ChunkFullScreen();
  return result;
}

// Shows nothing for Done, so a caller can pass any result. Trouble with the image names the image,
// while trouble opening or creating the chunk file names fileName.
void ShowChunkProblem(ChunkResult result, const std::string& fileName) {
  const DiskEditorState& e = DiskEditor;
  switch (result) {
    case ChunkResult::CantOpenImage:
      ShowCantOpenFile(e.imageName);
      break;
    case ChunkResult::WrongImageSize:
      ShowMessage("Wrong format of the TRD file.", "WrongTRD");
      break;
    case ChunkResult::CantCreateFile:
    case ChunkResult::CantOpenSource:
      ShowCantOpenFile(fileName);
      break;
    case ChunkResult::WrongHoBeta:
      ShowMessage("Wrong format of the HoBeta file.", "WrongHOB");
      break;
    case ChunkResult::NotCode:
      ShowMessage("This is not CODE.", "NotCODE");
      break;
    case ChunkResult::WriteFailed:
    case ChunkResult::ImageWriteFailed:
    case ChunkResult::ImageDamaged:
    case ChunkResult::ReadFailed:
      ShowMessage("Disk write error.", "WriteError");
      break;
    case ChunkResult::Done:
      break;
  }
}

}  // namespace

// Asks for a name and length, then copies that many bytes from the cursor position to a new HoBeta
// file. The image itself is only read.
void ExtractDumpChunk() {
  DiskEditorState& e = DiskEditor;
  e.menuItem = MenuExtractChunk;
  if (!ChunkStart()) return;
  const uint32_t position = ImagePosition(e.cursor);
  const uint32_t limit = ChunkLimit(position);
  ChunkDialog d;
  d.title = "Extract dump chunk to HoBeta from cursor position";
  d.caption = " Extract ";
  d.captionShift = 5;
  d.extraWidth = 10;
  d.label = "Length";
  d.numberColumn = 38;
  d.bytesColumn = 46;
  d.topic = "ExtractChunk";
  // Proposes the first free name: with Chunk1.$C and Chunk2.$C present it is Chunk3. Files that
  // can't be opened for lack of rights count as taken.
  for (int k = 1;; ++k) {
    d.name = "Chunk" + std::to_string(k);
    if (!NameTaken(d.name + ".$C")) break;
  }
  // Proposes 1000 hexadecimal (4096 bytes), or all that is left when that is less: 768 bytes give
  // "300".
  d.number = limit >= 4096 ? "1000" : HexText(limit, 1);
  uint32_t length = 0;
  const bool ok = RunChunkDialog(d, limit, length);
  if (ok && length > 0) {
    const std::string fileName = d.name + ".$C";
    CursorOff();
    // LastFileError belongs to the latest file call, so it must be read right after FileExists has
    // returned false.
    if (!FileExists(fileName) && LastFileError == ErrAccessDenied) {
      ShowRemoveReadOnly();  // never replace a protected file
    } else if (ConfirmOverwrite(fileName)) {
      int error = 0;
      // HostPathOf finds an existing file in any letter case, so a confirmed overwrite replaces
      // that file instead of adding a second one beside it. The header gets the name without
      // ".$C".
      const ChunkResult r = ExtractChunk(e.imagePath, position, length, d.name, HostPathOf(fileName), error);
      ShowChunkProblem(r, fileName);
    }
  }
  SetBackground(Blue);
  CursorOn();
}

// The reverse of ExtractDumpChunk: puts a HoBeta file's data into the image at the cursor
// position. The number is only an upper bound, so the default is the whole limit.
void InputFromHoBeta() {
  DiskEditorState& e = DiskEditor;
  e.menuItem = MenuInputChunk;
  if (!ChunkStart()) return;
  const uint32_t position = ImagePosition(e.cursor);
  const uint32_t limit = ChunkLimit(position);
  ChunkDialog d;
  d.title = "Input from HoBeta at cursor position";
  d.caption = " Input ";
  d.captionShift = 4;
  d.extraWidth = 22;
  d.label = "Maximum";
  d.numberColumn = 39;
  d.bytesColumn = 47;
  d.topic = "InputFromHobeta";
  d.number = HexText(limit, 1);
  uint32_t maximum = 0;
  const bool ok = RunChunkDialog(d, limit, maximum);
  if (ok && maximum > 0) {
    const std::string fileName = d.name + ".$C";
    CursorOff();
    uint32_t written = 0;
    int error = 0;
    // InputChunk runs only once FinishCutWrite has succeeded; otherwise the image is left alone
    // and the result counts as a failed image write.
    const ChunkResult r = FinishCutWrite(e.imagePath, e.imageName)
                              ? InputChunk(e.imagePath, position, maximum, HostPathOf(fileName), written, error)
                              : ChunkResult::ImageWriteFailed;
    // An image refused for lack of rights gets the read-only message instead of the general one
    // about opening.
    if (r == ChunkResult::CantOpenImage && error == ErrAccessDenied)
      ShowRemoveReadOnly();
    else
      ShowChunkProblem(r, fileName);
    // Whatever happened, the track shown is the image's again.
    if (r == ChunkResult::Done || r == ChunkResult::ImageWriteFailed || r == ChunkResult::ImageDamaged) {
      // The other results come from returns before InputChunk replaces the image, so the track on
      // screen still matches and is not loaded again.
      LoadTrack();
      e.redraw = true;
      DrawEditorTitle(false);
    }
  }
  SetBackground(Blue);
  CursorOn();
}

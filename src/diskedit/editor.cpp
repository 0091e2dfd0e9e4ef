/*
 * Edits a disk image one track at a time on a full-screen page of hex and characters. EditDisk
 * checks the selected panel entry and starts RunDiskEditor, whose EditorLoop reads keys and passes
 * them to RunEditorKey, as the F9 menu does too. Commands mostly change only the shared DiskEditor
 * state: the cursor, the track buffer and a redraw flag. The loop then loads another track,
 * scrolls and repaints as needed. A second copy of the track, as last read or written, tells which
 * bytes are changed, and typed bytes reach the file only through WriteTrack.
 */
#include "diskedit/editor.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "diskedit/commands.h"
#include "panels/archivepanel.h"
#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/hostfs.h"
#include "platform/process.h"
#include "ui/cutwrite.h"
#include "ui/helphook.h"
#include "ui/screen.h"
#include "ui/window.h"

// The single editing session, shared with the commands in commands.cpp. RunDiskEditor resets it at
// each start.
DiskEditorState DiskEditor;

namespace {

constexpr int kFirstRow = 2;
// The address label starts in column 2 and takes 11 cells, "TT:SS:OO" and three spaces, so the hex
// bytes begin in column 13.
constexpr int kHexColumn = 13;
constexpr int kCharColumn = 64;
constexpr uint8_t kVert = 0xB3;     // │
constexpr uint8_t kLowChar = 250;   // · for values below 32

// The mask keeps the result to two digits, so the four-byte buffer has room for them and the
// closing zero.
std::string Hex2(int value) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
  return buffer;
}

uint8_t ShownChar(uint8_t b) {
  // Bit 7 is ignored for display: C1 shows as "A", and 8A becomes 0A, which is below 32 and shows
  // as the dot. The buffer keeps the full byte.
  const uint8_t c = static_cast<uint8_t>(b & 0x7F);
  return c < 32 ? kLowChar : c;
}

void FullScreen() { SetWindow(1, 1, ScreenColumns, ScreenRows); }

// Shows why an image could not be read or written.
void ShowImageProblem(ImageStatus status, int error) {
  switch (status) {
    case ImageStatus::CantOpen:
      // Access denied gets its own message about the read-only attribute; other open errors name
      // the file.
      if (error == ErrAccessDenied)
        ShowRemoveReadOnly();
      else
        ShowCantOpenFile(DiskEditor.imageName);
      break;
    case ImageStatus::WrongSize:
      ShowMessage("Wrong format of the TRD file.", "WrongTRD");
      break;
    case ImageStatus::WriteFailed:
      ShowMessage("Disk write error.", "WriteError");
      break;
    case ImageStatus::ReadFailed:
      // An image that passed the size test is not expected to fail a read.
      RuntimeError(error ? error : ErrReadFault);
    case ImageStatus::Ok:
      break;
  }
}

bool LoadTrackOf(int track) {
  DiskEditorState& e = DiskEditor;
  // Read into a local first, so a failed read leaves both the buffer and its reference as they
  // were.
  TrackData data;
  int error = 0;
  ImageStatus status = ReadImageTrack(e.imagePath, track, data, error);
  if (status != ImageStatus::Ok) {
    CursorOff();
    ShowImageProblem(status, error);
    SetBackground(Blue);
    CursorOn();
    return false;
  }
  // Both copies get the same data, which is what makes TrackChanged false after a load.
  // loadedTrack is left to the callers.
  e.referenceTrack = data;
  e.trackBuffer = data;
  return true;
}

// The screen cell of a track position on the page (row, hex column).
int RowOf(int trackPosition) { return kFirstRow + (trackPosition - DiskEditor.topLine) / RowBytes; }
// Each byte takes three cells, two digits and a separator. With 16 bytes in a row, position 18 is
// byte 2 of its row and lands in column 13 + 6 = 19.
int HexColumnOf(int trackPosition) { return kHexColumn + 3 * (trackPosition % RowBytes); }

bool OnPage(int trackPosition) {
  return trackPosition >= DiskEditor.topLine && trackPosition < DiskEditor.topLine + EditorRows * RowBytes;
}

void SetByteColour(int trackPosition) {
  const DiskEditorState& e = DiskEditor;
  const size_t i = static_cast<size_t>(trackPosition);
  SetBackground(Blue);
  // Compared by value, so typing the old value back removes the yellow.
  SetForeground(e.trackBuffer[i] == e.referenceTrack[i] ? LightCyan : Yellow);
}

// Draws one byte of the page at both its places.
void DrawByte(int trackPosition) {
  // A position scrolled out of view has no cell; its change is seen when the page is next drawn.
  if (!OnPage(trackPosition)) return;
  const uint8_t b = DiskEditor.trackBuffer[static_cast<size_t>(trackPosition)];
  SetByteColour(trackPosition);
  const int row = RowOf(trackPosition);
  WriteAt(HexColumnOf(trackPosition), row, Hex2(b));
  MoveCursor(kCharColumn + trackPosition % RowBytes, row);
  WriteGlyph(ShownChar(b));
}

void PlaceCursor() {
  const DiskEditorState& e = DiskEditor;
  const int p = TrackPosition(e.cursor);
  FullScreen();
  // In the text column a byte is one cell, so lowNibble has no effect there.
  if (e.textColumn)
    MoveCursor(kCharColumn + p % RowBytes, RowOf(p));
  else
    MoveCursor(HexColumnOf(p) + (e.lowNibble ? 1 : 0), RowOf(p));
}

// The cursor moved off the loaded track: load the new one, asking first
// when the loaded one has changes; a refusal or a failed load puts the
// cursor back.
void FollowCursorTrack() {
  DiskEditorState& e = DiskEditor;
  // Noted before the prompt, because a save or a load makes the two copies equal and the title's
  // SAVE mark must then be cleared.
  const bool changed = TrackChanged();
  // The order matters. The cursor is already on the new track while loadedTrack still names the
  // old one, so a save writes the old track, and only then does LoadTrack read the new one.
  // loadedTrack changes only after a successful load.
  if ((!changed || AskSaveTrack(true)) && LoadTrack()) e.loadedTrack = e.cursor.track;
  if (changed) DrawEditorTitle(false);
  // Still different means a refusal or a failed load. `previous` lies on the loaded track, so the
  // cursor and the buffer agree again.
  if (e.cursor.track != e.loadedTrack) e.cursor = e.previous;
  e.redraw = true;
  DrawTrackNumber();
}

void EditorLoop() {
  DiskEditorState& e = DiskEditor;
  e.lowNibble = false;
  e.textColumn = false;
  e.loadedTrack = e.cursor.track;
  // Rounds down to the start of a 16-byte row, for example 0123 to 0120 hexadecimal, and stops at
  // LastTopLine so that a full page still fits in the track.
  e.topLine = std::min(TrackPosition(e.cursor) & ~0x0F, LastTopLine);
  e.previous = e.cursor;
  e.redraw = true;
  e.leave = false;
  while (!e.leave) {
    // Comes first in each round: scrolling, drawing and typing all index the buffer by the
    // cursor's place within the track, which means the wrong bytes until the buffer holds that
    // track.
    if (e.cursor.track != e.loadedTrack) FollowCursorTrack();
    // Taken after the track has been settled, so it is a place that FollowCursorTrack can return
    // to when the next key leads off the track.
    e.previous = e.cursor;
    const int top = ScrollTopLine(e.topLine, TrackPosition(e.cursor));
    if (top != e.topLine) {
      e.topLine = top;
      e.redraw = true;
    }
    if (e.redraw) {
      CursorOff();
      DrawEditorRows();
      CursorOn();
      e.redraw = false;
    }
    PlaceCursor();
    const uint8_t ch = ReadKeyCode();
    // Extended keys send 0 and then a second code, which must be read at once or it would be taken
    // for a typed character.
    const uint8_t scan = ch == 0 ? ReadKeyCode() : 0;
    RunEditorKey(ch, scan);
  }
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void StoreByte(uint8_t b) {
  DiskEditorState& e = DiskEditor;
  const int p = TrackPosition(e.cursor);
  e.trackBuffer[static_cast<size_t>(p)] = b;
  // Draws just this byte, with no page redraw, so callers must store before they move the cursor.
  DrawByte(p);
  DrawEditorTitle(false);
}

void TypeHexDigit(int digit) {
  DiskEditorState& e = DiskEditor;
  const uint8_t old = e.trackBuffer[static_cast<size_t>(TrackPosition(e.cursor))];
  // Replaces one half of the byte and keeps the other. With 3A under the cursor, typing 7 gives
  // 7A, and then 1 gives 71.
  StoreByte(e.lowNibble ? static_cast<uint8_t>((old & 0xF0) | digit)
                        : static_cast<uint8_t>((digit << 4) | (old & 0x0F)));
  if (!e.lowNibble) {
    e.lowNibble = true;
  } else if (NextByte(e.cursor)) {
    e.lowNibble = false;
  }
}

void TypeCharacter(uint8_t c) {
  DiskEditorState& e = DiskEditor;
  StoreByte(c);
  NextByte(e.cursor);
  // A character fills the whole byte, so a switch back to the hex column starts at a high digit.
  e.lowNibble = false;
}

void SaveWithF2() {
  DiskEditorState& e = DiskEditor;
  if (!TrackChanged()) return;
  // The answer is not needed here: after a cancel or a failed write the buffer still differs from
  // its reference, and the title keeps showing SAVE.
  AskSaveTrack(false);
  DrawEditorTitle(false);
  e.redraw = true;
  e.menuItem = MenuSaveTrack;
}

void Leave() {
  DiskEditorState& e = DiskEditor;
  // Esc is refused when the user cancels or the save fails, so the editor stays open with the
  // typed bytes. Otherwise the flag ends EditorLoop at its next test.
  if (TrackChanged() && !AskSaveTrack(true)) return;
  e.leave = true;
}

void RunExtendedKey(uint8_t scan) {
  DiskEditorState& e = DiskEditor;
  DiskPosition& c = e.cursor;
  switch (scan) {
    case Key::F1:
      CursorOff();
      RequestHelp("EditTRD");
      CursorOn();
      break;
    case Key::Up:
      RowUp(c);
      break;
    case Key::Down:
      RowDown(c);
      break;
    case Key::Left:
      // In the hex column the arrows move by digit: Left goes from the low digit to the high one,
      // then to the low digit of the byte before. In the text column they move by byte.
      if (e.textColumn) {
        PreviousByte(c);
        e.lowNibble = false;
      } else if (e.lowNibble) {
        e.lowNibble = false;
      } else if (PreviousByte(c)) {
        e.lowNibble = true;
      }
      break;
    case Key::Right:
      if (e.textColumn) {
        NextByte(c);
        e.lowNibble = false;
      } else if (!e.lowNibble) {
        e.lowNibble = true;
      } else if (NextByte(c)) {
        e.lowNibble = false;
      }
      break;
    case Key::Home:
      // Start and end of the 16-byte row: offset 37 hexadecimal becomes 30 with Home and 3F with
      // End. End also selects the low digit, the last one of the row.
      c.offset &= 0xF0;
      e.lowNibble = false;
      break;
    case Key::End:
      c.offset |= 0x0F;
      e.lowNibble = true;
      break;
    case Key::PgUp:
      PreviousSector(c);
      break;
    case Key::PgDn:
      NextSector(c);
      break;
    case Key::CtrlHome:
      c.sector = 0;
      c.offset = 0;
      e.lowNibble = false;
      break;
    case Key::CtrlEnd:
      c.sector = TrackSectors - 1;
      c.offset = 255;
      e.lowNibble = true;
      break;
    case Key::CtrlPgUp:
      c.offset = 0;
      e.lowNibble = false;
      break;
    case Key::CtrlPgDn:
      c.offset = 255;
      e.lowNibble = true;
      break;
    case Key::F2:
      SaveWithF2();
      break;
    case Key::F3:
      SearchNextInImage();
      break;
    case Key::F7:
      FindInImage();
      break;
    case Key::F8:
      GotoTrackSector();
      break;
    case Key::AltF1 + 7:  // Alt+F8
      GotoFile();
      break;
    case Key::F9:
      DiskMenu();
      break;
    case Key::Ins:
      ToggleBit7();
      break;
    case Key::Del:
      RestoreByte();
      break;
    default:
      break;
  }
}

}  // namespace

// Compares the whole track, so no separate flag has to be kept up to date, and changes undone by
// hand no longer count.
bool TrackChanged() { return DiskEditor.trackBuffer != DiskEditor.referenceTrack; }

// Loads the track the cursor is on. A caller that moved to another track must set loadedTrack on
// success and put the cursor back on failure.
bool LoadTrack() { return LoadTrackOf(DiskEditor.cursor.track); }

bool WriteTrack() {
  DiskEditorState& e = DiskEditor;
  int error = 0;
  // A cut write of the image is finished first; when that changed the
  // image, the bytes typed go into the track as it is now.
  bool finished = false;
  if (!FinishCutWrite(e.imagePath, e.imageName, &finished)) return false;
  if (finished) {
    TrackData now{};
    const ImageStatus read = ReadImageTrack(e.imagePath, e.loadedTrack, now, error);
    if (read != ImageStatus::Ok) {
      ShowImageProblem(read, error);
      return false;
    }
    // Only bytes the user changed go over the fresh copy. If bytes 10 and 11 both differ in the
    // file now but only 10 was typed, 11 keeps the file's new value instead of being overwritten
    // with the old one.
    for (size_t i = 0; i < now.size(); ++i)
      if (e.trackBuffer[i] != e.referenceTrack[i]) now[i] = e.trackBuffer[i];
    e.trackBuffer = now;
  }
  // Writes to loadedTrack and not to the cursor's track, since the cursor may already have moved
  // on when FollowCursorTrack asks for the save.
  ImageStatus status = WriteImageTrack(e.imagePath, e.loadedTrack, e.trackBuffer, error);
  if (status != ImageStatus::Ok) {
    ShowImageProblem(status, error);
    return false;
  }
  // Set only after a successful write, so a failure leaves the typed bytes marked as changed and a
  // new attempt is possible.
  e.referenceTrack = e.trackBuffer;
  return true;
}

// When leaving, true means that the buffer may be given up, either saved or deliberately not.
// Otherwise it means that the track was written. A failed write gives false in both cases, which
// stops the caller from dropping the changes.
bool AskSaveTrack(bool leaving) {
  bool mayGo = false;
  if (leaving) {
    switch (ConfirmSave("Disk editor")) {
      case 0:
        mayGo = WriteTrack();
        break;
      case 1:
        mayGo = true;
        break;
      default:
        mayGo = false;
        break;
    }
  } else {
    SaveScreen(ScreenBackdrop);
    DrawWindow(23, 8, 36, 7, White, Red, DoubleFrame, true);
    WriteAt(15, 1, " Save ");
    WriteAt(5, 3, "Do you wish to save changes?");
    if (ButtonDialog(10, 5, "Save", "Cancel", LightGrey, Red, Black, White, "SaveChanges")) mayGo = WriteTrack();
    // Restored after WriteTrack, so whatever the save put on the screen is cleared as well.
    RestoreScreen(ScreenBackdrop);
    FullScreen();
  }
  SetBackground(Blue);
  CursorOn();
  return mayGo;
}

void DrawEditorTitle(bool full) {
  FullScreen();
  // The bars are painted only for a full draw. Other calls refresh just the SAVE mark and are
  // cheap enough to follow every typed byte.
  if (full) {
    SetBackground(Cyan);
    MoveCursor(1, 1);
    ClearToLineEnd();
    MoveCursor(1, ScreenRows);
    ClearToLineEnd();
    WriteMarkup(MarkAt(2, 1) + MarkFg(Black) + MarkBg(Cyan) + "Disk editor  " + MarkLiteral(kVert) + "  TRD:" +
                DiskEditor.imageName);
    const std::string arrows = MarkLiteral(0x18) + " " + MarkLiteral(0x19) + " " + MarkLiteral(0x1B) + " " +
                               MarkLiteral(0x1A);
    WriteMarkup(MarkAt(2, ScreenRows) + MarkBg(Cyan) + MarkFg(Black) + "Use keys:  " + MarkFg(Yellow) + arrows +
                " (^)PgUp (^)PgDn (^)Home (^)End Tab" + MarkFg(Black) + " " + MarkLiteral(kVert) + " " +
                MarkFg(Yellow) + "Esc" + MarkFg(Black) + " to exit " + MarkLiteral(kVert) + " " +
                MarkFg(Yellow) + "F9" + MarkFg(Black) + " Menu");
  }
  SetBackground(Cyan);
  SetForeground(16 + Red);  // blinking
  // Four spaces, the width of the word, wipe the mark once nothing is changed.
  WriteAt(76, 1, TrackChanged() ? "SAVE" : "    ");
  SetForeground(LightCyan);
  SetBackground(Blue);
}

void DrawTrackNumber() {
  FullScreen();
  WriteMarkup(MarkAt(37, 1) + MarkFg(Black) + MarkBg(Cyan) + MarkLiteral(kVert) + "  Track: " +
              Hex2(DiskEditor.cursor.track));
  SetForeground(LightCyan);
  SetBackground(Blue);
}

void DrawEditorRows() {
  const DiskEditorState& e = DiskEditor;
  FullScreen();
  for (int r = 0; r < EditorRows; ++r) {
    const int pos = e.topLine + RowBytes * r;
    const int row = kFirstRow + r;
    SetBackground(Blue);
    SetForeground(LightCyan);
    // Position 0310 hexadecimal is 784: 784 / 256 = 3 and 784 % 256 = 16, so the label on track 5
    // reads 05:03:10.
    WriteAt(2, row, Hex2(e.loadedTrack) + ":" + Hex2(pos / 256) + ":" + Hex2(pos % 256) + "   ");
    for (int i = 0; i < RowBytes; ++i) {
      const size_t k = static_cast<size_t>(pos + i);
      SetByteColour(pos + i);
      WriteText(Hex2(e.trackBuffer[k]));
      // Separators always use the normal colour; without this a changed byte would tint the bar or
      // space after it.
      SetForeground(LightCyan);
      if (i == 3 || i == 7 || i == 11)
        WriteGlyph(kVert);
      else
        WriteText(" ");
    }
    // Clears the gap before the character column, so it must come before the characters are
    // written.
    ClearToLineEnd();
    MoveCursor(kCharColumn, row);
    for (int i = 0; i < RowBytes; ++i) {
      SetByteColour(pos + i);
      WriteGlyph(ShownChar(e.trackBuffer[static_cast<size_t>(pos + i)]));
    }
  }
  SetForeground(LightCyan);
  SetBackground(Blue);
}

void RunEditorKey(uint8_t ch, uint8_t scan) {
  DiskEditorState& e = DiskEditor;
  if (ch == 0) {
    RunExtendedKey(scan);
    return;
  }
  // Control keys are handled before typing, so they work alike in both columns and cannot end up
  // as data.
  switch (ch) {
    case 9:
      e.textColumn = !e.textColumn;
      return;
    case 27:
      Leave();
      return;
    case 18:  // Ctrl+R
      ReloadTrack();
      return;
    case 19:  // Ctrl+S
      ExtractDumpChunk();
      return;
    case 15:  // Ctrl+O
      InputFromHoBeta();
      return;
    default:
      break;
  }
  if (e.textColumn) {
    // Only printable ASCII can be typed as text; other values have to be entered as hex digits.
    if (ch >= 32 && ch <= 126) TypeCharacter(ch);
  } else {
    const int digit = HexDigit(ch);
    if (digit >= 0) TypeHexDigit(digit);
  }
}

bool RunDiskEditor(const std::string& shownName, const std::string& hostPath) {
  DiskEditorState& e = DiskEditor;
  // A fresh state drops the cursor, changes and menu place of an earlier image. SearchSequence is
  // not part of it and remains for Search next.
  e = DiskEditorState{};
  e.imageName = shownName;
  e.imagePath = hostPath;
  std::error_code ec;
  // The error_code form does not throw on a file system error.
  e.directory = std::filesystem::current_path(ec).string();
  // The first track is read before the editor page is drawn, so an image that cannot be read
  // leaves without entering the loop.
  if (!LoadTrack()) return false;
  TellPendingWrite(hostPath, shownName);
  FullScreen();
  SetBackground(Blue);
  SetForeground(LightCyan);
  ClearWindow();
  DrawEditorTitle(true);
  DrawTrackNumber();
  CursorOn();
  EditorLoop();
  CursorOff();
  return true;
}

namespace {

bool EndsWithTrd(const std::string& name) {
  // Only the part from the last dot counts, in either case: "GAME.V2.TRD" passes, "GAME.TRD.BAK"
  // and a name without a dot do not.
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && LowerCaseAscii(name.substr(dot)) == ".trd";
}

void RebuildPanel(Panel& p) {
  const std::string checked = ValidateDirectory(p.directory);
  // The directory may have gone while the editor ran. The drive number has to follow the new
  // directory, and the remembered entry is dropped because it belonged to the old one.
  if (checked != p.directory) {
    p.directory = checked;
    p.drive = DriveNumberOf(checked);
    p.currentEntryName.clear();
  }
  ReadDirectoryPanel(p, p.currentEntryName);
}

}  // namespace

bool EditDisk() {
  Panel& p = Active();
  if (p.imageMode) return false;
  const std::string checked = ValidateDirectory(p.directory);
  // The directory shown is gone, so its entries are out of date; the panel is reread and nothing
  // is edited this time.
  if (checked != p.directory) {
    p.directory = checked;
    p.drive = DriveNumberOf(checked);
    ReadDirectoryPanel(p, "");
    DrawPanel(p);
    return false;
  }
  if (p.entries.empty()) return false;
  const PanelEntry& entry = GetEntry(p, p.cursor);
  if (entry.attributes & 0x10) return false;
  const std::string shown = UnpadName(entry.name);
  std::string hostName = entry.hostName.empty() ? shown : entry.hostName;
  // Both names are tested, since the name on the panel can differ from the host's.
  if (!EndsWithTrd(shown) || !EndsWithTrd(hostName)) return false;
  // A member of an archive is looked at in memory, where nothing can be saved.
  StagedFile member;
  if (InArchive(p)) {
    // `member` is declared outside this block so that it stays alive until the editor has finished
    // with the path.
    hostName = EntrySourcePath(p, entry, member);
    if (hostName.empty()) return false;
  }
  // False means that the first track could not be read. The panel is reread, as the file may have
  // changed or vanished since it was listed.
  if (!RunDiskEditor(shown, hostName)) {
    ReadDirectoryPanel(p, "");
    DrawPanel(p);
    return false;
  }
  DrawPanelFrame(LeftPanelState);
  DrawPanelFrame(RightPanelState);
  // The other panel first, so that the active panel's directory is the
  // current one afterwards.
  RebuildPanel(OtherPanel());
  RebuildPanel(Active());
  FullScreen();
  DrawPanel(LeftPanelState);
  DrawPanel(RightPanelState);
  return true;
}

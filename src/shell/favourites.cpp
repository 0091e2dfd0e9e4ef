/*
 * Keeps ten directory shortcuts in memory, loads and saves them as lines of a text file, and lets
 * the user jump to, assign or clear them. The slots are shared state: the digit keys and the
 * dialog both change FavouriteSlots and then save the whole set. FavouriteCursor links the two,
 * since the dialog opens on the slot last used. InitFavourites has to run before LoadFavourites,
 * because a missing file is created from the current slots and a short one leaves the rest
 * unchanged.
 */
#include "shell/favourites.h"

#include "platform/hostfile.h"
#include "platform/process.h"

std::array<std::string, 10> FavouriteSlots;
char FavouriteCursor = '1';

// The text doubles as the mark of an empty slot: its second character is 'o', not ':', so
// FavouriteUsable rejects it.
std::string FavouritePlaceholder(char digit) {
  return std::string("You may type here your favorite directory for shortcut '") + digit + "'";
}

void InitFavourites() {
  for (int i = 0; i < 10; ++i) FavouriteSlots[static_cast<size_t>(i)] = FavouritePlaceholder(static_cast<char>('0' + i));
  FavouriteCursor = '1';
}

std::string FavouritesFileOverride;

std::string FavouritesHostPath() {
  return FavouritesFileOverride.empty() ? SettingsHostDirectory() + "/Pelmora.dir" : FavouritesFileOverride;
}

// The file is replaced whole: the ten lines go into a work file beside it,
// which is flushed and renamed over it, so that a failure or a kill at any
// moment leaves either the old file or the new one. A file that cannot be
// made or replaced is reported and the program goes on; a write or flush
// that fails on the open work file is an input/output error nobody expects,
// which ends the program with its error number (the old file stays).
bool WriteFavourites(std::string& problem) {
  std::string text;
  for (const std::string& s : FavouriteSlots) text += s + "\r\n";
  const std::string path = FavouritesHostPath();
  const std::string work = path + ".new";
  // The reason is set in advance so that each false return carries it; only success clears it.
  problem = "Can't write the file \"" + path + "\".";
  HostFile f;
  if (!f.Create(work)) return false;
  if (f.Write(text.data(), text.size()) != text.size() || !f.Sync()) {
    // A short write may leave no error number, so a write fault stands in. The number is taken
    // before Close and the erase.
    const int error = f.Error() != ErrNone ? f.Error() : ErrWriteFault;
    f.Close();
    // The work file goes first because RuntimeError ends the program.
    EraseHostFile(work, nullptr);
    RuntimeError(error);
  }
  f.Close();
  int error = ErrNone;
  if (!RenameHostFile(work, path, &error)) {
    EraseHostFile(work, nullptr);
    return false;
  }
  problem.clear();
  return true;
}

bool LoadFavourites(std::string& problem) {
  const std::string path = FavouritesHostPath();
  HostFile f;
  if (!f.Open(path, HostFile::Mode::ReadOnly)) {
    // Only a missing file is created. Any other open failure is reported, so an existing file that
    // cannot be read is not overwritten.
    if (f.Error() == ErrFileNotFound) return WriteFavourites(problem);
    problem = "Can't read the file \"" + path + "\".";
    return false;
  }
  // The file is small; read it whole and split at CR LF, LF or CR.
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = f.Read(buf, sizeof buf)) > 0) {
    text.append(buf, n);
    // Bounds the memory an oversized file can take; the check follows the append, so the text may
    // pass the limit by up to one buffer.
    if (text.size() > 65536) break;
  }
  if (f.Error() != ErrNone) RuntimeError(f.Error());
  size_t slot = 0, pos = 0;
  // An empty line still uses up a slot: "a", CR LF, CR LF, "b" gives slot 0 "a", slot 1 empty and
  // slot 2 "b".
  while (slot < 10 && pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (line.size() > 255) line.resize(255);
    FavouriteSlots[slot++] = line;
    if (end == std::string::npos) break;
    pos = end + 1;
    // CR LF counts as one line end; without this step the LF would be read as an extra empty line.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return true;
}

#include "help/help.h"
#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/hostfs.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

// A favourites file that cannot be written does not stop the program.
void SaveFavourites() {
  // The slots keep their new texts for this session even when saving fails.
  std::string problem;
  if (!WriteFavourites(problem)) ShowMessage(problem, "ChDir");
}

void GoThere(const std::string& path) {
  Panel& p = Active();
  // The drive is derived from the validated directory, not from the requested path, so the panel's
  // two fields agree.
  p.directory = ValidateDirectory(path);
  p.drive = DriveNumberOf(p.directory);
  ReadDirectoryPanel(p, "");
  DrawPanel(p);
}

// The digit must be '0' to '9', since the result indexes the array unchecked.
size_t SlotIndex(char digit) { return static_cast<size_t>(digit - '0'); }
// Only the ten digits name a slot.
bool IsSlotDigit(char digit) { return digit >= '0' && digit <= '9'; }

// Row order of the window: slots 1..9, then 0.
char SlotOfRow(int row) { return row == 9 ? '0' : static_cast<char>('1' + row); }
// The inverse of SlotOfRow: '3' gives row 2, and row 2 gives '3' again.
int RowOfSlot(char digit) { return digit == '0' ? 9 : digit - '1'; }

}  // namespace

bool FavouriteUsable(const std::string& text) {
  return text.size() >= 3 && text[1] == ':' && text[2] == '\\';
}

void GoFavourite(char digit) {
  if (!IsSlotDigit(digit)) return;
  // Remembered before the other tests, so the dialog opens on this digit even if no jump follows.
  FavouriteCursor = digit;
  if (Active().imageMode) return;
  const std::string& slot = FavouriteSlots[SlotIndex(digit)];
  if (!FavouriteUsable(slot)) return;
  GoThere(slot);
}

void StoreFavourite(char digit) {
  Panel& p = Active();
  if (p.imageMode || !IsSlotDigit(digit)) return;
  std::string current;
  int err = 0;
  // Falls back to the panel's own directory when the drive cannot report one.
  if (!GetDriveDirectory(p.drive, current, &err)) current = p.directory;
  SaveScreen(ScreenBackdrop);
  DrawWindow(20, 8, 41, 8, Black, 15, SingleFrame, true);
  WriteAt(5, 3, std::string("Do you wish to assign the key '") + digit + "'");
  WriteAt(9, 4, "to the current directory?");
  bool yes = ButtonDialog(14, 6, "Yes", "No", Cyan, 15, Black, Black, "SaveCurDir");
  if (yes) {
    FavouriteSlots[SlotIndex(digit)] = current;
    SaveFavourites();
  }
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
}

void FavouritesDialog() {
  Panel& p = Active();
  if (p.imageMode) return;
  const std::string kept = p.directory;
  SaveScreen(ScreenBackdrop);
  DrawWindow(8, 3, 64, 19, Black, 15, DoubleFrame, true);
  WriteAt(21, 1, " Favorite directories ");
  WriteAt(1, 14, std::string(1, '\xC7') + std::string(62, '\xC4') + std::string(1, '\xB6'));
  struct HelpLine {
    const char* key;
    const char* rest;
  } lines[] = {
      {"Enter", " or num key - change directory"},
      {"Esc", "              - close this window"},
      {"Insert", "           - store current directory"},
      {"Delete", "           - clear slot"},
  };
  for (int i = 0; i < 4; ++i) {
    MoveCursor(11, 15 + i);
    SetForeground(Yellow);
    WriteText(lines[i].key);
    SetForeground(Black);
    WriteText(lines[i].rest);
  }
  int highlight = RowOfSlot(FavouriteCursor);
  // Rows are drawn over the old ones without padding, so a text that gets shorter needs clearRow
  // first. Paths over 54 characters keep 26 at each end around "..", which makes exactly 54.
  auto drawList = [&]() {
    for (int row = 0; row < 10; ++row) {
      char digit = SlotOfRow(row);
      SetBackground(15);
      SetForeground(Yellow);
      WriteAt(5, 3 + row, std::string(1, digit) + " ");
      SetForeground(Black);
      SetBackground(row == highlight ? Cyan : 15);
      const std::string& text = FavouriteSlots[SlotIndex(digit)];
      std::string shown;
      if (!FavouriteUsable(text))
        shown = "[ Emty slot ]";
      else if (text.size() > 54)
        shown = text.substr(0, 26) + ".." + text.substr(text.size() - 26);
      else
        shown = text;
      WriteText(shown);
    }
    SetBackground(15);
  };
  auto clearRow = [&]() {
    SetBackground(15);
    WriteAt(7, 3 + highlight, std::string(56, ' '));
  };
  drawList();
  bool go = false;
  for (bool done = false; !done;) {
    uint8_t c = ReadKeyCode();
    if (c >= '0' && c <= '9') {
      highlight = RowOfSlot(static_cast<char>(c));
      // A digit moves the highlight and then acts as Enter on that row.
      c = 13;
    }
    if (c == 13) {
      FavouriteCursor = SlotOfRow(highlight);
      if (!FavouriteUsable(FavouriteSlots[SlotIndex(FavouriteCursor)])) {
        // An unusable slot keeps the window open; the redraw shows a highlight that a digit may
        // have moved.
        drawList();
        continue;
      }
      go = true;
      done = true;
    } else if (c == 27) {
      done = true;
    } else if (c == 0) {
      // A zero code announces an extended key, whose second code is read here. Moving past either
      // end of the list wraps round.
      switch (ReadKeyCode()) {
        case 0x48: highlight = highlight == 0 ? 9 : highlight - 1; break;
        case 0x50: highlight = highlight == 9 ? 0 : highlight + 1; break;
        case 0x47: highlight = 0; break;
        case 0x4F: highlight = 9; break;
        case 0x52:
          // Insert stores the directory the panel had when the window opened, replacing the slot
          // without asking.
          FavouriteSlots[SlotIndex(SlotOfRow(highlight))] = kept;
          SaveFavourites();
          clearRow();
          break;
        case 0x53:
          FavouriteSlots[SlotIndex(SlotOfRow(highlight))] = FavouritePlaceholder(SlotOfRow(highlight));
          SaveFavourites();
          clearRow();
          break;
        // Help and unknown keys change no slot, so they skip the redraw.
        case 0x3B: ShowHelp("ChDir"); continue;
        default: continue;
      }
      drawList();
    }
  }
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  // The jump waits until the saved screen is back; otherwise restoring it would cover the newly
  // drawn panel.
  if (go) GoThere(FavouriteSlots[SlotIndex(FavouriteCursor)]);
}

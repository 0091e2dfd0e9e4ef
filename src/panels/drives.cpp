/*
 * Picks drives for a panel and finds a directory that can still be entered when the wanted one is
 * gone. The current directory of the process is the state these functions share: testing a drive
 * means entering its directory, so DriveReady goes back afterwards, while EnumerateDrives ends on
 * the first drive it found. ChooseDrive shows the letters, waits for a key, repeats the test until
 * the drive answers or the user gives up, and only then changes the panel. Drives count from A as
 * 1, and 0 asks for the current one.
 */
#include "panels/drives.h"

#include <algorithm>

#include "panels/dirlist.h"
#include "panels/render.h"
#include "platform/hostfs.h"
#include "platform/process.h"
#include "ui/helphook.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool MakeCurrent(const std::string& path) {
  int err = 0;
  return ChangeDirectory(path, &err);
}

// The text returned means something only when *ok is true.
std::string CurrentDirectoryOf(int drive, bool* ok) {
  std::string dir;
  int err = 0;
  *ok = GetDriveDirectory(drive, dir, &err);
  return dir;
}

// The nearest ancestor of a DOS path that can still be entered, or empty.
std::string NearestExistingAncestor(const std::string& path) {
  std::string p = path;
  while (p.size() > 3) {
    size_t cut = p.find_last_of('\\');
    if (cut == std::string::npos) break;
    // A root keeps its backslash, so it is three characters long and ends the climb: C:\zx\games
    // gives C:\zx, then C:\.
    p = cut <= 2 ? p.substr(0, 3) : p.substr(0, cut);
    // The ancestor found stays current; ValidateDirectory counts on that when it reads the
    // directory back.
    if (MakeCurrent(p)) return p;
  }
  return {};
}

}  // namespace

int DriveNumberOf(const std::string& dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') return UpperLetter(dosPath[0]) - 64;
  return CurrentDrive();
}

// Each pass tries the candidate, then the current directory of its drive, then the ancestors of
// path. Only when all of these fail is the user asked for a letter, which gives the candidate of
// the next pass.
std::string ValidateDirectory(const std::string& path) {
  std::string candidate = path;
  for (;;) {
    bool entered = MakeCurrent(candidate);
    candidate = UpperCaseAscii(candidate);
    bool ok = false;
    if (entered) {
      std::string now = CurrentDirectoryOf(0, &ok);
      if (ok) return now;
    }
    // The directory is gone: its drive's current directory, or (when that
    // went with it) the nearest directory above it that still exists.
    int drive = DriveNumberOf(candidate);
    std::string fallback = CurrentDirectoryOf(drive, &ok);
    if (ok && MakeCurrent(fallback)) {
      ShowDirectoryNotFound();
      return CurrentDirectoryOf(0, &ok);
    }
    fallback = NearestExistingAncestor(path);
    if (!fallback.empty()) {
      ShowDirectoryNotFound();
      return CurrentDirectoryOf(0, &ok);
    }
    char letter = DriveErrorDialog(static_cast<char>('@' + drive));
    candidate = CurrentDirectoryOf(UpperLetter(letter) - 64, &ok);
    // A drive that reports no current directory is tried at its root.
    if (!ok) candidate = std::string(1, UpperLetter(letter)) + ":\\";
  }
}

// The letter typed is not checked against the drives here: ValidateDirectory tries it and asks
// again if that fails. The screen is saved in a local, apart from the ScreenBackdrop that the
// other windows here use.
char DriveErrorDialog(char letter) {
  ScreenCells saved;
  SaveScreen(saved);
  DrawWindow(15, 9, 53, 7, White, Red, DoubleFrame, true);
  WriteAt(23, 1, " Error ");
  WriteAt(11, 3, std::string("Can't read the disk in drive ") + letter + ":");
  WriteAt(5, 4, "Press ENTER to try again, ESC to quit program");
  WriteAt(8, 5, "or type a different drive letter here  :");
  auto showLetter = [&](char c) {
    SetBackground(LightGrey);
    SetForeground(Black);
    WriteAt(46, 5, std::string(1, c));
    SetBackground(Red);
    SetForeground(White);
    MoveCursor(46, 5);
  };
  showLetter(letter);
  CursorOn();
  char chosen = 0;
  while (!chosen) {
    uint8_t c = ReadKeyCode();
    // A zero announces an extended key, whose second code must be read at once. Left for the next
    // pass, 0x4B would be taken for the letter K.
    if (c == 0) {
      if (ReadKeyCode() == 0x3B) {
        CursorOff();
        RequestHelp("DriveError");
        MoveCursor(46, 5);
        CursorOn();
      }
      continue;
    }
    if (c == 27) {
      CursorOff();
      QuitProgram(1);
    }
    if (c == 13) chosen = letter;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) chosen = UpperLetter(static_cast<char>(c));
  }
  CursorOff();
  showLetter(chosen);
  RestoreScreen(saved);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return chosen;
}

std::string EnumerateDrives() {
  // No floppy drive is installed on this host, so both A and B are listed.
  std::string drives = "AB";
  int firstFound = 0;
  for (int d = 3; d <= 26; ++d) {
    std::string dir;
    int err = 0;
    bool ok = GetDriveDirectory(d, dir, &err) && MakeCurrent(dir);
    // A drive that cannot be entered is still listed if its letter is known and the error was not
    // an invalid drive, so one that is not ready can be chosen and retried.
    if (ok || (err != ErrInvalidDrive && DriveLetterKnown(d))) {
      drives.push_back(static_cast<char>('@' + d));
      if (!firstFound) firstFound = d;
    }
  }
  // The probes above moved the current directory from drive to drive.
  if (firstFound) {
    bool ok = false;
    std::string dir = CurrentDirectoryOf(firstFound, &ok);
    if (ok) MakeCurrent(dir);
  }
  return drives;
}

bool DriveReady(int drive) {
  bool ok = false;
  std::string remembered = CurrentDirectoryOf(0, &ok);
  bool ready = false;
  std::string dir = CurrentDirectoryOf(drive, &ready);
  ready = ready && MakeCurrent(dir);
  if (ok) MakeCurrent(remembered);
  return ready;
}

// Shares ScreenBackdrop with ChooseDrive, which must restore its own window before calling this.
bool DriveNotReadyDialog() {
  SaveScreen(ScreenBackdrop);
  DrawWindow(27, 8, 28, 7, White, Red, SingleFrame, true);
  WriteAt(7, 3, "Drive not ready.");
  bool retry = ButtonDialog(5, 5, "Retry", "Cancel", LightGrey, Red, Black, White, "DriveNotReady");
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return retry;
}

// With spacing 2 each letter sits in the middle of a three-column cell, "ABC" giving " A  B  C ";
// with spacing 1 the letters are two columns apart. The bar in ChooseDrive is placed by these
// steps.
std::string DriveRowText(const std::string& drives, int& spacing) {
  const int n = static_cast<int>(drives.size());
  spacing = n == 1 ? 0 : (n <= 10 ? 2 : 1);
  std::string row;
  if (spacing == 2) {
    row.push_back(' ');
    for (int i = 0; i < n; ++i) {
      row.push_back(drives[static_cast<size_t>(i)]);
      row.append(i + 1 < n ? 2 : 1, ' ');
    }
  } else if (spacing == 1) {
    for (int i = 0; i < n; ++i) {
      if (i) row += " ";
      row.push_back(drives[static_cast<size_t>(i)]);
    }
  }
  return row;
}

// Centres the window on column 21 or 61, so a width of 30 starts at 6 or 46. Above 38 columns it
// is held at the outer side instead: 40 columns on the right start at 39 and end at 78.
int DriveBoxColumn(int width, bool left) {
  if (left) return width > 38 ? 2 : 21 - width / 2;
  return width > 38 ? 79 - width : 61 - width / 2;
}

void ChooseDrive(Panel& panel) {
  const std::string drives = EnumerateDrives();
  const int n = static_cast<int>(drives.size());
  int spacing = 0;
  const std::string row = DriveRowText(drives, spacing);
  const bool left = panel.column == LeftPanel;
  const std::string title = std::string(" Choose ") + (left ? "left" : "right") + " drive ";
  const int width = static_cast<int>(std::max(row.size(), title.size())) + 8;
  const int x = DriveBoxColumn(width, left);

  SaveScreen(ScreenBackdrop);
  DrawWindow(x, 8, width, 5, Black, LightGrey, SingleFrame, true);
  WriteAt(width / 2 - static_cast<int>(title.size()) / 2 + 1, 1, title);
  const int rowStart = width / 2 - static_cast<int>(row.size()) / 2 + 1;

  char own = static_cast<char>('@' + panel.drive);
  size_t found = drives.find(own);
  // The index counts from 1; a panel whose drive is not listed starts on the first letter.
  int index = found == std::string::npos ? 1 : static_cast<int>(found) + 1;
  auto drawRow = [&]() {
    SetBackground(LightGrey);
    SetForeground(Black);
    // Writing the whole row first wipes the bar from its former place.
    WriteAt(rowStart, 3, row);
    if (spacing == 0 || n == 0) return;
    SetBackground(Cyan);
    char letter = drives[static_cast<size_t>(index - 1)];
    if (spacing == 1)
      WriteAt(rowStart + 2 * (index - 1), 3, std::string(1, letter));
    else
      WriteAt(rowStart + 3 * (index - 1), 3, std::string(" ") + letter + " ");
    SetBackground(LightGrey);
  };
  drawRow();
  int chosen = 0;
  bool cancelled = false;
  while (!chosen && !cancelled) {
    uint8_t c = ReadKeyCode();
    if (c == 0) {
      switch (ReadKeyCode()) {
        case 0x4B: index = index > 1 ? index - 1 : n; break;
        case 0x4D: index = index < n ? index + 1 : 1; break;
        case 0x47: index = 1; break;
        case 0x4F: index = n; break;
        case 0x3B: RequestHelp("ChooseDrive"); continue;
        default: continue;
      }
      drawRow();
      continue;
    }
    if (c == 13 && n > 0) chosen = drives[static_cast<size_t>(index - 1)] - 64;
    if (c == 27) cancelled = true;
    char up = UpperLetter(static_cast<char>(c));
    // A listed letter chooses at once, without Enter; other letters are ignored.
    if (up >= 'A' && up <= 'Z' && drives.find(up) != std::string::npos) chosen = up - 64;
  }
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  if (cancelled) return;
  // Cancel leaves the panel's fields as they were.
  while (!DriveReady(chosen))
    if (!DriveNotReadyDialog()) return;
  bool ok = false;
  std::string dir = CurrentDirectoryOf(chosen, &ok);
  // DriveReady went back to the former directory, so the drive has to be entered again.
  if (!ok || !MakeCurrent(dir)) RuntimeError(ErrNotReady);
  // Directory and drive are set before the listing is read, because ReadDirectoryPanel lists the
  // current directory and asks the host about panel.drive.
  panel.directory = CurrentDirectoryOf(0, &ok);
  panel.drive = chosen;
  ReadDirectoryPanel(panel, "");
  DrawPanel(panel);
}

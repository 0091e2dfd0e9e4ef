/*
 * Moves the active panel's cursor and takes the panel through directories, archives and images.
 * Entries count from 1, and the cursor moves change only cursor and top before redrawing. The
 * directory moves pass the stored directory through ValidateDirectory first, then rebuild the list
 * and redraw; the key bar follows where the kind of panel may have changed.
 */
#include "shell/navigation.h"

#include "panels/archivepanel.h"
#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/hostfs.h"
#include "platform/process.h"
#include "shell/collections.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "ui/window.h"

namespace {

void Draw() { DrawPanel(Active()); }

bool IsRoot(const std::string& dir) { return dir.size() == 3 && dir[1] == ':'; }

// "C:\GAMES\DEMO" gives "DEMO"; a root gives an empty string.
std::string LastComponent(const std::string& dir) {
  size_t cut = dir.find_last_of('\\');
  return cut == std::string::npos ? dir : dir.substr(cut + 1);
}

// Sets both fields together so the drive number keeps matching the path.
void StoreDirectory(Panel& p, const std::string& dir) {
  p.directory = dir;
  p.drive = DriveNumberOf(dir);
}

}  // namespace

void CursorUp() {
  Panel& p = Active();
  if (p.cursor <= 1) return;
  --p.cursor;
  if (p.cursor < p.top) --p.top;
  Draw();
}

bool CursorDown() {
  Panel& p = Active();
  if (p.cursor >= EntryCount(p)) return false;
  ++p.cursor;
  // A difference of 18 is still the last visible row: with top 1, entry 19 fits and entry 20 moves
  // top to 2.
  if (p.cursor - p.top > PageSize) ++p.top;
  Draw();
  return true;
}

void PageUp() {
  Panel& p = Active();
  // From 40 the cursor goes to 22, from 19 or less to 1, and lands on the top row.
  p.cursor = p.cursor >= PageSize + 1 ? p.cursor - PageSize : 1;
  p.top = p.cursor;
  Draw();
}

void PageDown() {
  Panel& p = Active();
  const int count = EntryCount(p);
  if (count < PageSize || p.cursor > count - PageSize)
    p.cursor = count;
  else
    p.cursor += PageSize;
  // Puts the cursor on the bottom row: from 5 it goes to 23 and top becomes 5.
  if (p.cursor > PageSize) p.top = p.cursor - PageSize;
  // An empty list made the cursor 0 above.
  if (p.cursor < 1) p.cursor = 1;
  if (p.top < 1) p.top = 1;
  Draw();
}

void CursorHome() {
  Panel& p = Active();
  p.cursor = 1;
  p.top = 1;
  Draw();
}

void CursorEnd() {
  Panel& p = Active();
  const int count = EntryCount(p);
  p.cursor = count < 1 ? 1 : count;
  if (count > PageSize) p.top = count - PageSize;
  Draw();
}

void GoParent() {
  Panel& p = Active();
  StoreDirectory(p, ValidateDirectory(p.directory));
  // Going up inside an archive is a move within it, so it comes before the root test, which would
  // otherwise stop it at a drive's root.
  if (!p.imageMode && InArchive(p)) {
    ArchiveGoUp(p);
    Draw();
    DrawKeyBar(false);
    return;
  }
  if (!p.imageMode && IsRoot(p.directory)) return;
  // The cursor goes to the entry just left, named by its real host name.
  std::string cursorName;
  if (p.imageMode) {
    if (!p.stagedFrom.empty())
      cursorName = p.stagedFrom;
    else
      cursorName = p.imageHostName.empty() ? PadName(p.imageName) : p.imageHostName;
  } else {
    // Taken before the directory may be replaced below.
    cursorName = LastComponent(p.directory);
    std::string parent = ValidateDirectory("..");
    if (DriveNumberOf(parent) != p.drive) StoreDirectory(p, parent);
  }
  p.drive = DriveNumberOf(p.directory);
  ReadDirectoryPanel(p, cursorName);
  Draw();
  DrawKeyBar(false);
}

void GoRoot() {
  Panel& p = Active();
  StoreDirectory(p, ValidateDirectory(p.directory));
  int err = 0;
  // A failure that left err at 0 is still reported, as path not found.
  if (!ChangeDirectory(p.directory.substr(0, 3), &err)) RuntimeError(err ? err : ErrPathNotFound);
  ReadDirectoryPanel(p, "");
  Draw();
  DrawKeyBar(false);
}

void RereadPanel() {
  Panel& p = Active();
  if (p.imageMode) return;
  StoreDirectory(p, ValidateDirectory(p.directory));
  ReadDirectoryPanel(p, "");
  Draw();
}

void EnterEntry() {
  Panel& p = Active();
  if (p.entries.empty()) return;
  PanelEntry& e = GetEntry(p, p.cursor);
  if (p.imageMode) {
    if (e.attributes & 0x10) GoParent();
    return;
  }
  const std::string oldDirectory = p.directory;
  const std::string validated = ValidateDirectory(p.directory);
  // The chosen entry belongs to a list of the old directory, so the panel is reread and nothing is
  // opened.
  if (validated != p.directory) {
    StoreDirectory(p, validated);
    RereadPanel();
    return;
  }
  if (InArchive(p)) {
    EnterArchiveEntry(p, e);
  } else if (e.attributes & 0x10) {
    // A prefix test, because the panel name may be padded.
    const bool up = e.name.rfind("..", 0) == 0;
    int err = 0;
    if (!ChangeDirectoryHost(up ? std::string("..") : e.hostName, &err)) {
      ShowDirectoryNotFound();
      RereadPanel();
      return;
    }
    // Going up puts the cursor on the directory just left, hence the copy saved before the change.
    std::string cursorName = up ? LastComponent(oldDirectory) : std::string();
    ReadDirectoryPanel(p, cursorName);
  } else {
    const std::string shown = UnpadName(e.name);
    const std::string hostName = e.hostName;  // the entries are rebuilt below
    // Tried first; true also covers a refusal, so a refused archive is not then opened as an
    // image.
    if (EnterCollection(p, hostName)) {
      // an archive or an SCL archive: shown, or refused with a message
    } else if (FileExistsHost(hostName) || LastFileError == 5) {
      // Also reached when the existence test fails with error 5; other failures get the message
      // below.
      OpenImagePanel(p, hostName);
    } else {
      ShowCantOpenFile(shown);
      RereadPanel();
      return;
    }
  }
  Draw();
  DrawKeyBar(false);
}

#include "panels/dirlist.h"

#include <algorithm>
#include <new>
#include <vector>

#include "panels/archivepanel.h"
#include "panels/openimage.h"
#include "panels/render.h"
#include "platform/console.h"
#include "platform/archive.h"
#include "platform/hostfs.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screencells.h"
#include "ui/window.h"

namespace {

constexpr int VisibleRows = 19;

// What a directory panel lists; the first search accepts only directories,
// the others only files.
constexpr FindQuery DirectorySearches[] = {
    {"*.*", AttrReadOnly | AttrHidden | AttrSystem | AttrDirectory | AttrArchive, true},
    {"*.trd", AttrArchive, false},
    {"*.scl", AttrArchive, false},
    {"*.$?", AttrArchive, false},  // HoBeta: "$" and at most one more character
    {"*.tap", AttrArchive, false},  // tapes, shown as panels of their files
    {"*.tzx", AttrArchive, false},
    // Archives, entered like directories; the compressed kinds only as tar.
    {"*.zip", AttrArchive, false},
    {"*.7z", AttrArchive, false},
    {"*.tar", AttrArchive, false},
    {"*.tgz", AttrArchive, false},
    {"*.gz", AttrArchive, false},
    {"*.bz2", AttrArchive, false},
    {"*.xz", AttrArchive, false},
    {"*.rar", AttrArchive, false},
};
constexpr size_t FirstArchiveSearch = 6;

bool IsDirectory(const PanelEntry& e) { return (e.attributes & AttrDirectory) != 0; }

int SortGroup(const PanelEntry& e) {
  if (e.hostName == "..") return 0;
  if (IsDirectory(e)) return 1;
  return e.archive ? 2 : 3;
}

// A found name as a panel entry: directories keep their case, files are
// shown in lower case.
PanelEntry EntryOf(const FoundName& found, bool archive) {
  PanelEntry e;
  e.archive = archive;
  e.attributes = found.attr;
  e.timeStamp = found.time;
  e.unexamined = !found.examined;
  e.size = found.size > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(found.size);
  const std::string host(found.hostName);
  std::u16string uni;
  bool shortened = false;
  const std::string display = DisplayName(host, &shortened, &uni);
  e.shortened = shortened;
  const std::string shown = IsDirectory(e) ? display : LowerCaseAscii(display);
  e.name = PadName(shown);
  e.hostName = SharedName(found.hostName, PadNameOverlay(shown, uni));
  return e;
}

// A column of a padded name for sorting: its code page 437 code, or a
// character that code page lacks after all of them.
uint32_t SortKey(const PanelEntry& e, size_t column) {
  const std::u16string_view uni = e.hostName.overlay();
  if (column < uni.size() && uni[column] != 0) return 0x100u + uni[column];
  return column < e.name.size() ? static_cast<uint8_t>(e.name[column]) : 0u;
}

int CompareNames(const PanelEntry& a, const PanelEntry& b) {
  if (a.hostName.overlay().empty() && b.hostName.overlay().empty()) return a.name.compare(b.name);
  const size_t columns = std::max(a.name.size(), b.name.size());
  for (size_t i = 0; i < columns; ++i) {
    uint32_t ka = SortKey(a, i), kb = SortKey(b, i);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  return 0;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool ListedBefore(const PanelEntry& a, const PanelEntry& b) {
  int ga = SortGroup(a), gb = SortGroup(b);
  if (ga != gb) return ga < gb;
  if (int c = CompareNames(a, b); c != 0) return c < 0;
  return a.hostName < b.hostName;
}

}  // namespace

// ".." first, then the directories, then the files, each group by padded
// name character by character; equal padded names (shortened ones) by host
// name.
void SortPanelEntries(EntryList& entries) { std::sort(entries.begin(), entries.end(), ListedBefore); }

// The last entry, going backwards, that cursorName names: by its real host
// name first (shortened names can coincide), then by its padded name or the
// padded host name, both without regard to case.
int FindPanelCursor(const EntryList& entries, const std::string& cursorName) {
  const int count = static_cast<int>(entries.size());
  for (int i = count; i >= 1; --i)
    if (entries[i - 1].hostName == cursorName) return i;
  for (int i = count; i >= 1; --i) {
    const PanelEntry& e = entries[i - 1];
    if (SameIgnoringCase(e.name, cursorName) || SameIgnoringCase(PadName(e.hostName), cursorName)) return i;
  }
  return 0;
}

namespace {

// The size of the last listing built, a hint for the next: re-reading a
// large directory then fills the list it reserved once, without the
// copies of a growing one.
size_t LastBuiltCount = 0;

// Returns false when the directory could not be listed (it can be entered
// but not read): then it gives what it found, which may be nothing. The
// entries are made while the directory is read, each found name held once.
bool BuildEntries(Panel& panel) {
  EntryList entries;
  entries.reserve(LastBuiltCount + LastBuiltCount / 8 + 16);
  int error = 0;
  const bool listed = ScanCurrentDirectory(
      DirectorySearches,
      [&](size_t query, const FoundName& found) {
        if (found.hostName == ".") return;
        const bool archives = query >= FirstArchiveSearch;
        if (archives && !IsArchiveName(found.hostName)) return;
        entries.push_back(EntryOf(found, archives));
      },
      true, &error);
  SortPanelEntries(entries);
  // A small directory read after a large one gives the room back.
  if (entries.capacity() > 2 * entries.size() + 64) entries.shrink_to_fit();
  LastBuiltCount = entries.size();
  panel.entries = std::move(entries);
  return listed;
}

// The names the other panel holds of the same directory are taken from it,
// so that reading one panel again leaves each name held once. Both lists
// are in listing order, so one pass pairs them up.
void ShareNamesWithOtherPanel(Panel& panel) {
  if (&panel != &LeftPanelState && &panel != &RightPanelState) return;
  const Panel& other = &panel == &LeftPanelState ? RightPanelState : LeftPanelState;
  if (other.imageMode || other.findResults || InArchive(other) || other.listedHostDirectory != panel.listedHostDirectory)
    return;
  const EntryList& theirs = other.entries;
  size_t j = 0;
  for (PanelEntry& e : panel.entries) {
    while (j < theirs.size() && ListedBefore(theirs[j], e)) ++j;
    if (j < theirs.size() && theirs[j].hostName == e.hostName) e.hostName = theirs[j].hostName;
  }
}

bool HasParentEntry(const EntryList& entries) { return !entries.empty() && entries.front().hostName == ".."; }

// The last directory listing read into a panel. While the same key is
// handled and the directory's list of names has not changed since, the
// other panel showing that directory takes a copy instead of reading it
// again (start-up, and both panels re-read after a command).
struct LastListing {
  const Panel* panel = nullptr;
  DirectoryStamp stamp;
  uint64_t keysRead = 0;
  size_t count = 0;
  bool listed = false;
};
LastListing Last;

bool CopyFromOtherPanel(Panel& panel, const DirectoryStamp& stamp, bool& listed) {
  const Panel* from = Last.panel;
  if (from == nullptr || from == &panel || (from != &LeftPanelState && from != &RightPanelState)) return false;
  if (from->imageMode || InArchive(*from) || from->entries.size() != Last.count) return false;
  if (Last.keysRead != KeysReadSoFar() || !Last.stamp.settled || !(Last.stamp == stamp)) return false;
  panel.entries = from->entries;
  for (PanelEntry& e : panel.entries) e.selected = false;
  listed = Last.listed;
  return true;
}

}  // namespace

void ReadDirectoryPanel(Panel& panel, const std::string& cursorName) {
  if (panel.imageMode || panel.findResults) {
    panel.imageMode = false;
    panel.findResults = false;
    panel.readOnly = ReadOnlyReason::None;
    ReleasePanelStage(panel);
    DrawPanelFrame(panel);
    SetWindow(1, 1, ScreenColumns, ScreenRows);
  }
  // Inside an archive the panel lists its members, as long as the panel
  // stays in the archive's directory and the archive is there.
  if (InArchive(panel)) {
    std::string here;
    int error = 0;
    if (GetDriveDirectory(panel.drive, here, &error) && here == panel.directory &&
        IsRegularHostFile(panel.archiveHostName) && ReadArchivePanel(panel, cursorName))
      return;
    LeaveArchive(panel);
  }
  panel.selectedCount = 0;
  panel.selectedTotal = 0;
  panel.entries = EntryList{};
  bool listed = true;
  DirectoryStamp stamp;
  const bool stamped = StampCurrentDirectory(stamp);
  // Allocation failure is the one error a listing cannot report by value.
  bool built = false;
  try {
    if (!stamped || !CopyFromOtherPanel(panel, stamp, listed)) {
      listed = BuildEntries(panel);
      built = true;
    }
  } catch (const std::bad_alloc&) {
    panel.entries = EntryList{};
    OutOfMemoryExit();
  }
  Last = stamped ? LastListing{&panel, stamp, KeysReadSoFar(), panel.entries.size(), listed} : LastListing{};

  std::string directory;
  int error = 0;
  if (GetDriveDirectory(panel.drive, directory, &error)) panel.directory = directory;
  if (!ResolveDosPath(panel.directory, panel.listedHostDirectory, &error)) panel.listedHostDirectory = ".";
  if (built) ShareNamesWithOtherPanel(panel);
  uint64_t freeBytes = 0;
  panel.footer = DirectoryFreeSpace(panel.directory, freeBytes, &error) ? DirectoryFooter(freeBytes) : std::string();
  if (!listed) {
    // A directory that can be entered but not read: the way out stays.
    if (!HasParentEntry(panel.entries) && panel.directory.size() > 3) {
      PanelEntry up;
      up.attributes = AttrDirectory;
      up.name = PadName("..");
      up.hostName = "..";
      panel.entries.insert(panel.entries.begin(), up);
    }
    ShowMessage("Directory cannot be read.", "DirNotFound");
  }

  int cursor = cursorName.empty() ? 0 : FindPanelCursor(panel.entries, cursorName);
  panel.cursor = cursor == 0 ? 1 : cursor;
  panel.top = panel.cursor < VisibleRows ? 1 : panel.cursor - (VisibleRows - 2);
}


#include "panels/dirlist.h"

#include <algorithm>
#include <array>
#include <iterator>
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
constexpr size_t SearchCount = std::size(DirectorySearches);

bool IsDirectory(const PanelEntry& e) { return (e.attributes & AttrDirectory) != 0; }

int SortGroup(const PanelEntry& e) {
  if (e.hostName == "..") return 0;
  if (IsDirectory(e)) return 1;
  return e.archive ? 2 : 3;
}

void AppendFound(EntryList& entries, const FindQuery& search, std::vector<FindRecord>& found, bool archives) {
  for (FindRecord& r : found) {
    if (((r.attr & AttrDirectory) != 0) != search.directoriesOnly || r.hostName == ".") continue;
    if (archives && !IsArchiveName(r.hostName)) continue;
    PanelEntry e;
    e.archive = archives;
    e.attributes = r.attr;
    e.timeStamp = r.time;
    e.size = r.size > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(r.size);
    const std::string shown = IsDirectory(e) ? r.name : LowerCaseAscii(r.name);
    e.name = PadName(shown);
    e.nameUni = PadNameOverlay(shown, r.nameUni);
    e.hostName = std::move(r.hostName);
    e.shortened = r.shortened;
    entries.push_back(std::move(e));
  }
}

// A column of a padded name for sorting: its code page 437 code, or a
// character that code page lacks after all of them.
uint32_t SortKey(const PanelEntry& e, size_t column) {
  if (column < e.nameUni.size() && e.nameUni[column] != 0) return 0x100u + e.nameUni[column];
  return column < e.name.size() ? static_cast<uint8_t>(e.name[column]) : 0u;
}

int CompareNames(const PanelEntry& a, const PanelEntry& b) {
  if (a.nameUni.empty() && b.nameUni.empty()) return a.name.compare(b.name);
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

}  // namespace

// ".." first, then the directories, then the files, each group by padded
// name character by character; equal padded names (shortened ones) by host
// name.
void SortPanelEntries(EntryList& entries) {
  std::sort(entries.begin(), entries.end(), [](const PanelEntry& a, const PanelEntry& b) {
    int ga = SortGroup(a), gb = SortGroup(b);
    if (ga != gb) return ga < gb;
    if (int c = CompareNames(a, b); c != 0) return c < 0;
    return a.hostName < b.hostName;
  });
}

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

// Returns false when the directory could not be listed (it can be entered
// but not read): then it gives what it found, which may be nothing.
bool BuildEntries(Panel& panel) {
  std::array<std::vector<FindRecord>, SearchCount> found;
  int error = 0;
  bool listed = SearchCurrentDirectory(DirectorySearches, found, &error);
  EntryList entries;
  size_t total = 0;
  for (const std::vector<FindRecord>& f : found) total += f.size();
  entries.reserve(total);
  for (size_t i = 0; i < SearchCount; ++i) AppendFound(entries, DirectorySearches[i], found[i], i >= FirstArchiveSearch);
  SortPanelEntries(entries);
  panel.entries = std::move(entries);
  return listed;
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
  try {
    if (!stamped || !CopyFromOtherPanel(panel, stamp, listed)) listed = BuildEntries(panel);
  } catch (const std::bad_alloc&) {
    panel.entries = EntryList{};
    OutOfMemoryExit();
  }
  Last = stamped ? LastListing{&panel, stamp, KeysReadSoFar(), panel.entries.size(), listed} : LastListing{};

  std::string directory;
  int error = 0;
  if (GetDriveDirectory(panel.drive, directory, &error)) panel.directory = directory;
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


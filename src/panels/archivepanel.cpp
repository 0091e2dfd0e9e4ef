/*
 * Shows an archive as a tree of directories in a panel. The listing is read once on entry and kept
 * per panel in Views; ReadArchivePanel then builds the entries of one directory from it, without
 * reading the archive again. An archive inside the archive is first written out as a staged file
 * and listed from there, one level deep. The panel's archiveHostName, archiveNested and archiveDir
 * say where it stands, and they must agree with the listing held in its view before
 * ReadArchivePanel is called.
 */
#include "panels/archivepanel.h"

#include <set>
#include <vector>

#include "panels/dirlist.h"
#include "platform/archive.h"
#include "platform/hostfs.h"
#include "platform/stagedfile.h"
#include "ui/window.h"

namespace {

constexpr int ArchiveVisibleRows = 19;

// Each panel's listing of its archive, and the nested archive it shows.
struct ArchiveView {
  // The members of the archive now shown: the nested one's while the panel is inside it, not the
  // outer one's.
  std::vector<ArchiveMember> members;
  StagedFile nested;
};
ArchiveView Views[2];
ArchiveView& ViewOf(const Panel& panel) { return Views[panel.column == LeftPanel ? 0 : 1]; }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The components a member is placed by in the tree: empty, "." and ".."
// ones dropped, so that no name climbs out of the archive's tree.
std::vector<std::string> PlacedComponents(const std::string& path) {
  // ".." is dropped, not resolved: "a/../b" gives "a" and "b". Both slashes divide, and the loop
  // runs once more at the end of the path to take the last part.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t cut = path.find_first_of("/\\", start);
    if (cut == std::string::npos) cut = path.size();
    std::string part = path.substr(start, cut - start);
    if (!part.empty() && part != "." && part != "..") parts.push_back(part);
    start = cut + 1;
  }
  return parts;
}

// Each part gets its slash, so a directory path ends in one and the top of the archive is the
// empty string. count must not exceed the number of parts.
std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += parts[i] + "/";
  return out;
}

void ShowArchiveStatus(ArchiveStatus status) { ShowMessage(ArchiveStatusText(status), "ArchiveError"); }

// The old listing is replaced only once the new one has been read whole; on failure it stays,
// after a message.
bool ListInto(Panel& panel, const std::string& path) {
  std::vector<ArchiveMember> members;
  const ArchiveStatus status = ListArchive(path, members);
  if (status != ArchiveStatus::Ok) {
    ShowArchiveStatus(status);
    return false;
  }
  ViewOf(panel).members = std::move(members);
  return true;
}

// hostName here holds a directory path inside the archive with its closing slash, or ".." for the
// way up, not a path on the host.
PanelEntry DirectoryEntry(const std::string& name, const std::string& memberDir) {
  PanelEntry e;
  e.attributes = AttrDirectory;
  e.name = PadName(name == ".." ? name : DisplayName(name));
  e.hostName = memberDir;
  return e;
}

}  // namespace

MemberKind MemberKindOf(const std::string& memberPath) {
  const std::string name = Lower(MemberFileName(memberPath));
  if (IsArchiveName(name)) return MemberKind::Archive;
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return MemberKind::Other;
  const std::string ext = name.substr(dot);
  if (ext == ".trd") return MemberKind::Image;
  if (ext == ".scl") return MemberKind::Scl;
  // The extension with its dot is two or three characters, so ".$" and ".$c" count and ".$cc" does
  // not.
  if (ext.size() <= 3 && ext.size() >= 2 && ext[1] == '$') return MemberKind::HoBeta;
  if (ext == ".tap" || ext == ".tzx") return MemberKind::Tape;
  return MemberKind::Other;
}

bool EnterArchivePanel(Panel& panel, const std::string& hostName) {
  if (!IsRegularHostFile(hostName)) {
    ShowCantOpenFile(DisplayName(hostName));
    return false;
  }
  // Listing comes before any change to the panel, so an archive that cannot be read leaves the
  // panel where it was.
  if (!ListInto(panel, hostName)) return false;
  ViewOf(panel).nested.Release();
  panel.archiveHostName = hostName;
  panel.archiveNested.clear();
  panel.archiveDir.clear();
  return ReadArchivePanel(panel, "");
}

bool EnterNestedArchive(Panel& panel, const std::string& memberPath) {
  if (!panel.archiveNested.empty()) return false;  // one level deep
  std::vector<uint8_t> bytes;
  const ArchiveStatus status = ReadArchiveMember(ArchiveReadPath(panel), memberPath, ArchiveNestedLimit, bytes);
  if (status != ArchiveStatus::Ok) {
    ShowArchiveStatus(status);
    return false;
  }
  // Held locally until the listing succeeds; after that the view owns it, as ArchiveReadPath takes
  // later reads from its path.
  StagedFile nested;
  if (!nested.CreateFrom(MemberFileName(memberPath), bytes)) {
    ShowArchiveStatus(ArchiveStatus::CantOpen);
    return false;
  }
  // The outer listing is set aside so that a failed listing of the nested archive can put it back
  // and the panel stays usable.
  std::vector<ArchiveMember> outer = std::move(ViewOf(panel).members);
  if (!ListInto(panel, nested.Path())) {
    ViewOf(panel).members = std::move(outer);
    return false;
  }
  ViewOf(panel).nested = std::move(nested);
  panel.archiveNested = memberPath;
  panel.archiveDir.clear();
  return ReadArchivePanel(panel, "");
}

bool LeaveNestedArchive(Panel& panel) {
  // Copied because archiveNested is cleared below, while the path is still needed to find the
  // directory: "games/a.zip" leads back to "games/".
  const std::string nested = panel.archiveNested;
  ViewOf(panel).nested.Release();
  panel.archiveNested.clear();
  panel.archiveDir.clear();
  if (!ListInto(panel, panel.archiveHostName)) return false;
  // The directory that holds the nested archive, the cursor on it.
  const std::vector<std::string> parts = PlacedComponents(nested);
  panel.archiveDir = parts.empty() ? std::string() : Join(parts, parts.size() - 1);
  return ReadArchivePanel(panel, nested);
}

// With archiveDir "a/", the members "a/x.trd" and "a/b/y.trd" give the file x.trd and the
// directory b.
bool ReadArchivePanel(Panel& panel, const std::string& cursorName) {
  const ArchiveView& view = ViewOf(panel);
  const std::vector<std::string> here = PlacedComponents(panel.archiveDir);
  EntryList entries;
  entries.push_back(DirectoryEntry("..", ".."));
  std::set<std::string> directories;
  for (const ArchiveMember& m : view.members) {
    const std::vector<std::string> parts = PlacedComponents(m.path);
    // Leaves out the directory itself and whatever lies above it, and makes sure that the
    // component at here.size() exists below.
    if (parts.size() <= here.size()) continue;
    bool inside = true;
    for (size_t i = 0; i < here.size() && inside; ++i) inside = parts[i] == here[i];
    if (!inside) continue;
    const std::string& name = parts[here.size()];
    // A directory is also made from the paths of the files under it, as an archive need not list
    // it by itself; the set lets each name in once.
    if (parts.size() > here.size() + 1 || m.directory) {
      if (directories.insert(name).second) entries.push_back(DirectoryEntry(name, Join(parts, here.size() + 1)));
      continue;
    }
    const MemberKind kind = MemberKindOf(m.path);
    if (kind == MemberKind::Other || m.link) continue;
    if (kind == MemberKind::Archive && !panel.archiveNested.empty()) continue;  // one level deep
    PanelEntry e;
    e.attributes = AttrArchive | AttrReadOnly;
    e.archive = kind == MemberKind::Archive;
    e.size = m.size;
    e.timeStamp = m.mtime ? PackFatTime(m.mtime) : 0;
    const std::string shown = Lower(name);
    bool shortened = false;
    e.name = PadName(DisplayName(shown, &shortened));
    e.shortened = shortened;
    // The member's path as the archive gives it, not the placed or lower-case one, since
    // ReadArchiveMember is later asked for it.
    e.hostName = m.path;
    entries.push_back(std::move(e));
  }
  SortPanelEntries(entries);
  panel.entries = std::move(entries);
  panel.selectedCount = 0;
  panel.selectedTotal = 0;
  panel.footer.clear();
  const int cursor = cursorName.empty() ? 0 : FindPanelCursor(panel.entries, cursorName);
  // A cursor of 0 means no entry was asked for or found, and becomes the first one.
  panel.cursor = cursor == 0 ? 1 : cursor;
  // Cursor 18 still shows from entry 1; cursor 19 gives top 2, which leaves one row below the
  // cursor.
  panel.top = panel.cursor < ArchiveVisibleRows ? 1 : panel.cursor - (ArchiveVisibleRows - 2);
  return true;
}

bool ShowArchiveMember(Panel& panel, const std::string& placedPath) {
  std::string wanted = placedPath;
  // Through a nested archive: the longest leading part that is one.
  if (panel.archiveNested.empty()) {
    std::string nested;
    for (const ArchiveMember& m : ViewOf(panel).members) {
      const std::string placed = PlacedMemberPath(m.path);
      // The slash is compared too, so that "b.zip" is not taken as the start of "b.zipped/c.trd".
      if (!m.directory && IsArchiveName(placed) && wanted.compare(0, placed.size() + 1, placed + "/") == 0 &&
          placed.size() > PlacedMemberPath(nested).size())
        nested = m.path;
    }
    if (!nested.empty()) {
      // "a/b.zip/c.trd" leaves "c.trd", to be looked for in the nested archive's own listing.
      wanted = wanted.substr(PlacedMemberPath(nested).size() + 1);
      if (!EnterNestedArchive(panel, nested)) return false;
    }
  }
  for (const ArchiveMember& m : ViewOf(panel).members) {
    if (m.directory || PlacedMemberPath(m.path) != wanted) continue;
    const size_t cut = wanted.rfind('/');
    panel.archiveDir = cut == std::string::npos ? std::string() : wanted.substr(0, cut + 1);
    return ReadArchivePanel(panel, m.path);
  }
  return false;
}

void LeaveArchive(Panel& panel) {
  ArchiveView& view = ViewOf(panel);
  // The views last as long as the program, so the listing's memory is asked back here.
  view.members.clear();
  view.members.shrink_to_fit();
  view.nested.Release();
  panel.archiveHostName.clear();
  panel.archiveNested.clear();
  panel.archiveDir.clear();
}

std::string ArchiveReadPath(const Panel& panel) {
  return panel.archiveNested.empty() ? panel.archiveHostName : ViewOf(panel).nested.Path();
}

// Directory "C:\X", archive "a.zip" and archiveDir "games/" give "C:\X\a.zip\games"; the closing
// slashes go before the others are turned round.
std::string ArchivePanelTitle(const Panel& panel) {
  std::string title = panel.directory;
  if (title.empty() || title.back() != '\\') title += '\\';
  std::string inner = panel.archiveHostName;
  if (!panel.archiveNested.empty()) inner += "/" + panel.archiveNested;
  if (!panel.archiveDir.empty()) inner += "/" + panel.archiveDir;
  while (!inner.empty() && inner.back() == '/') inner.pop_back();
  for (char& c : inner)
    if (c == '/') c = '\\';
  return title + inner;
}

// Outside an archive the holder is not touched. Inside one the member is written out into it and
// the path returned is the holder's, so the caller has to keep the holder while it uses the path.
// An empty path means failure, with the message already shown.
std::string EntrySourcePath(const Panel& panel, const PanelEntry& entry, StagedFile& holder) {
  if (!InArchive(panel)) return entry.hostName;
  // An archive inside may be copied out as large as it may be entered.
  const size_t limit = MemberKindOf(entry.hostName) == MemberKind::Archive ? ArchiveNestedLimit : ArchiveMemberLimit;
  std::vector<uint8_t> bytes;
  const ArchiveStatus status = ReadArchiveMember(ArchiveReadPath(panel), entry.hostName, limit, bytes);
  if (status != ArchiveStatus::Ok) {
    ShowArchiveStatus(status);
    return {};
  }
  if (!holder.CreateFrom(MemberFileName(entry.hostName), bytes)) {
    ShowArchiveStatus(ArchiveStatus::CantOpen);
    return {};
  }
  return holder.Path();
}

// A member is copied out under its file name alone, without its directories in the archive.
std::string EntryTargetName(const Panel& panel, const PanelEntry& entry) {
  return InArchive(panel) ? MemberFileName(entry.hostName) : std::string(entry.hostName);
}

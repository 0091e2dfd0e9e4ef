#include "shell/findresults.h"

#include <map>
#include <string>
#include <vector>

#include "index/collection_core.h"
#include "index/findfile.h"
#include "panels/archivepanel.h"
#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "shell/collections.h"
#include "shell/dispatch.h"
#include "shell/keybar.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

void DrawBoth() {
  DrawPanel(LeftPanelState);
  DrawPanel(RightPanelState);
  DrawKeyBar(false);
}

std::string HostDirectoryOf(const Panel& p) {
  std::string host;
  int err = 0;
  return ResolveDosPath(p.directory, host, &err) ? host : std::string();
}

std::string Relative(const std::string& root, const std::string& path) {
  const std::string prefix = root.back() == '/' ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

void ShowResults(Panel& p, const FindFileOutcome& outcome, const std::string& root) {
  p.entries.clear();
  for (const FindHit& h : outcome.hits) {
    PanelEntry e;
    e.hostName = Relative(root, h.container);
    e.hitIndex = h.byHostName ? -1 : h.file.index;
    e.hitMember = h.member;
    e.hitBlock = h.file.onTape ? h.file.block : -1;
    if (!h.byHostName) {
      e.name.assign(h.file.entry.name.begin(), h.file.entry.name.end());
      e.fileType = h.file.entry.type;
      e.start = h.file.start;
      e.length = h.file.length;
      e.sectorCount = h.file.entry.sectorCount;
      e.firstTrack = h.file.entry.firstTrack;
      e.firstSector = h.file.entry.firstSector;
      e.autostartLine = h.file.autostartLine;
      e.autostartUnknown = h.file.entry.type == 'B' && !h.file.hasAutostart;
      e.size = EntryShownSize(h.file.entry);
    }
    p.entries.push_back(std::move(e));
  }
  p.findResults = true;
  p.imageMode = false;
  p.findTitle = "Find: " + outcome.maskText;
  p.cursor = p.top = 1;
  p.selectedCount = 0;
  p.selectedTotal = 0;
  p.footer = " " + std::to_string(outcome.hits.size()) + (outcome.hits.size() == 1 ? " file" : " files") +
             (outcome.stopped ? " (stopped) " : " ");
  DrawPanelFrame(p);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
}

void FindFile() {
  Panel& p = Active();
  // From an image panel the search starts in the directory holding it.
  const std::string root = HostDirectoryOf(p);
  if (root.empty()) return;
  FindFileOutcome outcome;
  if (!RunFindFile(root, outcome)) return;
  if (!outcome.unreadable.empty()) {
    const std::string& first = outcome.unreadable.front();
    std::string text = std::to_string(outcome.unreadable.size()) + " could not be read: " + Relative(root, first);
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    ShowMessage(text, "FindFile");
  }
  if (outcome.hits.empty()) {
    ShowMessage(outcome.stopped ? "Stopped; nothing found so far." : "No files found.", "FindFile");
    return;
  }
  ShowResults(p, outcome, root);
  DrawBoth();
}

// The hit's container as the host path and its directory in DOS form.
struct HitPlace {
  std::string dosDirectory, fileName;
  ContainerKind kind;
};

HitPlace PlaceOf(const Panel& p, const PanelEntry& e) {
  const std::string path = HostDirectoryOf(p) + "/" + std::string(e.hostName);
  const size_t slash = path.rfind('/');
  return {HostToDosPath(path.substr(0, slash)), path.substr(slash + 1), ContainerKindOf(path)};
}

constexpr int VisibleRows = 19;

void PutCursor(Panel& p, int at) {
  p.cursor = std::min(std::max(at, 1), EntryCount(p));
  p.top = p.cursor < VisibleRows ? 1 : p.cursor - (VisibleRows - 2);
}

// Opens in p (showing the results) the container of the hit: its image,
// SCL archive or tape on the host, or its archive with the member (through
// a nested archive) opened in it. True when p shows the container's files;
// else p shows the directory, or the archive's member directory, with the
// cursor on the container.
bool OpenHitContainer(Panel& p, const PanelEntry& e) {
  const HitPlace place = PlaceOf(p, e);
  int err = 0;
  if (!ChangeDirectory(place.dosDirectory, &err)) {
    ShowDirectoryNotFound();
    return false;
  }
  p.findResults = false;
  p.directory = place.dosDirectory;
  p.drive = DriveNumberOf(place.dosDirectory);
  ReadDirectoryPanel(p, place.fileName);
  if (e.hitIndex < 0) return false;
  switch (place.kind) {
    case ContainerKind::Trd: return OpenImagePanel(p, place.fileName);
    case ContainerKind::Scl:
    case ContainerKind::Tape: EnterCollection(p, place.fileName); return p.imageMode;
    case ContainerKind::Archive: {
      if (!EnterArchivePanel(p, place.fileName)) return false;
      if (!ShowArchiveMember(p, e.hitMember)) return false;
      const PanelEntry member = GetEntry(p, p.cursor);
      const MemberKind kind = MemberKindOf(member.hostName);
      if (kind == MemberKind::Image || kind == MemberKind::Scl || kind == MemberKind::Tape)
        EnterArchiveEntry(p, member);
      return p.imageMode;
    }
    default: return false;
  }
}

// The row of the hit's file in the panel of its container: a tape file by
// its data block, every other file by its catalogue index (or position);
// 0 when the container no longer holds the file found there.
int HitRow(Panel& p, const PanelEntry& hit) {
  if (p.readOnly == ReadOnlyReason::Tape) {
    for (size_t i = 0; i < p.tapeNotes.size(); ++i)
      if (p.tapeNotes[i].block == hit.hitBlock && static_cast<int>(i) + 2 <= EntryCount(p)) return static_cast<int>(i) + 2;
    return 0;
  }
  const int at = hit.hitIndex + 2;
  if (at > EntryCount(p)) return 0;
  const PanelEntry& e = GetEntry(p, at);
  return e.name == hit.name && e.fileType == hit.fileType ? at : 0;
}

// Enter: the hit's container opened in the panel with the cursor on the
// file; a container found by its name, or one that cannot be opened: its
// directory (or its archive's), the cursor on it.
void OpenHit() {
  Panel& p = Active();
  if (p.entries.empty()) return;
  const PanelEntry e = GetEntry(p, p.cursor);
  if (OpenHitContainer(p, e)) PutCursor(p, HitRow(p, e));
  DrawBoth();
}

void LeaveResults() {
  Panel& p = Active();
  int err = 0;
  ChangeDirectory(p.directory, &err);
  ReadDirectoryPanel(p, "");
  DrawBoth();
}

// Runs a command of an image panel on the hits of one container: the
// panel shows that container for the while, the hits selected, the cursor
// on the first; afterwards the results come back as they were.
void OnImageOfHits(const std::vector<PanelEntry>& hits, int command, bool select) {
  Panel& p = Active();
  const Panel results = p;
  if (OpenHitContainer(p, hits.front())) {
    // Only a file that is still where the search found it is acted on:
    // the container may have changed since.
    int first = 0;
    for (const PanelEntry& h : hits) {
      const int at = HitRow(p, h);
      if (at == 0) continue;
      if (first == 0) first = at;
      PanelEntry& e = GetEntry(p, at);
      if (select && IsSelectable(p, e)) SelectEntry(p, e);
    }
    if (first == 0) {
      Bell();
    } else {
      PutCursor(p, first);
      DrawBoth();
      if (!DispatchFileopsCommand(command)) DispatchViewerCommand(command);
    }
  }
  // What the container's panel held in memory goes with it.
  ReleasePanelStage(p);
  LeaveArchive(p);
  Active() = results;
  int err = 0;
  ChangeDirectory(results.directory, &err);
  DrawPanelFrame(Active());
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  DrawBoth();
}

// A hit in a container that opens as an image panel: an image, an SCL
// archive or a tape, on the host or in an archive.
bool IsImageHit(const Panel& p, const PanelEntry& e) {
  if (e.hitIndex < 0 || p.entries.empty()) return false;
  const ContainerKind kind = ContainerKindOf(e.hostName);
  if (kind == ContainerKind::Archive) {
    const MemberKind member = MemberKindOf(e.hitMember);
    return member == MemberKind::Image || member == MemberKind::Scl || member == MemberKind::Tape;
  }
  return kind == ContainerKind::Trd || kind == ContainerKind::Scl || kind == ContainerKind::Tape;
}

void ViewHit() {
  Panel& p = Active();
  if (p.entries.empty()) return;
  const PanelEntry e = GetEntry(p, p.cursor);
  if (!IsImageHit(p, e)) {
    Bell();
    return;
  }
  OnImageOfHits({e}, 3, false);
}

// Copy: the selected hits (or the one under the cursor), container by
// container, with the image panel's Copy to an image or to an SCL archive
// in a directory.
void CopyHits() {
  Panel& p = Active();
  if (p.entries.empty()) return;
  std::map<std::string, std::vector<PanelEntry>> byImage;
  std::vector<std::string> order;
  bool passedOver = false;
  for (const PanelEntry& e : p.entries) {
    if (p.selectedCount > 0 ? !e.selected : &e != &GetEntry(p, p.cursor)) continue;
    if (!IsImageHit(p, e)) {
      passedOver = true;
      continue;
    }
    const std::string container = e.hitMember.empty() ? e.hostName : e.hostName + "/" + e.hitMember;
    if (!byImage.count(container)) order.push_back(container);
    byImage[container].push_back(e);
  }
  if (passedOver) Bell();
  const int command = OtherPanel().imageMode ? 55 : 51;
  for (const std::string& image : order) OnImageOfHits(byImage[image], command, true);
}

}  // namespace

bool DispatchFindCommand(int code) {
  switch (code) {
    case FindFileCode:
      FindFile();
      return true;
    case ResultsViewCode:
      if (Active().findResults) ViewHit();
      return true;
    case ResultsCopyCode:
      if (Active().findResults) CopyHits();
      return true;
    default:
      return false;
  }
}

bool HandleResultsKey(int ch, int scan) {
  if (ch == 13) {
    OpenHit();
    return true;
  }
  if (ch == 27 || ch == 18 || ch == 8 || (ch == 0 && scan == 0x84)) {
    LeaveResults();
    return true;
  }
  return false;
}

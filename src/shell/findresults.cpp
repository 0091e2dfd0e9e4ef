#include "shell/findresults.h"

#include <map>
#include <string>
#include <vector>

#include "index/collection_core.h"
#include "index/findfile.h"
#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/console.h"
#include "platform/hostfs.h"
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

// Enter: the hit's image opened in the panel with the cursor on the file;
// a file of an archive or a container found by its name: its directory,
// the cursor on it.
void OpenHit() {
  Panel& p = Active();
  if (p.entries.empty()) return;
  const PanelEntry e = GetEntry(p, p.cursor);
  const HitPlace place = PlaceOf(p, e);
  int err = 0;
  if (!ChangeDirectory(place.dosDirectory, &err)) {
    ShowDirectoryNotFound();
    return;
  }
  p.directory = place.dosDirectory;
  p.drive = DriveNumberOf(place.dosDirectory);
  ReadDirectoryPanel(p, place.fileName);
  if (place.kind == ContainerKind::Trd && e.hitIndex >= 0 && OpenImagePanel(p, place.fileName)) {
    p.cursor = std::min(e.hitIndex + 2, EntryCount(p));
    constexpr int VisibleRows = 19;
    p.top = p.cursor < VisibleRows ? 1 : p.cursor - (VisibleRows - 2);
  }
  DrawBoth();
}

void LeaveResults() {
  Panel& p = Active();
  int err = 0;
  ChangeDirectory(p.directory, &err);
  ReadDirectoryPanel(p, "");
  DrawBoth();
}

// Runs a command of an image panel on the hits of one image: the panel
// shows that image for the while, the hits selected, the cursor on the
// first; afterwards the results come back as they were.
void OnImageOfHits(const std::vector<PanelEntry>& hits, int command, bool select) {
  Panel& p = Active();
  const Panel results = p;
  const HitPlace place = PlaceOf(p, hits.front());
  int err = 0;
  if (ChangeDirectory(place.dosDirectory, &err)) {
    p.findResults = false;
    p.directory = place.dosDirectory;
    p.drive = DriveNumberOf(place.dosDirectory);
    if (OpenImagePanel(p, place.fileName)) {
      // Only a file that is still where the search found it is acted on:
      // the image may have changed since.
      int first = 0;
      for (const PanelEntry& h : hits) {
        const int at = h.hitIndex + 2;
        if (at > EntryCount(p)) continue;
        PanelEntry& e = GetEntry(p, at);
        if (e.name != h.name || e.fileType != h.fileType) continue;
        if (first == 0) first = at;
        if (select && IsSelectable(p, e)) SelectEntry(p, e);
      }
      if (first == 0) {
        Bell();
      } else {
        p.cursor = first;
        constexpr int VisibleRows = 19;
        p.top = first < VisibleRows ? 1 : first - (VisibleRows - 2);
        DrawBoth();
        if (!DispatchFileopsCommand(command)) DispatchViewerCommand(command);
      }
    }
  }
  Active() = results;
  ChangeDirectory(results.directory, &err);
  DrawPanelFrame(Active());
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  DrawBoth();
}

bool IsImageHit(const Panel& p, const PanelEntry& e) {
  return e.hitIndex >= 0 && ContainerKindOf(e.hostName) == ContainerKind::Trd && !p.entries.empty();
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

// Copy: the selected hits (or the one under the cursor), image by image,
// with the image panel's Copy to an image or to an SCL archive in a
// directory.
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
    if (!byImage.count(e.hostName)) order.push_back(e.hostName);
    byImage[e.hostName].push_back(e);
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

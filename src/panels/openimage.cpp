#include "panels/openimage.h"

#include <vector>

#include "formats/catalogue.h"
#include "formats/trd.h"
#include "panels/dirlist.h"
#include "panels/render.h"
#include "platform/hostfs.h"
#include "platform/process.h"
#include "ui/cutwrite.h"
#include "ui/screen.h"
#include "ui/window.h"

bool FillImageEntries(Panel& panel, HostFile& image) {
  std::vector<ListedFile> files;
  if (!ReadImageListing(image, files)) return false;
  panel.entries.clear();
  panel.entries.reserve(files.size() + 1);
  panel.entries.push_back(PseudoParentEntry());
  for (const ListedFile& f : files) {
    PanelEntry e;
    e.name.assign(f.entry.name.begin(), f.entry.name.end());
    e.fileType = f.entry.type;
    e.start = f.start;
    e.length = f.length;
    e.sectorCount = f.entry.sectorCount;
    e.firstSector = f.entry.firstSector;
    e.firstTrack = f.entry.firstTrack;
    e.size = f.size;
    e.autostartLine = f.autostartLine;
    e.autostartUnknown = f.autostartUnknown;
    panel.entries.push_back(e);
  }
  return true;
}

static bool HasTrdExtension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  return LowerCaseAscii(name.substr(dot)) == ".trd";
}

namespace {

std::string FooterOf(const Sector& infoSector) {
  const DiskInfoSector info = DecodeDiskInfo(infoSector);
  return ImageFooter(std::string_view(reinterpret_cast<const char*>(info.title.data()), info.title.size()),
                     info.freeSectors, info.fileCount, info.deletedCount);
}

}  // namespace

void RefreshImageFooter(Panel& panel) {
  if (!panel.imageMode) return;
  HostFile image;
  Sector infoSector{};
  if (image.Open(panel.imageHostName, HostFile::Mode::ReadOnly) && ReadDiskInfo(image, infoSector))
    panel.footer = FooterOf(infoSector);
}

namespace {

// The staged image each panel shows, by panel.
StagedFile PanelStages[2];
StagedFile& StageOf(const Panel& panel) { return PanelStages[panel.column == LeftPanel ? 0 : 1]; }

// Why the image cannot be written, or None when it can.
ReadOnlyReason ReadOnlyReasonOf(const std::string& hostName) {
  if (HostFileWritable(hostName)) return ReadOnlyReason::None;
  return OnReadOnlyFileSystem(hostName) ? ReadOnlyReason::ReadOnlyFileSystem : ReadOnlyReason::Permission;
}

bool ShowImage(Panel& panel, const std::string& hostName, const std::string& shown, ReadOnlyReason reason) {
  HostFile image;
  if (!image.Open(hostName, HostFile::Mode::ReadOnly)) {
    ShowCantOpenFile(shown);
    return false;
  }
  if (!CheckTrdFile(image)) {
    ShowMessage("Wrong format of the TRD file.", "WrongTRD");
    return false;
  }
  // A read that fails on a file just opened is not something the user caused.
  if (!FillImageEntries(panel, image)) RuntimeError(image.Error() ? image.Error() : ErrReadFault);
  Sector infoSector{};
  if (!ReadDiskInfo(image, infoSector)) RuntimeError(image.Error() ? image.Error() : ErrReadFault);
  panel.footer = FooterOf(infoSector);
  // The frame's column heads depend on what the panel shows.
  if (!panel.imageMode || panel.readOnly != reason) {
    panel.imageMode = true;
    panel.readOnly = reason;
    DrawPanelFrame(panel);
    SetWindow(1, 1, ScreenColumns, ScreenRows);
  }
  panel.selectedCount = 0;
  panel.selectedTotal = 0;
  panel.imageName = shown.substr(0, 12);
  panel.imageHostName = hostName;
  panel.readOnly = reason;
  panel.cursor = 1;
  panel.top = 1;
  // Opening only looks: a cut write of the image is told of, not finished.
  TellPendingWrite(hostName, panel.imageName);
  return true;
}

}  // namespace

bool OpenImagePanel(Panel& panel, std::string hostName) {
  // The panel's own staged image read again (after the viewer): it keeps
  // its stage, name and reason.
  if (StageOf(panel).IsOpen() && hostName == StageOf(panel).Path())
    return ShowImage(panel, hostName, panel.imageName, panel.readOnly);
  const std::string shown = DisplayName(hostName);
  // A pipe or a device named like an image is no image; it is not opened.
  if (IsSpecialHostFile(hostName)) {
    ShowMessage("Wrong format of the TRD file.", "WrongTRD");
    return false;
  }
  // A file that refuses writing is still read; only a missing or
  // unreadable one is refused here.
  if (!FileExistsHost(hostName) && (LastFileError != ErrAccessDenied || !IsRegularHostFile(hostName))) {
    ShowCantOpenFile(shown);
    return false;
  }
  if (!HasTrdExtension(hostName)) return false;
  if (!ShowImage(panel, hostName, shown, ReadOnlyReasonOf(hostName))) return false;
  ReleasePanelStage(panel);
  return true;
}

bool OpenStagedImagePanel(Panel& panel, StagedFile&& stage, const std::string& fromHostName,
                          const std::string& shownName, ReadOnlyReason reason) {
  if (!ShowImage(panel, stage.Path(), shownName, reason)) return false;
  StageOf(panel) = std::move(stage);
  panel.stagedFrom = fromHostName;
  return true;
}

void ReleasePanelStage(Panel& panel) {
  StageOf(panel).Release();
  panel.stagedFrom.clear();
}

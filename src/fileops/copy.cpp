/*
 * Copies the selected entries, or the one under the cursor, from the active panel to the other:
 * host files and archive members into a directory, or catalogue entries from one image into
 * another. Both commands settle what is to be copied, ask once, and then work entry by entry,
 * deselecting those that are done. Afterwards they read the other panel again and make the active
 * panel's directory the current one. Image copying depends on the current directory, because the
 * source image and the panels are opened by bare name.
 */
#include "fileops/copy.h"

#include <sys/stat.h>

#include <cmath>
#include <vector>

#include "fileops/confirm.h"
#include "fileops/copy_core.h"
#include "fileops/hostpaths_core.h"
#include "panels/archivepanel.h"
#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/backend.h"
#include "platform/dospath.h"
#include "platform/hostfs.h"
#include "platform/process.h"
#include "platform/stagedfile.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

bool IsDirectoryEntry(const PanelEntry& e) { return (e.attributes & AttrDirectory) != 0; }

void ShowFrame() {
  if (ConsoleBackend* b = CurrentBackend()) b->Present(Console);
}

int Centred(int width, const std::string& line) { return width / 2 - static_cast<int>(line.size()) / 2 + 1; }

void WholeScreen() { SetWindow(1, 1, ScreenColumns, ScreenRows); }

}  // namespace

// An empty file counts as 100%, which also avoids a division by zero. Otherwise the share is
// rounded to the nearest whole number: 1 of 3 bytes gives " 33% done ".
std::string ProgressText(uint32_t done, uint32_t size) {
  long percent = 100;
  if (size > 0) percent = std::lround(static_cast<double>(done) * 100.0 / static_cast<double>(size));
  return " " + std::to_string(percent) + "% done ";
}

bool CopyFileWithProgress(const std::string& source, const std::string& shown, const std::string& targetHost) {
  // ErrAccessDenied alone does not stop the copy here, because a write-protected source may still
  // be readable. If it is not, CopyHostFile reports that.
  if (!FileExistsHost(source) && LastFileError != ErrAccessDenied) {
    ShowCantOpenFile(shown);
    return false;
  }
  // A copy is read-only when the source has no write bit, whoever may
  // write it: another user's 0644 file gives a copy its copier may change.
  // A member unpacked from an archive is read-only only as held in memory.
  struct stat st;
  const bool readOnly = StagedFileName(source).empty() && ::stat(source.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;

  // The screen is saved in a local buffer, so this box does not overwrite what ScreenBackdrop
  // holds.
  ScreenCells saved;
  SaveScreen(saved);
  const std::string text = "Copying the file \"" + shown + "\"";
  const int w = static_cast<int>(text.size()) + 8;
  DrawWindow(41 - w / 2, 8, w, 6, Black, 15, SingleFrame, true);
  WriteAt(w / 2 - 2, 1, " Copy ");
  WriteAt(5, 3, text);
  WriteAt(Centred(w, "0% done"), 4, "0% done");
  ShowFrame();

  CoreMessage m;
  const bool copied = CopyHostFile(source, targetHost, readOnly,
                                   [w](uint32_t done, uint32_t size) {
                                     const std::string line = ProgressText(done, size);
                                     WriteAt(Centred(w, line), 4, line);
                                     ShowFrame();
                                   },
                                   &m);
  if (!copied) {
    // The core names the file by its host path. The source gets its panel name back, and any other
    // file is taken to be the target and shown as a DOS path.
    if (m.kind == MessageKind::CantOpenFile)
      m.first = m.first == source ? shown : HostToDosPath(targetHost);
    ShowCoreMessage(m);
  }
  RestoreScreen(saved);
  WholeScreen();
  return copied;
}

void CopyFiles() {
  Panel& active = Active();
  Panel& other = OtherPanel();
  // If the active directory is gone, the panel moves to the one that could be reached and nothing
  // is copied, since the entries listed belong to the old place.
  const std::string reached = ValidateDirectory(active.directory);
  if (reached != active.directory) {
    active.directory = reached;
    active.drive = DriveNumberOf(reached);
    ReadDirectoryPanel(active, "");
    DrawPanel(active);
    return;
  }
  // Out of an archive into the directory that holds it is no copy to itself.
  const bool sameDirectory = active.directory == other.directory && !InArchive(active);
  std::string line1;
  // Stays null when entries are selected, and this later decides between one copy and the loop.
  PanelEntry* single = nullptr;
  if (active.selectedCount > 0) {
    if (sameDirectory) {
      ShowMessage("You can't copy a file to itself.", "CopyItself");
      return;
    }
    line1 = BatchLine("Copy ", active.selectedCount, "");
  } else {
    if (active.entries.empty()) return;
    single = &GetEntry(active, active.cursor);
    if (IsDirectoryEntry(*single)) return;
    if (sameDirectory) {
      ShowMessage("You can't copy a file to itself.", "CopyItself");
      return;
    }
    line1 = BatchLine("Copy ", 0, UnpadName(single->name));
  }
  const std::string line2 = AddBackslash(other.directory);
  const BatchQuestion q{.title = " Copy ", .titleBack = 2, .line1 = line1, .line2 = line2,
                        .shorterThan = 17, .countAs = 19, .goButton = "Copy", .topic = "Copy"};
  if (!AskBatchQuestion(q)) return;

  // The target: the source's real name in the other directory, matched
  // there without regard to case as the overwrite question matches it.
  auto targetOf = [&](const PanelEntry& e, std::string& host) {
    int error = 0;
    return ResolveDosPath(line2 + EntryTargetName(active, e), host, &error);
  };
  // False with failed unset means that the user declined to overwrite: the loop goes on and the
  // entry stays selected. False with failed set ends the loop, so one error is not followed by
  // more for the remaining entries.
  auto copyOne = [&](PanelEntry& e, bool& failed) {
    std::string host;
    // A host name holding a backslash cannot be named by a DOS path (the
    // target would be looked for in a subdirectory): refused by name.
    const std::string targetName = EntryTargetName(active, e);
    if (targetName.find('\\') != std::string::npos) {
      ShowCantOpenFile(UnpadName(e.name));
      failed = true;
      return false;
    }
    if (!targetOf(e, host)) {
      ShowDirectoryNotFound();
      failed = true;
      return false;
    }
    if (!ConfirmOverwrite(line2 + targetName)) return false;
    // Declared outside the call that fills it, so that it lives until the copy reading from source
    // has ended.
    StagedFile member;
    const std::string source = EntrySourcePath(active, e, member);
    if (source.empty() || !CopyFileWithProgress(source, UnpadName(e.name), host)) {
      failed = true;
      return false;
    }
    return true;
  };
  bool failed = false;
  if (single) {
    copyOne(*single, failed);
  } else {
    for (int p = 1; p <= EntryCount(active) && !failed; ++p) {
      PanelEntry& e = GetEntry(active, p);
      if (!e.selected) continue;
      if (copyOne(e, failed)) DeselectEntry(active, e);
    }
  }

  // The other directory may have gone in the meantime, so its panel is moved to one that exists
  // before it is read again.
  const std::string otherReached = ValidateDirectory(other.directory);
  if (otherReached != other.directory) {
    other.directory = otherReached;
    other.drive = DriveNumberOf(otherReached);
  }
  // The name is copied because the panel holding it is itself handed over to be filled again.
  const std::string cursorName = other.currentEntryName;
  ReadDirectoryPanel(other, cursorName);
  DrawPanel(other);
  DrawPanel(active);
  int error = 0;
  ChangeDirectory(active.directory, &error);
}

// Entries go through one write batch on the target image. The first failure ends the copying:
// entries already copied are deselected, while the failed one and those after it keep their marks.
void CopyImageFiles() {
  Panel& active = Active();
  Panel& other = OtherPanel();
  int error = 0;
  if (!ChangeDirectory(active.directory, &error)) {
    ShowDirectoryNotFound();
    return;
  }
  std::string line1;
  int singlePosition = 0;
  if (active.selectedCount > 0) {
    line1 = BatchLine("Copy ", active.selectedCount, "");
  } else {
    if (active.entries.empty()) return;
    // Brought into 1 to the entry count, so that GetEntry gets a position that exists. A value of
    // 0 is left to mean that the selection is copied.
    singlePosition = std::min(std::max(active.cursor, 1), EntryCount(active));
    const PanelEntry& e = GetEntry(active, singlePosition);
    if (IsDirectoryEntry(e) || (!e.name.empty() && static_cast<uint8_t>(e.name[0]) == DeletedMark)) return;
    // A catalogue entry is filled only to build the label for the question. At most 8 characters
    // of the panel name are taken.
    CatalogueEntry c;
    std::copy_n(e.name.begin(), std::min<size_t>(8, e.name.size()), c.name.begin());
    c.type = e.fileType;
    line1 = BatchLine("Copy ", 0, EntryLabel(c));
  }
  const std::string line2 = PanelImageDosPath(other);
  const BatchQuestion q{.title = " Copy ", .titleBack = 2, .line1 = line1, .line2 = line2,
                        .shorterThan = 19, .countAs = 19, .goButton = "Copy", .topic = "CopyTRD"};
  const bool go = AskBatchQuestion(q);

  std::string destHost;
  HostFile dest;
  WriteBatch batch;
  // The target is opened before the answer is tested, so a target that cannot be opened is
  // reported even after Cancel.
  if (!OpenBatchTarget(other, line2, destHost, dest, batch) || !go) return;
  CoreMessage m;

  // This bare name is found only because the active panel's directory was made current above.
  const std::string sourceName = active.imageHostName.empty() ? active.imageName : active.imageHostName;
  HostFile source;
  Catalogue catalogue;
  if (!source.Open(sourceName, HostFile::Mode::ReadOnly) || !CheckTrdFile(source)) {
    ShowCantOpenFile(active.imageName);
    return;
  }
  if (!ReadCatalogue(source, catalogue)) RuntimeError(source.Error() ? source.Error() : ErrReadFault);

  // Panel positions count from 1 and the catalogue starts at position 2, so position 5 is
  // catalogue entry 3.
  if (singlePosition > 0) {
    if (!CopyImageEntry(source, catalogue, singlePosition - 2, dest, batch, &m)) {
      ShowCoreMessage(m);
      return;
    }
  } else {
    for (int p = 2; p <= EntryCount(active); ++p) {
      PanelEntry& e = GetEntry(active, p);
      if (!e.selected) continue;
      if (!CopyImageEntry(source, catalogue, p - 2, dest, batch, &m)) {
        ShowCoreMessage(m);
        break;
      }
      DeselectEntry(active, e);
    }
  }
  // Both images are closed before the panels open them again below.
  source.Close();
  dest.Close();

  // Both panels showing one image: the active one is re-read too and keeps
  // its place.
  std::string activeHost;
  // Must come before the change to the other directory, since sourceName is relative to the active
  // one. The test compares files rather than panel names, so two paths to one image count as the
  // same.
  if (PanelImageHostPath(active, activeHost) && SameHostFile(activeHost, destHost)) {
    const int cursor = active.cursor, top = active.top;
    if (OpenImagePanel(active, sourceName)) {
      // The list may have become shorter: with 9 entries left, a cursor at 12 goes to 9, and the
      // top row is then kept from passing the cursor.
      active.cursor = std::min(cursor, EntryCount(active));
      active.top = std::min(top, active.cursor);
    }
  }
  // The other image is also opened by bare name, so its directory has to be current first. The
  // last line goes back to the active panel's directory.
  if (!ChangeDirectory(other.directory, &error)) {
    ShowDirectoryNotFound();
  } else {
    const std::string otherName = other.imageHostName.empty() ? other.imageName : other.imageHostName;
    OpenImagePanel(other, otherName);
    DrawPanel(other);
  }
  DrawPanel(active);
  ChangeDirectory(active.directory, &error);
}

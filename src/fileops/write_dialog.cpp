#include "fileops/write_dialog.h"

#include "fileops/confirm.h"
#include "fileops/write_source_core.h"
#include "panels/archivepanel.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/backend.h"
#include "platform/dospath.h"
#include "platform/hostfs.h"
#include "platform/process.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

// A long batch shows which file it is on, so the screen never looks frozen.
// The box stands over the saved screen, which is put back after the batch.
void ShowWorking(const std::string& name, int done, int total) {
  const std::string text = "Writing " + std::to_string(done) + " of " + std::to_string(total) + ": " + name;
  const int w = 40;
  DrawWindow(41 - w / 2, 9, w, 5, Black, 15, SingleFrame, true);
  WriteAt(w / 2 - 3, 1, " Write ");
  WriteAt(w / 2 - static_cast<int>(text.size()) / 2 + 1, 3, text);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  if (ConsoleBackend* b = CurrentBackend()) b->Present(Console);
}

// Shows what stopped or skipped a source; the name is the one the panel shows.
void ShowSourceMessage(CoreMessage m, const std::string& hostName, const std::string& shown) {
  if (m.kind == MessageKind::CantOpenFile && m.first == hostName) m.first = shown;
  ShowCoreMessage(m);
}

}  // namespace

void WriteFiles() {
  Panel& active = Active();
  Panel& other = OtherPanel();
  int error = 0;
  if (!ChangeDirectory(active.directory, &error)) {
    ShowDirectoryNotFound();
    return;
  }
  if (active.entries.empty()) return;
  std::string line1;
  PanelEntry* single = nullptr;
  if (active.selectedCount > 0) {
    line1 = BatchLine("Write ", active.selectedCount, "");
  } else {
    single = &GetEntry(active, active.cursor);
    if (single->attributes & AttrDirectory) return;
    line1 = BatchLine("Write ", 0, UnpadName(single->name));
  }
  const std::string line2 = PanelImageDosPath(other);
  const BatchQuestion q{.title = " Write ", .titleBack = 3, .line1 = line1, .line2 = line2,
                        .shorterThan = 20, .countAs = 20, .goButton = "Write", .topic = "Write"};
  const bool go = AskBatchQuestion(q);

  std::string destHost;
  HostFile dest;
  WriteBatch batch;
  if (!OpenBatchTarget(other, line2, destHost, dest, batch) || !go) return;
  CoreMessage m;

  if (single) {
    StagedFile member;
    const std::string source = EntrySourcePath(active, *single, member);
    if (source.empty()) return;
    const SourceOutcome outcome = AddSource(source, dest, batch, &m);
    if (outcome != SourceOutcome::Written) ShowSourceMessage(m, source, UnpadName(single->name));
    // Nothing was written when the source could not be opened or did not fit.
    if (outcome == SourceOutcome::Stopped) return;
  } else {
    const int total = active.selectedCount;
    int done = 0;
    ScreenCells underneath;
    SaveScreen(underneath);
    for (int p = 1; p <= EntryCount(active); ++p) {
      PanelEntry& e = GetEntry(active, p);
      if (!e.selected) continue;
      if (total > 1) ShowWorking(UnpadName(e.name), ++done, total);
      StagedFile member;
      const std::string source = EntrySourcePath(active, e, member);
      if (source.empty()) continue;  // a member that cannot be read is passed over, as a bad source
      const SourceOutcome outcome = AddSource(source, dest, batch, &m);
      if (outcome == SourceOutcome::Written) {
        DeselectEntry(active, e);
        continue;
      }
      ShowSourceMessage(m, source, UnpadName(e.name));
      if (outcome == SourceOutcome::Stopped) break;
    }
    RestoreScreen(underneath);
    SetWindow(1, 1, ScreenColumns, ScreenRows);
  }
  dest.Close();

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

#include "fileops/info_dialog.h"

#include <string>

#include "fileops/image_dialog_support.h"
#include "fileops/info_core.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

constexpr int FieldColumn = 33;

int InfoRowOf(int field) { return 3 + 2 * field; }

// A field's value on cyan, over the nine cells that hold it.
void DrawInfoValue(int field, const std::string& text) {
  SetBackground(Cyan);
  SetForeground(Black);
  WriteAt(FieldColumn, InfoRowOf(field), "         ");
  WriteGlyphsAt(FieldColumn, InfoRowOf(field), text);
  SetBackground(LightGrey);
}

void DrawInfoDialog(const DiskInfoValues& values, const CatalogueScan& scan) {
  DrawWindow(15, 6, 52, 15, Black, LightGrey, DoubleFrame, true);
  WriteAt(20, 1, " Information ");
  WriteAt(5, 3, "Title (max. 8 characters):");
  WriteAt(8, 5, "Free sectors (0..2544):");
  WriteAt(6, 7, "Number of files (0..128):");
  WriteAt(6, 9, "Deleted file(s) (0..128):");
  WriteAt(5, 11, "First free track (1..160):");
  WriteAt(5, 13, "First free sector (0..15):");
  const int hints[] = {scan.freeSectors, scan.fileCount, scan.deletedCount, scan.firstFreeTrack,
                       scan.firstFreeSector};
  for (int i = 0; i < 5; ++i) WriteAt(43, InfoRowOf(i + 1), "[" + std::to_string(hints[i]) + "]");
  for (int field = 0; field < InfoFieldCount; ++field)
    DrawInfoValue(field, InfoFieldText(values, static_cast<InfoField>(field)));
}

// The field loop; true when the dialog was accepted.
bool EditInfoFields(DiskInfoValues& values) {
  NavigationExit = false;
  int field = 0;
  bool entering = true;
  for (;;) {
    const InfoField which = static_cast<InfoField>(field);
    if (entering) {
      EditField.column = FieldColumn;
      EditField.row = InfoRowOf(field);
      EditField.cursor = 0;
      EditField.maxLength = InfoRanges[field].inputLength;
      EditField.text = InfoFieldText(values, which);
    }
    // A refused text stays in the field as typed: editing keys correct
    // it, a typed character starts it afresh.
    const int key = InputLine(true, "Info");
    if (key == 27) return false;
    if (!TakeInfoField(which, EditField.text, values)) {
      Bell();
      entering = false;
      continue;
    }
    DrawInfoValue(field, InfoFieldText(values, which));
    if (key == 13) return true;
    field = key == 15 ? (field + InfoFieldCount - 1) % InfoFieldCount : (field + 1) % InfoFieldCount;
    entering = true;
  }
}

}  // namespace

void InformationDialog() {
  Panel& p = Active();
  if (!p.imageMode) return;
  if (!EnterPanelDirectory(p)) {
    ShowCantOpenFile(p.imageName);
    return;
  }
  const bool readOnly = p.readOnly != ReadOnlyReason::None;
  TellPendingWrite(p.imageHostName, p.imageName);
  Sector sector;
  CatalogueScan scan;
  CoreMessage m;
  if (!ReadDiskInfoOf(p.imageHostName, sector, scan, &m)) {
    ShowCoreMessage(m, p.imageName);
    return;
  }
  DiskInfoValues values = InfoValuesOf(sector);

  SaveScreen(ScreenBackdrop);
  DrawInfoDialog(values, scan);
  const bool accepted = EditInfoFields(values);
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  if (!accepted) return;
  if (readOnly) {
    ShowRemoveReadOnly();
    return;
  }

  // A cut write is finished before the sector is written, and the values
  // go into the sector as it is then.
  bool finished = false;
  if (!FinishCutImageWrite(p, &finished)) return;
  if (finished && !ReadDiskInfoOf(p.imageHostName, sector, scan, &m)) {
    ShowCoreMessage(m, p.imageName);
    return;
  }
  PutInfoValues(values, sector);
  if (!WriteDiskInfoOf(p.imageHostName, sector, &m)) {
    ShowCoreMessage(m, p.imageName);
    return;
  }
  // The bottom frame line tells the new title and counts.
  RefreshImageFooter(p);
  DrawPanel(p);
}

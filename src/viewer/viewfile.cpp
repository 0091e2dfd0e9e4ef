/*
 * Takes the file under the panel's cursor through the checks, the choice of a view and the views
 * themselves, then brings the panel back. Session is filled before the first RunView, because the
 * views find their file there. Each view returns the number of the next one, and a number outside
 * the ViewMode range ends the loop. The screen is saved before the selection window opens and
 * restored after the last view.
 */
#include "viewer/viewfile.h"

#include <algorithm>

#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/hostfs.h"
#include "ui/cutwrite.h"
#include "ui/helphook.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "viewer/frame.h"
#include "viewer/session.h"
#include "viewer/session_core.h"
#include "viewer/views.h"

ViewSession Session;

namespace {

constexpr const char* kViewNames[ViewModeCount] = {
    " BASIC listing    ", " Extended listing ", " Screen image     ",
    " ZXWord text      ", " HEX dump         ", " Z80 instructions ",
};

CatalogueEntry CatalogueOf(const PanelEntry& e) {
  CatalogueEntry c;
  // A short name is padded with blanks and a long one is cut to the catalogue's name length.
  for (size_t i = 0; i < c.name.size(); ++i) c.name[i] = i < e.name.size() ? static_cast<uint8_t>(e.name[i]) : ' ';
  c.type = e.fileType;
  c.start = e.start;
  c.length = e.length;
  c.sectorCount = e.sectorCount;
  c.firstSector = e.firstSector;
  c.firstTrack = e.firstTrack;
  return c;
}

void DrawViewChoice(int choice) {
  for (int i = 0; i < ViewModeCount; ++i) {
    SetBackground(i == choice ? Cyan : LightGrey);
    SetForeground(Black);
    WriteAt(9, 5 + i, kViewNames[i]);
  }
}

}  // namespace

int ChooseView(int choice) {
  CursorOff();
  DrawWindow(24, 7, 36, 13, Black, LightGrey, SingleFrame, true);
  WriteAt(15, 1, " View ");
  WriteAt(5, 3, "View highlighted file as:");
  DrawViewChoice(choice);
  for (;;) {
    const int key = ReadViewKey();
    int next = choice;
    switch (key) {
      case 13: return choice;
      case 27: return -1;
      // Adding the count first keeps the remainder from going negative: from choice 0, (0 + 6 - 1)
      // % 6 gives 5, the last view.
      case ExtKey + Key::Up: next = (choice + ViewModeCount - 1) % ViewModeCount; break;
      case ExtKey + Key::Down: next = (choice + 1) % ViewModeCount; break;
      case ExtKey + Key::Home: next = 0; break;
      case ExtKey + Key::End: next = ViewModeCount - 1; break;
      case ExtKey + Key::F1: RequestHelp("ViewSelect"); break;
      default: break;
    }
    if (next != choice) {
      choice = next;
      DrawViewChoice(choice);
    }
  }
}

void ViewFile() {
  Panel& panel = Active();
  if (!panel.imageMode || panel.entries.empty() || panel.cursor <= 1) return;
  int error = 0;
  // The image is later opened by its host name alone, so the panel's directory must be the current
  // one.
  if (!ChangeDirectory(panel.directory, &error)) return;
  const PanelEntry entry = GetEntry(panel, panel.cursor);
  const CatalogueEntry catalogue = CatalogueOf(entry);
  switch (CheckViewable(catalogue)) {
    case ViewCheck::LengthMismatch:
      ShowMessage("This file can not be opend \"as file\".", "CantViewAsFile");
      return;
    case ViewCheck::BadAllocation:
      ShowMessage("Bad file allocation.", "BadAlloc");
      return;
    case ViewCheck::Viewable:
      break;
  }
  Session.hexTextColumn = false;
  SaveScreen(ScreenBackdrop);
  int mode = ChooseView(PreselectedView(catalogue));
  if (mode >= 0) {
    // A fresh session drops the offsets, edit cursors and modified flag of the file viewed before,
    // and frees its buffer.
    Session = ViewSession{};
    Session.entry = entry;
    Session.catalogue = catalogue;
    Session.imagePath = panel.imageHostName;
    Session.imageName = panel.imageName;
    Session.imageKind = panel.readOnly == ReadOnlyReason::Tape ? "TAPE"
                        : panel.readOnly == ReadOnlyReason::Scl ? "SCL"
                                                                 : "TRD";
    Session.dataOffset = ViewDataOffset(catalogue);
    TellPendingWrite(Session.imagePath, Session.imageName);
    while (mode >= 0 && mode < ViewModeCount) mode = RunView(mode);
    Session.fileBuffer.reset();
  }
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  RestoreScreen(ScreenBackdrop);
  // The views may have changed the file's bytes: the panel is read again
  // from the image, with its cursor and page where they were.
  const int cursor = panel.cursor, top = panel.top;
  // This is a copy because OpenImagePanel works on the panel itself, so a reference into it could
  // change while in use.
  const std::string hostName = panel.imageHostName;
  if (OpenImagePanel(panel, hostName)) {
    const int count = EntryCount(panel);
    // The count is raised to at least 1 because std::clamp needs an upper bound not below the
    // lower one. With 7 entries left, a cursor at 9 moves to 7, and the top row never lies below
    // the cursor.
    panel.cursor = std::clamp(cursor, 1, std::max(count, 1));
    panel.top = std::clamp(top, 1, panel.cursor);
  }
  DrawPanel(panel);
}

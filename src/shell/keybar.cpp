/*
 * Draws row 25 and fills KeyBar in one pass, so a visible label and the code DispatchCommand runs
 * for its slot agree. DrawKeyBar clears all slots, picks a label set from the held modifiers and
 * both panels' modes, then blanks the slots still at 0. The codes are a snapshot, so it must run
 * again after a change of mode, active panel or modifiers.
 */
#include "shell/keybar.h"

#include <string>

#include "panels/panel.h"
#include "shell/findresults.h"
#include "ui/screen.h"

std::array<uint8_t, 11> KeyBar{};

namespace {

// Slot 1 gives column 2 and slot 9 column 66; slot 10 starts at 75, not 74, because its number has
// two digits.
int LabelColumn(int slot) { return slot == 10 ? 75 : 8 * slot - 6; }

// Labels are padded to six characters, except slot 10's, so a shorter one fully covers the one
// before.
void PlaceLabel(int slot, const char* label, uint8_t code) {
  WriteAt(LabelColumn(slot), 25, label);
  KeyBar[static_cast<size_t>(slot)] = code;
}

void PlacePlainLabels() {
  const Panel& active = Active();
  const Panel& other = OtherPanel();
  PlaceLabel(10, "Quit", 10);
  PlaceLabel(1, "Help  ", 1);
  // Tested before imageMode, so a results panel gets its own View and Copy codes in either mode.
  if (active.findResults) {
    PlaceLabel(3, "View  ", ResultsViewCode);
    PlaceLabel(5, other.imageMode ? "Copy  " : "CpySCL", ResultsCopyCode);
  } else if (!active.imageMode) {
    PlaceLabel(2, "ChDir ", 2);
    PlaceLabel(4, "Edit  ", 4);
    if (other.imageMode)
      PlaceLabel(5, "Write ", 52);
    else
      PlaceLabel(5, "Copy  ", 5);
    PlaceLabel(7, "MkTRD ", 7);
    PlaceLabel(8, "Delete", 8);
  } else {
    PlaceLabel(3, "View  ", 3);
    if (other.imageMode)
      PlaceLabel(5, "Copy  ", 55);
    else
      PlaceLabel(5, "CpySCL", 51);
    PlaceLabel(6, "Header", 61);
    PlaceLabel(7, "Defrag", 71);
    PlaceLabel(8, "Delete", 81);
    PlaceLabel(9, "UnEras", 91);
  }
}

void PlaceAltLabels() {
  const Panel& active = Active();
  const Panel& other = OtherPanel();
  if (!LeftPanelState.imageMode) PlaceLabel(1, "Left  ", 11);
  if (!RightPanelState.imageMode) PlaceLabel(2, "Right ", 12);
  PlaceLabel(7, "Find  ", FindFileCode);
  if (active.imageMode) {
    PlaceLabel(4, "Info  ", 41);
    if (!other.imageMode) PlaceLabel(5, "CpyHoB", 50);
    if (!other.imageMode) PlaceLabel(6, "CpyTAP", 53);
    PlaceLabel(8, "Clean ", 82);
  }
}

}  // namespace

void DrawKeyBar(bool full) {
  KeyBar.fill(0);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  if (full) {
    MoveCursor(1, 25);
    SetBackground(Cyan);
    ClearToLineEnd();
    SetBackground(Black);
    SetForeground(LightGrey);
    WriteAt(1, 25, "1");
    for (int k = 2; k <= 10; ++k) WriteAt(8 * (k - 1), 25, " " + std::to_string(k));
  }
  SetBackground(Cyan);
  SetForeground(Black);
  bool shift = ShiftState(ModShift), ctrl = ShiftState(ModCtrl), alt = ShiftState(ModAlt);
  // Shift or Ctrl alone, or two modifiers together, place no labels; every slot stays 0.
  int held = shift + ctrl + alt;
  if (held == 0)
    PlacePlainLabels();
  else if (held == 1 && alt)
    PlaceAltLabels();
  for (int slot = 1; slot <= 10; ++slot)
    if (KeyBar[static_cast<size_t>(slot)] == 0) WriteAt(LabelColumn(slot), 25, slot == 10 ? "    " : "      ");
}

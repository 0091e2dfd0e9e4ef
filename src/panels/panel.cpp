/*
 * Holds the state of the left and right panels and the rules for reaching, examining and selecting
 * their entries. The panel with the focus is found through ActivePanel, which holds a column and
 * not an index. Directory entries may start without size and time; GetEntry and SelectEntry both
 * go through ExamineEntry, so these are read from the host once, on first need.
 */
#include "panels/panel.h"

#include <cstdint>

#include "platform/hostfs.h"

Panel LeftPanelState{.column = LeftPanel};
Panel RightPanelState{.column = RightPanel};
int ActivePanel = LeftPanel;

Panel& PanelAt(int column) { return column == LeftPanel ? LeftPanelState : RightPanelState; }
Panel& Active() { return PanelAt(ActivePanel); }
Panel& OtherPanel() { return PanelAt(ActivePanel == LeftPanel ? RightPanel : LeftPanel); }

PanelEntry& GetEntry(Panel& panel, int n) {
  int count = EntryCount(panel);
  if (n > count) n = count;
  if (n < 1) n = 1;
  PanelEntry& entry = panel.entries[static_cast<size_t>(n - 1)];
  ExamineEntry(panel, entry);
  return entry;
}

void ExamineEntry(const Panel& panel, PanelEntry& entry) {
  if (!entry.unexamined) return;
  // Cleared before the lookup, so an entry that has gone is not looked up again at each redraw.
  entry.unexamined = false;
  FoundName found{entry.hostName.view(), entry.attributes};
  // Gone, or no longer of the kind listed (which placed it in the order).
  if (!ExamineHostEntry(panel.listedHostDirectory, found) || ((found.attr ^ entry.attributes) & 0x10) != 0) {
    entry.size = -1;
    entry.timeStamp = 0;
    return;
  }
  entry.attributes = found.attr;
  entry.size = found.size > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(found.size);
  entry.timeStamp = found.time;
}

bool IsSelectable(const Panel& panel, const PanelEntry& entry) {
  if (entry.attributes & 0x10) return false;
  if (panel.imageMode && !entry.name.empty() && static_cast<uint8_t>(entry.name[0]) == 1) return false;
  return true;
}

void SelectEntry(Panel& panel, PanelEntry& entry) {
  if (entry.selected) return;
  // Read first, so the size added here is the same one DeselectEntry takes off later.
  ExamineEntry(panel, entry);
  entry.selected = true;
  ++panel.selectedCount;
  if (panel.selectedTotal >= 0) {
    // A total that cannot be known (an unknown size, or one past the 64-bit
    // range) becomes negative, which the summary shows as "?".
    if (entry.size < 0 || entry.size > INT64_MAX - panel.selectedTotal)
      panel.selectedTotal = -1;
    else
      panel.selectedTotal += entry.size;
  }
}

void DeselectEntry(Panel& panel, PanelEntry& entry) {
  if (!entry.selected) return;
  entry.selected = false;
  --panel.selectedCount;
  // A total of -1 stays until the last deselection: later sizes were not added, so it cannot be
  // restored.
  if (panel.selectedTotal >= 0) panel.selectedTotal -= entry.size;
  if (panel.selectedCount == 0) panel.selectedTotal = 0;
}

PanelEntry PseudoParentEntry() {
  PanelEntry e;
  e.attributes = 0x10;
  return e;
}

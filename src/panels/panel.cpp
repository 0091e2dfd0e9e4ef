#include "panels/panel.h"

#include <cstdint>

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
  return panel.entries[static_cast<size_t>(n - 1)];
}

bool IsSelectable(const Panel& panel, const PanelEntry& entry) {
  if (entry.attributes & 0x10) return false;
  if (panel.imageMode && !entry.name.empty() && static_cast<uint8_t>(entry.name[0]) == 1) return false;
  return true;
}

void SelectEntry(Panel& panel, PanelEntry& entry) {
  if (entry.selected) return;
  entry.selected = true;
  ++panel.selectedCount;
  if (panel.selectedTotal >= 0) {
    int64_t sum = static_cast<int64_t>(panel.selectedTotal) + entry.size;
    // Past the signed 32-bit range the total becomes negative, which the
    // summary shows as "?".
    panel.selectedTotal = sum > INT32_MAX ? -1 : static_cast<int32_t>(sum);
  }
}

void DeselectEntry(Panel& panel, PanelEntry& entry) {
  if (!entry.selected) return;
  entry.selected = false;
  --panel.selectedCount;
  if (panel.selectedTotal >= 0) panel.selectedTotal -= entry.size;
  if (panel.selectedCount == 0) panel.selectedTotal = 0;
}

PanelEntry PseudoParentEntry() {
  PanelEntry e;
  e.attributes = 0x10;
  return e;
}

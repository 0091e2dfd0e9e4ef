/*
 * Marks and unmarks entries of the active panel: the one at the cursor, all by inversion, or those
 * fitting a mask. For a mask, MaskDialog reads the text, MatchName brings each name into the fixed
 * columns that MatchMask cuts apart, and SelectEntry or DeselectEntry does the marking.
 * Loop.selectionMask carries the mask from one dialog to the next, shared by selecting and
 * deselecting.
 */
#include "shell/selection.h"

#include "panels/panel.h"
#include "panels/render.h"
#include "shell/mainloop.h"
#include "shell/navigation.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Each non-"?" position of the mask part must be present in the name part
// and equal to it, letters compared without regard to case.
bool PartMatches(const std::string& name, const std::string& mask) {
  if (name.size() > mask.size()) return false;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '?') continue;
    if (name.size() <= i || Lower(name[i]) != Lower(mask[i])) return false;
  }
  return true;
}

std::string MatchName(const Panel& p, const PanelEntry& e) {
  if (!p.imageMode) return e.name;
  std::string n = e.name;
  // Padding puts the type letter at index 9, where MatchMask looks for it: "boot" of type B
  // becomes "boot", five spaces, "B".
  n.resize(8, ' ');
  return n + " " + static_cast<char>(e.fileType);
}

void MaskDialog(bool selecting) {
  Panel& p = Active();
  SaveScreen(ScreenBackdrop);
  if (selecting)
    DrawWindow(28, 8, 26, 6, Black, 15, SingleFrame, true);
  else
    DrawWindow(27, 8, 28, 6, Black, 15, SingleFrame, true);
  WriteAt(10, 1, selecting ? " Select " : " Deselect ");
  WriteAt(5, 3, selecting ? "Select the files" : "Deselect the files");
  // The first character typed replaces the old mask, since InputLine is called with true. Tab also
  // ends InputLine, so the loop goes back in until Enter or Esc.
  EditField = EditFieldState{5, 4, 0, 12, Loop.selectionMask};
  int key;
  do {
    key = InputLine(true, selecting ? "Select" : "Deselect");
  } while (key != 13 && key != 27);
  // Stored before Esc is looked at, so a cancelled edit is still offered next time.
  Loop.selectionMask = EditField.text;
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  if (key == 27) return;
  const std::string mask = Loop.selectionMask;
  for (PanelEntry& e : p.entries) {
    if (selecting) {
      if (!IsSelectable(p, e) || e.selected) continue;
      if (MatchMask(MatchName(p, e), mask, !p.imageMode)) SelectEntry(p, e);
    } else {
      // Directories (DOS attribute 0x10) are passed over.
      if ((e.attributes & 0x10) || !e.selected) continue;
      if (MatchMask(MatchName(p, e), mask, !p.imageMode)) DeselectEntry(p, e);
    }
  }
  DrawPanel(p);
}

}  // namespace

bool MatchMask(const std::string& name, const std::string& mask, bool directoryMode) {
  std::string base = TrimRight(name.substr(0, 8));
  std::string ext = directoryMode ? TrimRight(name.size() > 9 ? name.substr(9, 3) : std::string())
                                  : (name.size() > 9 ? name.substr(9, 1) : std::string());
  // Without a dot the mask's extension is empty and fits only names that have none.
  size_t dot = mask.find('.');
  std::string maskBase = mask.substr(0, dot).substr(0, 8);
  std::string maskExt = dot == std::string::npos ? std::string() : mask.substr(dot + 1).substr(0, 3);
  size_t star = maskBase.find('*');
  if (star != std::string::npos) {
    maskBase.resize(star);
    maskBase.resize(8, '?');
  }
  // Image entries have a one-letter type, so "C*" is cut to "C" and only a leading star survives
  // to become "?".
  if (!directoryMode && !maskExt.empty()) maskExt.resize(1);
  star = maskExt.find('*');
  if (star != std::string::npos) {
    if (directoryMode) {
      maskExt.resize(star);
      maskExt.resize(3, '?');
    } else {
      maskExt = "?";
    }
  }
  return PartMatches(base, maskBase) && PartMatches(ext, maskExt);
}

void ToggleSelection() {
  Panel& p = Active();
  if (p.entries.empty()) return;
  PanelEntry& e = GetEntry(p, p.cursor);
  if (IsSelectable(p, e)) {
    if (e.selected)
      DeselectEntry(p, e);
    else
      SelectEntry(p, e);
  }
  if (!CursorDown()) DrawPanel(p);
}

void InvertSelection() {
  Panel& p = Active();
  // The totals are rebuilt from zero; the mark is cleared first so that SelectEntry meets an
  // unselected entry.
  p.selectedCount = 0;
  p.selectedTotal = 0;
  for (PanelEntry& e : p.entries) {
    if (IsSelectable(p, e)) e.selected = !e.selected;
    if (e.selected) {
      // Counted afresh from the entries, by the same rule as a selection.
      e.selected = false;
      SelectEntry(p, e);
    }
  }
  DrawPanel(p);
}

void SelectByMask() { MaskDialog(true); }
void DeselectByMask() { MaskDialog(false); }

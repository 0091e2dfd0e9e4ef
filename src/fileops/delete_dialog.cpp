/*
 * Carries out the delete and undelete commands on the active panel: it asks the user, changes the
 * disk, then brings the screen up to date. Host files are erased one by one, and a failure is
 * shown without stopping the rest; image entries are gathered first and handed to
 * DeleteImageEntries in one call. In an image panel the catalogue entries start at position 2, so
 * position minus 2 is the catalogue index. The dialogs draw over a saved backdrop and must restore
 * it and the full-screen window before anything else is drawn.
 */
#include "fileops/delete_dialog.h"

#include <algorithm>
#include <vector>

#include "fileops/delete_core.h"
#include "fileops/image_dialog_support.h"
#include "formats/trd.h"
#include "panels/openimage.h"
#include "panels/dirlist.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/hostfile.h"
#include "platform/hostfs.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"

std::string DeleteQuestionLine(int selectedCount, const std::string& cursorName) {
  if (selectedCount == 0) return cursorName;
  return std::to_string(selectedCount) + " selected file" + (selectedCount > 1 ? "s" : "") + "?";
}

// The confirmation both deletes share; true for "Delete".
static bool ConfirmDelete(const std::string& question) {
  const int length = static_cast<int>(question.size());
  // The fixed line "Do you wish to delete" has 21 characters, so the window is at least 29 wide.
  // "3 selected files?" (17) gives w = 29 and a left edge at 41 - 14 = 27, centred on column 41.
  const int w = std::max(length, 21) + 8;
  SaveScreen(ScreenBackdrop);
  DrawWindow(41 - w / 2, 8, w, 8, Black, LightGrey, SingleFrame, true);
  WriteAt(w / 2 - 3, 1, " Delete ");
  WriteAt(w / 2 - 9, 3, "Do you wish to delete");
  WriteGlyphsAt(w / 2 - length / 2 + 1, 4, question);
  const bool yes = ButtonDialog(w / 2 - 9, 6, "Delete", "Cancel", Cyan, LightGrey, Black, Black, "Delete");
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return yes;
}

static bool IsDirectoryToDelete(const PanelEntry& e) { return (e.attributes & AttrDirectory) != 0; }

// A read-only file (one the user may not write, whoever the user is) is
// not erased, as DOS erases no read-only file; the directory alone would
// let it go.
static bool EraseEntry(const PanelEntry& e) {
  int error = 0;
  const bool readOnly = IsRegularHostFile(e.hostName) && !HostFileWritable(e.hostName);
  if (!readOnly && EraseHostFile(e.hostName, &error)) return true;
  ShowMessage("Can't delete the file \"" + UnpadName(e.name) + "\".", "CantDelete");
  return false;
}

void DeleteFiles() {
  Panel& p = Active();
  if (!EnterPanelDirectory(p)) {
    ShowDirectoryNotFound();
    return;
  }
  if (p.entries.empty()) return;
  const int cursor = std::min(p.cursor, EntryCount(p));
  const int top = p.top;
  const PanelEntry& current = GetEntry(p, cursor);
  if (p.selectedCount == 0 && IsDirectoryToDelete(current)) return;
  if (!ConfirmDelete(DeleteQuestionLine(p.selectedCount, UnpadName(current.name)))) return;

  // The list as it was: erasing does not change it, the panel is re-read
  // afterwards.
  const std::vector<PanelEntry> entries = p.entries;
  const int count = static_cast<int>(entries.size());
  int newCursor = cursor;
  if (p.selectedCount > 0) {
    int remaining = count;
    for (int i = 1; i <= count; ++i) {
      const PanelEntry& e = entries[static_cast<size_t>(i - 1)];
      // A file that could not be erased is skipped, so the cursor follows only real removals. With
      // 5 entries, the cursor on 4, and 2 and 4 erased, newCursor becomes 3, where the old entry 5
      // then stands.
      if (!e.selected || !EraseEntry(e)) continue;
      if (i < cursor) --newCursor;
      if (remaining < 2)
        newCursor = 1;
      else if (newCursor >= remaining)
        newCursor = remaining - 1;
      --remaining;
    }
  } else if (EraseEntry(current)) {
    if (count < 2)
      newCursor = 1;
    else if (cursor >= count)
      newCursor = count - 1;
  }

  ReadDirectoryPanel(p, "");
  // The directory may have changed by more than these erasures, so the cursor is fitted to the new
  // count; the outer max covers an empty list. top comes second because it may not pass the
  // cursor.
  p.cursor = std::max(1, std::min(newCursor, EntryCount(p)));
  p.top = std::max(1, std::min(top, p.cursor));
  DrawPanel(p);

  Panel& other = OtherPanel();
  if (other.directory != p.directory) return;
  // An image panel keeps its image while the file still exists; if the delete took it away, the
  // panel is filled from the directory instead.
  if (other.imageMode && (FileExistsHost(other.imageHostName) || LastFileError == 5)) return;
  ReadDirectoryPanel(other, other.currentEntryName);
  DrawPanel(other);
}

// Opens the panel's image for writing, showing why not.
static bool OpenPanelImage(const Panel& p, HostFile& image) {
  CoreMessage m;
  if (OpenTrdImage(p.imageHostName, true, image, &m)) return true;
  ShowCoreMessage(m, p.imageName);
  return false;
}

void DeleteImageFiles() {
  Panel& p = Active();
  if (!EnterPanelDirectory(p) || p.entries.empty()) return;
  std::vector<int> indices;
  std::string question;
  if (p.selectedCount == 0) {
    if (p.cursor < 2 || p.cursor > EntryCount(p)) return;
    const PanelEntry& e = GetEntry(p, p.cursor);
    if (!e.name.empty() && static_cast<uint8_t>(e.name[0]) == DeletedMark) return;
    CatalogueEntry shown;
    std::copy_n(e.name.begin(), std::min<size_t>(e.name.size(), 8), shown.name.begin());
    shown.type = e.fileType;
    question = EntryLabel(shown);
    indices.push_back(p.cursor - 2);
  } else {
    question = DeleteQuestionLine(p.selectedCount, {});
    // DeleteImageEntries refuses the whole batch before writing if one of these indices is already
    // deleted or past the end mark.
    for (int position = 2; position <= EntryCount(p); ++position)
      if (GetEntry(p, position).selected) indices.push_back(position - 2);
  }
  if (!ConfirmDelete(question)) return;

  HostFile image;
  if (!ImageReadyToChange(p) || !OpenPanelImage(p, image)) return;
  CoreMessage m;
  if (!DeleteImageEntries(image, indices, &m)) ShowCoreMessage(m, p.imageName);
  // Closed before the panels open the image again. They are reopened even after a failed delete,
  // so the list follows the disk.
  image.Close();
  ReopenImagePanel(p, true);
  ReopenOtherPanelOnSameImage(p);
}

void UndeleteImageFile() {
  Panel& p = Active();
  if (p.cursor < 2 || p.cursor > EntryCount(p)) return;
  PanelEntry& e = GetEntry(p, p.cursor);
  if (e.name.empty() || static_cast<uint8_t>(e.name[0]) != DeletedMark) return;

  CatalogueEntry shown;
  std::copy_n(e.name.begin(), std::min<size_t>(e.name.size(), 8), shown.name.begin());
  shown.type = e.fileType;
  std::string label = EntryLabel(shown);
  label[0] = '?';
  const std::string text = "Undelete \"" + label + "\"";
  const int length = static_cast<int>(text.size());
  // The prompt takes 26 cells and the field 2, hence 28: the field starts at w / 2 - 13 + 26 = w /
  // 2 + 13.
  const int w = std::max(length, 28) + 8;

  SaveScreen(ScreenBackdrop);
  DrawWindow(41 - w / 2, 8, w, 8, Black, LightGrey, SingleFrame, true);
  WriteAt(w / 2 - 4, 1, " Unerase ");
  WriteGlyphsAt(w / 2 - length / 2 + 1, 3, text);
  WriteAt(w / 2 - 13, 5, "Type the first character: ");
  SetBackground(Cyan);
  WriteAt(w / 2 + 13, 5, "  ");
  SetBackground(LightGrey);
  EditField.column = w / 2 + 13;
  EditField.row = 5;
  EditField.maxLength = 1;
  EditField.text.clear();
  EditField.cursor = 0;
  for (;;) {
    const int key = InputLine(false, "UnErase");
    if (key == 13) break;
    // Esc empties the field, so the one test for empty text below covers both giving up and Enter
    // with nothing typed.
    if (key == 27) {
      EditField.text.clear();
      break;
    }
  }
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  if (EditField.text.empty()) return;
  const uint8_t character = static_cast<uint8_t>(EditField.text[0]);

  if (!EnterPanelDirectory(p)) {
    ShowDirectoryNotFound();
    return;
  }
  HostFile image;
  if (!ImageReadyToChange(p) || !OpenPanelImage(p, image)) return;
  CoreMessage m;
  if (!UndeleteImageEntry(image, p.cursor - 2, character, &m)) {
    ShowCoreMessage(m, p.imageName);
    return;
  }
  image.Close();
  // The panel's own entry gets the character only after the image was written, so a refusal leaves
  // the list as it was. Just one byte of the name changes, so the entry is patched rather than the
  // list read again.
  e.name[0] = static_cast<char>(character);
  RefreshImageFooter(p);
  DrawPanel(p);
}

#include "index/findfile.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "index/match_core.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "viewer/findseq_core.h"

FindFileFields FindFileLast;
int FindFileReaders = 0;

namespace {

constexpr uint8_t kCheckMark = 254;  // ■
constexpr int kFieldColumn = 17;
constexpr int kMaskRow = 3, kTypeRow = 5, kContainingRow = 7, kOptionRow = 9, kOptionColumn = 6;
constexpr int kMaskMax = 58, kContainingMax = FindTextMaxLength;

// One field of the dialog edited in the shared edit field; the key that
// ended it.
int EditFindField(std::string& text, int row, int maxLength) {
  EditField.text = text;
  EditField.cursor = 0;
  EditField.maxLength = maxLength;
  EditField.column = kFieldColumn;
  EditField.row = row;
  // As in the toolkit's other dialogs, the first key typed in a field just
  // entered replaces what it kept from the last search.
  const int key = InputLine(true, "FindFile");
  text = EditField.text;
  return key;
}

// The option "Deleted files too": Space toggles it; Tab, Shift+Tab, Enter
// and Esc end it.
int EditDeletedOption(bool& deleted) {
  SetBackground(LightGrey);
  SetForeground(Black);
  MoveCursor(kOptionColumn, kOptionRow);
  CursorOn();
  for (;;) {
    const uint8_t c = ReadKeyCode();
    if (c == 0) {
      if (ReadKeyCode() == Key::ShiftTab) {
        CursorOff();
        return 15;
      }
      continue;
    }
    if (c == 9 || c == 13 || c == 27) {
      CursorOff();
      return c;
    }
    if (c == ' ') {
      deleted = !deleted;
      PutCharKeepColour(kOptionColumn, kOptionRow, deleted ? kCheckMark : ' ');
      MoveCursor(kOptionColumn, kOptionRow);
    }
  }
}

void DrawFieldText(int row, const std::string& text, int width) {
  std::string shown = text.substr(0, static_cast<size_t>(width));
  shown.resize(static_cast<size_t>(width), ' ');
  WriteGlyphsAt(kFieldColumn, row, shown);
}

// The dialog; true with the request when confirmed.
bool FindFileDialog(FindFileFields& fields, FindRequest& request) {
  DrawWindow(2, 7, 76, 11, Black, LightGrey, SingleFrame, true);
  WriteAt(32, 1, " Find file ");
  WriteAt(5, kMaskRow, "File mask:");
  WriteAt(5, kTypeRow, "Type:");
  WriteAt(5, kContainingRow, "Containing:");
  WriteAt(5, kOptionRow, "[ ] Deleted files too");
  WriteAt(19, kTypeRow, "(one letter: B C D #; empty for any)");
  DrawFieldText(kMaskRow, fields.mask, kMaskMax);
  DrawFieldText(kTypeRow, fields.type, 1);
  DrawFieldText(kContainingRow, fields.containing, kContainingMax);
  if (fields.deleted) PutCharKeepColour(kOptionColumn, kOptionRow, kCheckMark);
  int focus = 0;  // mask, type, containing, option
  for (;;) {
    int key = 0;
    switch (focus) {
      case 0: key = EditFindField(fields.mask, kMaskRow, kMaskMax); break;
      case 1: key = EditFindField(fields.type, kTypeRow, 1); break;
      case 2: key = EditFindField(fields.containing, kContainingRow, kContainingMax); break;
      default: key = EditDeletedOption(fields.deleted); break;
    }
    SetBackground(LightGrey);
    SetForeground(Black);
    if (key == 27) return false;
    if (key == 9 || key == 15) {
      focus = (focus + (key == 9 ? 1 : 3)) % 4;
      continue;
    }
    if (key != 13) continue;
    int errorPosition = 0;
    std::vector<uint8_t> sequence;
    if (!ParseSequence(fields.containing, sequence, errorPosition)) {
      focus = 2;
      Bell();
      continue;
    }
    request = FindRequest{};
    request.masks = SplitMasks(fields.mask);
    request.byType = !fields.type.empty();
    request.type = request.byType ? static_cast<uint8_t>(fields.type[0]) : 0;
    request.containing = sequence;
    request.deleted = fields.deleted;
    return true;
  }
}

// The progress window: the container being searched and the count so far.
void DrawProgress(const std::string& path, size_t found) {
  DrawWindow(8, 9, 64, 7, Black, LightGrey, SingleFrame, true);
  WriteAt(26, 1, " Find file ");
  std::string shown = path.size() > 54 ? ".." + path.substr(path.size() - 52) : path;
  WriteGlyphsAt(5, 3, shown);
  WriteAt(5, 5, "Found: " + std::to_string(found) + "    Esc stops the search");
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  ShowScreenNow();
}


// Esc among the keys typed while searching; the others are dropped. The
// screen is not shown to look: the progress window shows itself, and
// showing it for each container would cost as much as searching it.
bool EscPressed() {
  while (KeyAlreadyWaiting()) {
    const uint8_t c = ReadKeyCode();
    if (c == 27) return true;
    if (c == 0) ReadKeyCode();
  }
  return false;
}

}  // namespace

bool RunFindFile(const std::string& hostRoot, FindFileOutcome& outcome) {
  outcome = FindFileOutcome{};
  SaveScreen(ScreenBackdrop);
  FindRequest request;
  FindFileFields fields = FindFileLast;
  const bool confirmed = FindFileDialog(fields, request);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  RestoreScreen(ScreenBackdrop);
  if (!confirmed) return false;
  FindFileLast = fields;
  outcome.maskText = fields.mask;
  using Clock = std::chrono::steady_clock;
  auto shown = Clock::now() - std::chrono::seconds(1);
  const int readers = FindFileReaders > 0 ? FindFileReaders : std::clamp(UsableProcessors(), 1, 8);
  outcome.stopped = !SearchTree(hostRoot, request, readers, [&](const std::string& searching) {
    if (EscPressed()) return false;
    if (Clock::now() - shown >= std::chrono::milliseconds(100)) {
      DrawProgress(searching, outcome.hits.size());
      shown = Clock::now();
    }
    return true;
  }, outcome.hits, outcome.unreadable);
  RestoreScreen(ScreenBackdrop);
  return true;
}

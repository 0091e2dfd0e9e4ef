// The F9 menu and the commands it runs (the chunk transfers are in chunk.cpp).
#include "diskedit/commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "diskedit/editor.h"
#include "diskedit/search_core.h"
#include "formats/trd.h"
#include "ui/helphook.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "platform/process.h"
#include "ui/window.h"
#include "viewer/find.h"
#include "viewer/findseq_core.h"

namespace {

// Coordinates given to WriteAt count from the corner of the current window, so each command that
// opened a window calls this before anything is drawn on the editor page again.
void CommandFullScreen() { SetWindow(1, 1, ScreenColumns, ScreenRows); }

// Two upper-case digits, high one first: 159 gives 9 and 15, so "9F". Only the low eight bits of
// the value count.
std::string HexByte(int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// The order is shared by three places: these texts, kItemKeys and the DiskMenuIndex values that
// the commands store in menuItem. Moving an item in one of them alone would highlight one command
// and run another.
constexpr std::array<const char*, 10> kMenuItems = {
    " Save current track      (F2) ", " Go to track/sector      (F8) ", " Go to file          (Alt+F8) ",
    " Set/Reset 7th bit      (Ins) ", " Restore byte           (Del) ", " Find                    (F7) ",
    " Search next             (F3) ", " Reload track        (Ctrl+R) ", " Extract dump chunk  (Ctrl+S) ",
    " Input from HoBeta   (Ctrl+O) ",
};

constexpr uint8_t kAltF8 = Key::AltF1 + 7;

// The key of each item, as the editor reads it: a character, or 0 and the
// extended code.
struct ItemKey {
  uint8_t ch, scan;
};
// Choosing an item replays its key through RunEditorKey, so a menu choice and the direct key take
// the same path. The entries 18, 19 and 15 are the control characters that RunEditorKey tests for.
constexpr std::array<ItemKey, 10> kItemKeys = {{
    {0, Key::F2}, {0, Key::F8}, {0, kAltF8}, {0, Key::Ins}, {0, Key::Del},
    {0, Key::F7}, {0, Key::F3}, {18, 0}, {19, 0}, {15, 0},
}};

void DrawMenuItems() {
  for (int i = 0; i < 10; ++i) {
    SetForeground(White);
    SetBackground(i == DiskEditor.menuItem ? Black : Magenta);
    WriteAt(5, 3 + i, kMenuItems[static_cast<size_t>(i)]);
  }
}

// A character key is matched by its character alone and its scan code is ignored. With ch 0 the
// scan code must match too, since the seven extended items all have 0 there. Returns -1 for a key
// that belongs to no item.
int ItemOfKey(uint8_t ch, uint8_t scan) {
  for (int i = 0; i < 10; ++i) {
    const ItemKey& k = kItemKeys[static_cast<size_t>(i)];
    if (k.ch == ch && (ch != 0 || k.scan == scan)) return i;
  }
  return -1;
}

}  // namespace

void DiskMenu() {
  DiskEditorState& e = DiskEditor;
  // The menu has a backdrop of its own. The commands and message boxes save into ScreenBackdrop,
  // which this leaves alone.
  SaveScreen(EditorBackdrop);
  DrawWindow(22, 6, 38, 14, White, Magenta, DoubleFrame, true);
  WriteAt(16, 1, " Menu ");
  CursorOff();
  int chosen = -1;
  for (bool done = false; !done;) {
    DrawMenuItems();
    const uint8_t ch = ReadKeyCode();
    const uint8_t scan = ch == 0 ? ReadKeyCode() : 0;
    if (ch == 13) {
      chosen = e.menuItem;
      done = true;
    } else if (ch == 27) {
      done = true;
    } else if (ch == 0 && scan == Key::Up) {
      // Adding 9 modulo 10 is a step back that never goes negative: from item 0 it gives 9, from
      // item 4 it gives 13 % 10 = 3.
      e.menuItem = (e.menuItem + 9) % 10;
    } else if (ch == 0 && scan == Key::Down) {
      e.menuItem = (e.menuItem + 1) % 10;
    } else if (ch == 0 && scan == Key::Home) {
      e.menuItem = 0;
    } else if (ch == 0 && scan == Key::End) {
      e.menuItem = 9;
    } else if (ch == 0 && scan == Key::F1) {
      RequestHelp("MenuTRD");
    } else if (int item = ItemOfKey(ch, scan); item >= 0) {
      e.menuItem = item;
      chosen = item;
      done = true;
    }
  }
  // The page is put back before the chosen command runs, because commands open their own windows
  // and save the screen themselves. Run earlier, they would keep the menu in their backdrop.
  CommandFullScreen();
  RestoreScreen(EditorBackdrop);
  CursorOn();
  // Still -1 after Esc, so nothing runs, though menuItem keeps the last highlighted item for the
  // next opening.
  if (chosen >= 0) {
    const ItemKey& k = kItemKeys[static_cast<size_t>(chosen)];
    RunEditorKey(k.ch, k.scan);
  }
}

namespace {

// A field of Go to track/sector: hexadecimal, or decimal after "+", at
// most `limit`. False with the cursor position for the field: unchanged
// for an empty text or a lone "+", just after the first wrong character,
// or after the last character for a value too large.
bool CheckTrackField(const std::string& text, int limit, int& value, int& cursor) {
  // The caller passes the field's present cursor in, so leaving it untouched here keeps it where
  // the user had it.
  if (text.empty() || text == "+") return false;
  const bool decimal = text[0] == '+';
  int v = 0;
  for (size_t i = decimal ? 1 : 0; i < text.size(); ++i) {
    const char c = text[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (!decimal && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (!decimal && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) {
      cursor = static_cast<int>(i + 1);
      return false;
    }
    // The cap keeps a long run of digits from overflowing an int: the largest step is 100000 * 16
    // + 15. It lies far above both limits in use, so a capped value still fails the test below.
    v = std::min(v * (decimal ? 10 : 16) + d, 100000);
  }
  if (v > limit) {
    cursor = static_cast<int>(text.size());
    return false;
  }
  // Written only on success, so a refused text leaves the caller's former value. With limit 159,
  // "9F" and "+159" both give 159, while "A0" gives 160 and is refused.
  value = v;
  return true;
}

}  // namespace

void GotoTrackSector() {
  DiskEditorState& e = DiskEditor;
  // Asked before the dialog opens. An answer of "don't save" discards nothing yet: the buffer is
  // replaced only when a place is accepted and LoadTrack succeeds, so Esc in the dialog keeps the
  // typed bytes.
  if (TrackChanged() && !AskSaveTrack(true)) return;
  const std::string cyanField = MarkBg(Cyan) + "     " + MarkBg(LightGrey);
  DrawWindow(18, 9, 45, 7, Black, LightGrey, SingleFrame, true);
  WriteMarkup(MarkAt(13, 1) + " Go to track/sector " + MarkAt(5, 3) + "Track ([00..9F] or [+0..+159]): " +
              cyanField + MarkAt(5, 5) + "Sector ([00..0F] or [+0..+15]): " + cyanField);
  std::array<std::string, 2> texts = {HexByte(e.loadedTrack), "00"};
  constexpr std::array<int, 2> kRows = {3, 5};
  constexpr std::array<int, 2> kLimits = {DiskTracks - 1, TrackSectors - 1};
  SetBackground(Cyan);
  SetForeground(Black);
  WriteAt(37, 3, texts[0]);
  WriteAt(37, 5, texts[1]);
  int field = 0;
  bool clear = true;
  bool accepted = false;
  std::array<int, 2> values = {0, 0};
  EditField = EditFieldState{37, kRows[0], 0, 4, texts[0]};
  for (;;) {
    const int key = InputLine(clear, "GotoTrSec");
    // Copied after every key, so the text is still there when the user moves to the other field
    // and comes back.
    texts[static_cast<size_t>(field)] = EditField.text;
    if (key == 27) break;
    // Only 9, 15 and 13 leave the field. With two fields, 9 and 15 both amount to a switch to the
    // other one.
    if (key != 9 && key != 15 && key != 13) continue;
    int cursor = EditField.cursor;
    // A bad text holds the user in the field, with the cursor placed at the error. This is why a
    // field that has been left can be relied on when Enter is pressed in the other.
    if (!CheckTrackField(EditField.text, kLimits[static_cast<size_t>(field)], values[static_cast<size_t>(field)],
                         cursor)) {
      EditField.cursor = std::min(cursor, static_cast<int>(EditField.text.size()));
      Bell();
      clear = false;
      continue;
    }
    SetBackground(Cyan);
    SetForeground(Black);
    WriteAt(37, kRows[static_cast<size_t>(field)], EditField.text);
    clear = true;
    if (key == 13) {
      // The other field holds a good text too: it was checked when left,
      // or it is the sector's "00" that was never entered.
      const size_t other = static_cast<size_t>(1 - field);
      int unusedCursor = 0;
      if (!CheckTrackField(texts[other], kLimits[other], values[other], unusedCursor)) values[other] = 0;
      accepted = true;
      break;
    }
    field = 1 - field;
    EditField = EditFieldState{37, kRows[static_cast<size_t>(field)], 0, 4, texts[static_cast<size_t>(field)]};
  }
  CommandFullScreen();
  if (accepted) {
    const DiskPosition old = e.cursor;
    // LoadTrack reads the track named by the cursor, so the cursor has to move first and is put
    // back if the read fails.
    e.cursor = DiskPosition{values[0], values[1], 0};
    if (LoadTrack()) {
      // Must follow the load: EditorLoop compares loadedTrack with the cursor's track and would
      // otherwise load the same track a second time.
      e.loadedTrack = e.cursor.track;
      // Puts the chosen sector at the top of the page, for example sector 3 at position 768. The
      // last sector uses LastTopLine instead, so that the page does not run past the end of the
      // track.
      e.topLine = values[1] < TrackSectors - 1 ? 256 * values[1] : LastTopLine;
    } else {
      e.cursor = old;  // the buffer still holds the old track
    }
  }
  e.redraw = true;
  e.lowNibble = false;
  DrawEditorTitle(false);
  DrawTrackNumber();
  e.menuItem = MenuGotoTrackSector;
}

namespace {

constexpr int kGridColumns = 4;
constexpr int kGridRows = 15;

// A view of the catalogue, which it only points to, so the catalogue must outlive it. `selected`
// is an entry index and `top` a row index; the row of an entry is its index divided by
// kGridColumns.
struct FileGrid {
  const Catalogue* catalogue = nullptr;
  int count = 0;
  int selected = 0;
  int top = 0;
};

void DrawFileGrid(const FileGrid& g) {
  // Needs at least one entry. Ten entries give (10 - 1) / 4 = 2, so rows 0 to 2.
  const int lastRow = (g.count - 1) / kGridColumns;
  const int lastShown = std::min(lastRow, g.top + kGridRows - 1);
  for (int row = g.top; row <= lastShown; ++row) {
    for (int col = 0; col < kGridColumns; ++col) {
      const int k = row * kGridColumns + col;
      const int x = 16 * col + 5, y = row - g.top + 3;
      // Cells after the last entry are painted blank, because scrolling may have left an older
      // name there. The 13 spaces match a full cell: a space, 8 name characters, "<", the type,
      // ">" and a space.
      if (k >= g.count) {
        SetForeground(Black);
        SetBackground(Cyan);
        WriteAt(x, y, std::string(13, ' '));
        continue;
      }
      const CatalogueEntry entry = EntryAt(*g.catalogue, k);
      std::string cell = " ";
      // The first name byte of a deleted entry is its deletion mark and not a letter, so a shade
      // is shown in its place.
      cell += IsDeleted(entry) ? static_cast<char>(Glyph::Shade) : static_cast<char>(entry.name[0]);
      for (int i = 1; i < 8; ++i) cell += static_cast<char>(entry.name[static_cast<size_t>(i)]);
      cell += '<';
      cell += static_cast<char>(entry.type);
      cell += "> ";
      SetForeground(k == g.selected ? LightCyan : Black);
      SetBackground(k == g.selected ? Blue : Cyan);
      MoveCursor(x, y);
      // Written glyph by glyph since a name may hold any byte, which must not be taken for a
      // control code.
      for (char c : cell) WriteGlyph(static_cast<uint8_t>(c));
    }
  }
}

// The top row that shows the selection at the end of the list.
int TopRowFor(int row) { return row >= kGridRows - 1 ? row - (kGridRows - 1) : 0; }

}  // namespace

void GotoFile() {
  DiskEditorState& e = DiskEditor;
  HostFile image;
  int error = 0;
  // The catalogue comes from the image file and not from the track buffer, so unsaved changes to
  // the catalogue do not show in the list.
  const ImageStatus status = OpenEditorImage(e.imagePath, false, image, error);
  if (status != ImageStatus::Ok) {
    CursorOff();
    if (status == ImageStatus::CantOpen && error == ErrAccessDenied)
      ShowRemoveReadOnly();
    else if (status == ImageStatus::CantOpen)
      ShowCantOpenFile(e.imageName);
    else
      ShowMessage("Wrong format of the TRD file.", "WrongTRD");
    SetBackground(Blue);
    CursorOn();
    e.menuItem = MenuGotoFile;
    return;
  }
  Catalogue catalogue;
  const bool read = ReadCatalogue(image, catalogue);
  image.Close();
  e.menuItem = MenuGotoFile;
  // A zero first byte means an empty catalogue. Returning here also ensures that the grid has at
  // least one entry, which the row and wrap arithmetic below depends on.
  if (!read || catalogue[0] == 0) return;
  FileGrid g;
  g.catalogue = &catalogue;
  g.count = CatalogueEnd(catalogue);
  CursorOff();
  DrawWindow(5, 4, 70, 19, Black, Cyan, DoubleFrame, true);
  WriteAt(29, 1, " Go to file ");
  const int lastRow = (g.count - 1) / kGridColumns;
  bool chosen = false;
  for (bool done = false; !done;) {
    DrawFileGrid(g);
    const uint8_t ch = ReadKeyCode();
    const uint8_t scan = ch == 0 ? ReadKeyCode() : 0;
    int& s = g.selected;
    if (ch == 13) {
      chosen = true;
      done = true;
    } else if (ch == 27) {
      done = true;
    } else if (ch != 0) {
      // Other characters are dropped here. Enter and Esc go on into the switch with scan 0 and
      // leave the selection as it is.
      continue;
    }
    switch (scan) {
      case Key::Left:
        if (s > 0) {
          --s;
          if (s / kGridColumns < g.top) --g.top;
        } else {
          s = g.count - 1;
          g.top = TopRowFor(s / kGridColumns);
        }
        break;
      case Key::Right:
        if (s < g.count - 1) {
          ++s;
          if (s / kGridColumns > g.top + kGridRows - 1) ++g.top;
        } else {
          s = 0;
          g.top = 0;
        }
        break;
      case Key::Up:
        if (s >= kGridColumns) {
          s -= kGridColumns;
          if (s / kGridColumns < g.top) --g.top;
        } else {
          // Wraps to the same column of the last row. That row may be short: with 5 entries, index
          // 3 becomes 7, which is past the end, so it drops back one row to 3.
          s += lastRow * kGridColumns;
          g.top = TopRowFor(lastRow);
          if (s >= g.count) s -= kGridColumns;
        }
        break;
      case Key::Down:
        if (s + kGridColumns < g.count) {
          s += kGridColumns;
          // Scrolls as soon as the selection reaches the last visible row while more rows follow,
          // so one row stays visible below it. With top 0 and lastRow 20, arriving at row 14 makes
          // top 1. Right scrolls only when the selection leaves the page.
          if (s / kGridColumns >= g.top + kGridRows - 1 && lastRow > g.top + kGridRows - 1) ++g.top;
        } else {
          s %= kGridColumns;
          g.top = 0;
        }
        break;
      case Key::Home:
        s = 0;
        g.top = 0;
        break;
      case Key::End:
        s = g.count - 1;
        g.top = TopRowFor(s / kGridColumns);
        break;
      case Key::F1:
        RequestHelp("GotoFile");
        break;
      default:
        break;
    }
  }
  if (chosen) {
    // A damaged entry may name a place off the disk: it is kept on it.
    const CatalogueEntry entry = EntryAt(catalogue, g.selected);
    // Only the cursor moves. When the track differs, EditorLoop notices it and FollowCursorTrack
    // asks about unsaved changes and loads it, putting the cursor back on a refusal.
    e.cursor = DiskPosition{std::min<int>(entry.firstTrack, DiskTracks - 1),
                            std::min<int>(entry.firstSector, TrackSectors - 1), 0};
    e.lowNibble = false;
  }
  CommandFullScreen();
  CursorOn();
  e.redraw = true;
}

void ToggleBit7() {
  DiskEditorState& e = DiskEditor;
  // The reference copy is not touched, so the byte shows as changed, and a second toggle makes it
  // unchanged again. The cursor stays.
  e.trackBuffer[static_cast<size_t>(TrackPosition(e.cursor))] ^= 0x80;
  DrawEditorTitle(false);
  e.redraw = true;
  e.menuItem = MenuBit7;
}

void RestoreByte() {
  DiskEditorState& e = DiskEditor;
  const size_t p = static_cast<size_t>(TrackPosition(e.cursor));
  e.trackBuffer[p] = e.referenceTrack[p];
  DrawEditorTitle(false);
  e.redraw = true;
  // Stepping on lets repeated presses restore a run of bytes. The step may cross into the next
  // track, which EditorLoop then loads, asking first if other changes remain.
  if (!IsLastByte(e.cursor)) {
    NextByte(e.cursor);
    e.lowNibble = false;
  }
  e.menuItem = MenuRestoreByte;
}

namespace {

// Esc stops a search; other keys typed meanwhile are dropped.
bool EscPressed() {
  // Extended keys arrive as 0 and a second code. The second must be read as well, or a scan code
  // of 27 would pass for Esc on the next round.
  while (KeyWaiting()) {
    const uint8_t ch = ReadKeyCode();
    if (ch == 0) {
      ReadKeyCode();
      continue;
    }
    if (ch == 27) return true;
  }
  return false;
}

void NotFoundBox() {
  // Uses the same backdrop slot as the search window, so callers must have restored theirs before
  // calling.
  SaveScreen(ScreenBackdrop);
  ShowSequenceNotFound("");
  RestoreScreen(ScreenBackdrop);
  CommandFullScreen();
}

// Search next from its second step on: the search state is set.
void RunImageSearch() {
  DiskEditorState& e = DiskEditor;
  const uint32_t n = static_cast<uint32_t>(SearchSequence.size());
  CursorOff();
  // Fewer bytes remain than the sequence is long, so no match is possible and the file need not be
  // opened. Callers make sure that the sequence is not empty.
  if (e.searchPosition + n > TrdImageSize) {
    NotFoundBox();
    CursorOn();
    return;
  }
  SaveScreen(ScreenBackdrop);
  DrawWindow(20, 9, 40, 3, Black, LightGrey, SingleFrame, true);
  WriteMarkup(MarkAt(5, 2) + MarkFg(Black) + "Searching...  Press " + MarkFg(Yellow) + "Esc" + MarkFg(Black) +
              " to stop.");
  uint32_t position = e.searchPosition;
  int error = 0;
  // `position` goes in as the start and comes back as the place of the match or where the search
  // ended. EscPressed is handed over as the test for stopping.
  const ImageSearchResult result = SearchImage(e.imagePath, position, SearchSequence, UseMask, EscPressed, error);
  RestoreScreen(ScreenBackdrop);
  CommandFullScreen();
  switch (result) {
    case ImageSearchResult::Found:
      e.cursor = PositionAt(position);
      e.lowNibble = false;
      // One byte on and not past the whole match, so overlapping matches are found too: "AA" in
      // "AAA" is found at 0 and then at 1.
      e.searchPosition = position + 1;
      e.redraw = true;
      break;
    case ImageSearchResult::NotFound:
      e.searchPosition = position;
      NotFoundBox();
      break;
    case ImageSearchResult::Stopped:
      // Keeping the place reached lets Search next go on from there after Esc.
      e.searchPosition = position;
      break;
    case ImageSearchResult::CantOpen:
      ShowCantOpenFile(e.imageName);
      break;
    case ImageSearchResult::ReadFailed:
      RuntimeError(error ? error : ErrReadFault);
  }
  SetBackground(Blue);
  CursorOn();
}

}  // namespace

void SearchNextInImage() {
  DiskEditor.menuItem = MenuSearchNext;
  // Nothing to look for until a Find has been confirmed with a sequence.
  if (SearchSequence.empty()) return;
  RunImageSearch();
}

void FindInImage() {
  DiskEditorState& e = DiskEditor;
  e.menuItem = MenuFind;
  SaveScreen(ScreenBackdrop);
  // The search reads the image file, so bytes typed but not saved would be missed; a match on
  // another track would also need the buffer replaced.
  if (TrackChanged()) {
    CursorOff();
    MessageBox("Firstly save changes please.", "NeedSaveChanges");
    RestoreScreen(ScreenBackdrop);
    CommandFullScreen();
    SetBackground(Blue);
    CursorOn();
    return;
  }
  std::string text;
  std::vector<uint8_t> sequence;
  const bool confirmed = FindDialog(text, sequence);
  RestoreScreen(ScreenBackdrop);
  CommandFullScreen();
  if (!confirmed) {
    CursorOn();
    return;
  }
  FindText = text;
  SearchSequence = sequence;
  // Starts at the cursor's own byte, so a match right there counts.
  e.searchPosition = ImagePosition(e.cursor);
  if (!SearchSequence.empty()) RunImageSearch();
  CursorOn();
}

void ReloadTrack() {
  DiskEditorState& e = DiskEditor;
  // Without changes the file is not read again; only the title and page are redrawn. LoadTrack
  // uses the cursor's track, which equals loadedTrack here because EditorLoop settles the two
  // before it reads a key.
  if (TrackChanged()) {
    CursorOff();
    DrawWindow(19, 8, 44, 7, White, Red, SingleFrame, true);
    WriteAt(16, 1, " Reload track ");
    WriteAt(5, 3, "Do you wish to reload current track?");
    if (ButtonDialog(16, 5, "Yes", "No", LightGrey, Red, Black, White, "ReloadTrack")) LoadTrack();
    CommandFullScreen();
    CursorOn();
  }
  DrawEditorTitle(false);
  e.redraw = true;
  e.menuItem = MenuReloadTrack;
}

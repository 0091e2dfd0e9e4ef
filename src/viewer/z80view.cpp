// The Z80 view and its instruction editor.
#include <algorithm>
#include <array>
#include <string>

#include "platform/keyboard.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "viewer/cells.h"
#include "viewer/frame.h"
#include "viewer/session.h"
#include "viewer/session_core.h"
#include "viewer/z80view_core.h"
#include "z80/asm.h"
#include "z80/disasm.h"

namespace {

constexpr uint8_t kMarker = 0x10;  // ►

// The page as last drawn (the editor's moves work on it).
Z80Page Page;
// Indexed by screen row, so the entry for row r is Rows[r].
std::array<std::string, 26> Rows;

}  // namespace

void DrawZ80Page(int lastRow) {
  LayoutZ80Page(FileBytes(), Session.fileLength, Session.topOffset, Session.origin, DecimalMode, lastRow, Page,
                &Rows);
  if (Session.fileLength == 0) return;
  for (int r = 2; r < lastRow; ++r) PutCells(1, r, Rows[static_cast<size_t>(r)], ViewColour::Page);
}

// The steps down use the lengths in Page, so the page must have been drawn from the same top
// before. Up and PgUp go back by bytes, 1 and 23, because instruction lengths are known only
// forwards.
uint32_t Z80ScrolledTop(int key, uint32_t top, uint32_t length) {
  switch (key) {
    case ExtKey + Key::Home: return 0;
    case ExtKey + Key::Up: return top > 0 ? top - 1 : top;
    case ExtKey + Key::PgUp: return top <= 23 ? 0 : top - 23;
    // Comparing top + 1 keeps length - 1 from wrapping when the file is empty.
    case ExtKey + Key::End: return top + 1 < length ? length - 1 : top;
    // The top must stay inside the file: with length 100, top 98 and a first line of 2 bytes, 100
    // < 100 fails and the page stays.
    case ExtKey + Key::Down: return top + Page.firstLineLength < length ? top + Page.firstLineLength : top;
    case ExtKey + Key::PgDn: return top + Page.pageLength < length ? top + Page.pageLength : top;
    default: return top;
  }
}

namespace {

void DrawWholePage() { DrawZ80Page(25); }

// The instruction editor's marked row.
int EditLine = 2;

// Writes on the row EditLine holds now, in a column that depends on DecimalMode. The marker must
// therefore be erased before EditLine changes, unless the page is redrawn.
void PutMarker(uint8_t ch) {
  const char c = static_cast<char>(ch);
  PutCells(Z80MarkerColumn(DecimalMode), EditLine, std::string_view(&c, 1), ViewColour::Page);
}
void DrawMarker() { PutMarker(kMarker); }
void EraseMarker() { PutMarker(' '); }

uint32_t LineStart(int row) { return Page.lineStart[static_cast<size_t>(row)]; }

// Puts the marker on the row whose instruction holds the edit cursor (the
// first or last row when the cursor lies off the page) and the cursor on
// that instruction's start.
void SnapMarker() {
  ViewSession& s = Session;
  if (s.editCursor < LineStart(2)) {
    s.editCursor = LineStart(2);
    EditLine = 2;
  } else if (s.editCursor > LineStart(21)) {
    s.editCursor = LineStart(21);
    EditLine = 21;
  } else {
    // Finds the last row that starts at or before the cursor: with rows starting at 100, 103 and
    // 104, a cursor at 102 goes to row 2 and back to 100.
    int r = 2;
    while (r < 21 && LineStart(r + 1) <= s.editCursor) ++r;
    EditLine = r;
    s.editCursor = LineStart(r);
  }
}

// Blanks columns 69..78 of the key line, which hold the F9 Menu entry; RestoreViewKeyLine puts
// them back.
void DrawEditorKeyLine() {
  PutCells(30, 25, "^", ViewColour::BarKey);
  PutCells(36, 25, "^", ViewColour::BarKey);
  FillCells(69, 25, 10, ' ', ViewColour::Bar);
  SetPageColours();
}

void RestoreViewKeyLine() {
  PutCells(30, 25, " ", ViewColour::Bar);
  PutCells(36, 25, " ", ViewColour::Bar);
  PutCells(72, 25, "F9", ViewColour::BarKey);
  PutCells(69, 25, "\xB3", ViewColour::Bar);
  PutCells(75, 25, "Menu", ViewColour::Bar);
  SetPageColours();
}

bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// Moves the marker one instruction down, scrolling on the last row.
void MarkerDown() {
  ViewSession& s = Session;
  const uint32_t length = s.fileLength;
  if (EditLine < 21) {
    if (LineStart(EditLine + 1) < length) {
      EraseMarker();
      ++EditLine;
      DrawMarker();
      s.editCursor = LineStart(EditLine);
    }
  } else if (s.topOffset + Page.pageLength < length) {
    // The page moves on by its first instruction and the marker stays on row 21. The redraw comes
    // before LineStart(21), which must read the new page.
    s.topOffset += Page.firstLineLength;
    DrawZ80Page(22);
    s.editCursor = LineStart(21);
    DrawMarker();
  }
}

void AssembleLine() {
  ViewSession& s = Session;
  Z80Assembly result{};
  // The assembler needs the instruction's own address, as relative jumps are coded as a distance
  // from it.
  const uint16_t address = static_cast<uint16_t>(s.origin + s.editCursor);
  if (!AssembleZ80(EditField.text, address, result)) {
    // The text is kept for correction, with the cursor at the fault but never outside the text.
    EditField.cursor = std::clamp(result.errorPosition, 0, static_cast<int>(EditField.text.size()));
    Bell();
    return;
  }
  if (result.count == 0) {
    // Only blanks: nothing to write.
    EditField.text.clear();
    EditField.cursor = 0;
    return;
  }
  // An instruction that would pass the end is refused whole: at offset 99 of 100 bytes, a 2-byte
  // one would end at 101.
  if (s.editCursor + result.count > s.fileLength) {
    Bell();
    return;
  }
  // The bytes are overwritten in place and nothing after them moves. What is left of a longer old
  // instruction is disassembled afresh.
  std::copy(result.bytes, result.bytes + result.count, FileBytes() + s.editCursor);
  s.editCursor += result.count;
  // New bytes can shift the line starts below them, so the page is laid out again before
  // SnapMarker searches it.
  DrawZ80Page(22);
  EditField.text.clear();
  EditField.cursor = 0;
  MarkModified();
  SnapMarker();
  DrawMarker();
}

void EditZ80() {
  ViewSession& s = Session;
  const uint32_t length = s.fileLength;
  // Past this point the length is at least 1, so length - 1 under CtrlEnd cannot wrap.
  if (length == 0) return;
  SnapMarker();
  DrawWindow(1, 22, 80, 3, LightCyan, Blue, DoubleFrame, false);
  // The whole screen is the window again, so the rows and columns below are screen positions.
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  WriteAt(28, 22, " Enter Z80 instruction ");
  WriteAt(5, 23, "Asm:");
  DrawMarker();
  DrawEditorKeyLine();
  EditField.column = 10;
  EditField.row = 23;
  EditField.maxLength = 64;
  EditField.text.clear();
  EditField.cursor = 0;
  const bool navigationBefore = NavigationExit;
  for (;;) {
    EditField.cursor = std::min(EditField.cursor, static_cast<int>(EditField.text.size()));
    // Set only around InputLine and put back at once, so that the editor leaves the setting as it
    // found it.
    NavigationExit = true;
    const int key = InputLine(false, "EditZ80");
    NavigationExit = navigationBefore;
    SetPageColours();
    if (key == 27) break;
    switch (key) {
      case 9:
        DecimalMode = !DecimalMode;
        // The marker's column depends on the mode, so the page is redrawn first and the marker
        // then placed anew.
        DrawZ80Page(22);
        DrawMarker();
        break;
      case 13:
        if (IsBlank(EditField.text))
          MarkerDown();
        else
          AssembleLine();
        break;
      case Key::Down:
        MarkerDown();
        break;
      case Key::Up:
        if (EditLine > 2) {
          EraseMarker();
          --EditLine;
          DrawMarker();
          s.editCursor = LineStart(EditLine);
        } else if (s.topOffset > 0) {
          // On the top row the page goes back one byte, not one instruction, and the cursor goes
          // with it.
          --s.editCursor;
          --s.topOffset;
          DrawZ80Page(22);
          DrawMarker();
        }
        break;
      case Key::PgUp:
        if (s.editCursor > 0) {
          // The step in bytes shrinks as the marker stands lower: from row 5 with the top at 100,
          // k is 18 and the new top is 82.
          const uint32_t k = static_cast<uint32_t>(23 - EditLine);
          EditLine = 2;
          s.editCursor = s.topOffset <= k ? 0 : s.topOffset - k;
          if (s.editCursor < s.topOffset) s.topOffset = s.editCursor;
          DrawZ80Page(22);
          DrawMarker();
        }
        break;
      case Key::PgDn:
        if (s.topOffset + Page.pageLength < length) {
          s.topOffset += Page.pageLength;
          DrawZ80Page(22);
          // The new page may have fewer lines. They start on row 2, so 3 lines end on row 4, which
          // is lineCount + 1.
          if (EditLine > Page.lineCount + 1) EditLine = Page.lineCount + 1;
          s.editCursor = LineStart(EditLine);
          DrawMarker();
        } else {
          // With no further page, the marker goes to the last row that starts inside the file.
          EraseMarker();
          while (EditLine < 21 && LineStart(EditLine + 1) < length) ++EditLine;
          s.editCursor = LineStart(EditLine);
          DrawMarker();
        }
        break;
      case Key::CtrlHome:
        if (s.editCursor > 0) {
          // Erased while EditLine still names the old row, since there is no redraw when the page
          // is already at the top.
          EraseMarker();
          s.editCursor = 0;
          EditLine = 2;
          if (s.topOffset > 0) {
            s.topOffset = 0;
            DrawZ80Page(22);
          }
          DrawMarker();
        }
        break;
      case Key::CtrlEnd:
        if (s.editCursor < length - 1) {
          EraseMarker();
          s.editCursor = length - 1;
          EditLine = 2;
          if (s.topOffset < length - 1) {
            s.topOffset = length - 1;
            DrawZ80Page(22);
          }
          DrawMarker();
        }
        break;
      default:
        break;  // Shift+Tab and the rest
    }
  }
  RestoreViewKeyLine();
  // Drawing down to row 24 also covers the editor's window.
  DrawWholePage();
}

// DrawWholePage takes no argument so that it can stand here as a plain function.
constexpr EditableView kZ80View = {ViewHexDump, "ViewZ80", DrawWholePage, EditZ80};

}  // namespace

// The first draw must come before the key loop, because scrolling reads the line lengths in Page.
// Each key goes to the menu handler first, and only those it reports as NotMine reach Tab and the
// scrolling.
int Z80View() {
  CursorOff();
  DrawViewerFrame("Z80 instructions", false, true);
  DrawWholePage();
  for (;;) {
    const int key = ReadViewKey();
    switch (HandleViewMenuKey(key, kZ80View)) {
      case MenuKeyResult::Leave: return ViewEnd;
      case MenuKeyResult::Switch: return ViewHexDump;
      case MenuKeyResult::Stay: continue;
      case MenuKeyResult::NotMine: break;
    }
    if (key == 9) {
      DecimalMode = !DecimalMode;
      DrawWholePage();
      continue;
    }
    const uint32_t top = Z80ScrolledTop(key, Session.topOffset, Session.fileLength);
    if (top != Session.topOffset) {
      Session.topOffset = top;
      DrawWholePage();
    }
  }
}

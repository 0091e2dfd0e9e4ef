// The hex dump view and its editor.
#include <span>

#include "platform/keyboard.h"
#include "ui/helphook.h"
#include "ui/screen.h"
#include "viewer/cells.h"
#include "viewer/frame.h"
#include "viewer/hexview_core.h"
#include "viewer/session.h"
#include "viewer/session_core.h"

namespace {

std::span<const uint8_t> FileSpan() { return {FileBytes(), Session.fileLength}; }

}  // namespace

// Row r starts at topOffset + 16 * (r - 2), so with topOffset 5 row 3 starts at byte 21. Rows past
// the end are blanked to remove what an earlier page left: 40 bytes from offset 0 fill rows 2 to
// 4. An empty file draws nothing.
void DrawHexPage() {
  const uint32_t length = Session.fileLength;
  if (length == 0) return;
  uint32_t offset = Session.topOffset;
  for (int row = 2; row <= 24; ++row, offset += 16) {
    if (offset < length)
      PutCells(1, row, HexDumpRow(FileSpan(), offset, Session.origin), ViewColour::Page);
    else
      FillCells(1, row, ScreenColumns, ' ', ViewColour::Page);
  }
}

uint32_t HexScrolledTop(int key, uint32_t top, uint32_t length) {
  switch (key) {
    case ExtKey + Key::Home: return 0;
    // Offsets are unsigned, so the comparison comes first: top 10 goes to 0 instead of wrapping
    // round.
    case ExtKey + Key::Up: return top <= 16 ? 0 : top - 16;
    case ExtKey + Key::PgUp: return top <= HexPageBytes ? 0 : top - HexPageBytes;
    case ExtKey + Key::Left: return top > 0 ? top - 1 : top;
    // Left and Right shift the page by one byte, and the last byte may become the first one shown:
    // with length 100, top 98 goes to 99 and stays there.
    case ExtKey + Key::Right: return top + 1 < length ? top + 1 : top;
    case ExtKey + Key::End: return length > HexPageBytes ? length - HexPageBytes : top;
    case ExtKey + Key::Down: return top + HexPageBytes < length ? top + 16 : top;
    case ExtKey + Key::PgDn:
      if (top + HexPageBytes >= length) return top;
      // Moves a full page while more than a page follows, otherwise to the last full page. With
      // pages of P bytes and length 3P - 10, top goes from 0 to P, then to 2P - 10, and stays.
      return top + 2 * HexPageBytes < length ? top + HexPageBytes : length - HexPageBytes;
    default: return top;
  }
}

namespace {

void WriteEditKeyLine() {
  PutCells(12, 25, "\x18  \x19  \x1A  \x1B  PgUp PgDn Home End Tab", ViewColour::BarKey);
  // Blanks columns 70 to 79, where the view shows "F9 Menu", since the editor does not act on F9.
  FillCells(70, 25, 10, ' ', ViewColour::BarKey);
  SetPageColours();
}

void WriteViewKeyLine() {
  // The leading space wipes the editor's first arrow at column 12. Both texts are 34 characters
  // long, so each fully covers the other.
  PutCells(12, 25, " \x18  \x19  \x1A  \x1B  PgUp  PgDn  Home  End", ViewColour::BarKey);
  PutCells(73, 25, "F9", ViewColour::BarKey);
  PutCells(70, 25, "\xB3", ViewColour::Bar);
  PutCells(76, 25, "Menu", ViewColour::Bar);
  SetPageColours();
}

int HexKeyValue(int key) {
  if (key >= '0' && key <= '9') return key - '0';
  if (key >= 'A' && key <= 'F') return key - 'A' + 10;
  if (key >= 'a' && key <= 'f') return key - 'a' + 10;
  return -1;
}

// Rewrites the hex pair and the character of the byte at the cursor.
void RedrawEditedByte(int row, int c) {
  // Reads the byte at editCursor, so it must be called before the cursor moves on, while row and c
  // still belong to that byte.
  const uint8_t b = FileBytes()[Session.editCursor];
  const char pair[2] = {HexDigit(b >> 4), HexDigit(b)};
  PutCells(HexRowColumns[static_cast<size_t>(c)], row, std::string_view(pair, 2), ViewColour::Page);
  const char glyph = static_cast<char>(HexDumpGlyph(b));
  PutCells(HexTextColumn + c, row, std::string_view(&glyph, 1), ViewColour::Page);
}

// Edits the session's buffer in place until Esc; saving is left to the menu or to the question on
// leaving. The cursor and the chosen column live in Session and are found again next time. At the
// top of each pass the cursor has to be on the page, because its screen place is worked out from
// topOffset.
void EditDump() {
  ViewSession& s = Session;
  const uint32_t length = s.fileLength;
  if (length == 0) return;
  // The page may have been scrolled since the last edit; the cursor is pulled to its first or last
  // position.
  if (s.editCursor < s.topOffset) s.editCursor = s.topOffset;
  if (s.editCursor >= s.topOffset + HexPageBytes) s.editCursor = s.topOffset + HexPageBytes - 1;
  WriteEditKeyLine();
  // 0 is the high hex digit of the byte, 1 the low one.
  int nibble = 0;
  const uint32_t last = length - 1;
  for (;;) {
    // Byte 35 of the page, for example, is on row 4 at index 3.
    const uint32_t within = s.editCursor - s.topOffset;
    const int row = 2 + static_cast<int>(within / 16);
    const int c = static_cast<int>(within % 16);
    MoveCursor(s.hexTextColumn ? HexTextColumn + c : HexRowColumns[static_cast<size_t>(c)] + nibble, row);
    CursorOn();
    const int key = ReadViewKey();
    if (key == 27) break;
    switch (key) {
      case ExtKey + Key::Up:
        if (s.editCursor < 16) {
          s.editCursor = 0;
          nibble = 0;
        } else {
          s.editCursor -= 16;
        }
        break;
      case ExtKey + Key::Down:
        // With fewer than 16 bytes after it, the cursor goes to the last byte: in a file of 40
        // bytes, 30 goes to 39 but 20 to 36.
        if (s.editCursor + 16 >= length) {
          s.editCursor = last;
          nibble = 1;
        } else {
          s.editCursor += 16;
        }
        break;
      case ExtKey + Key::Left:
        if (s.hexTextColumn) {
          nibble = 0;
          if (s.editCursor > 0) --s.editCursor;
        } else if (nibble == 1) {
          nibble = 0;
        } else if (s.editCursor > 0) {
          --s.editCursor;
          nibble = 1;
        }
        break;
      case ExtKey + Key::Right:
        if (s.hexTextColumn) {
          nibble = 0;
          if (s.editCursor < last) ++s.editCursor;
        } else if (nibble == 0) {
          nibble = 1;
        } else if (s.editCursor < last) {
          ++s.editCursor;
          nibble = 0;
        }
        break;
      case ExtKey + Key::Home:
        s.editCursor = 0;
        nibble = 0;
        if (s.topOffset > 0) {
          s.topOffset = 0;
          DrawHexPage();
        }
        break;
      case ExtKey + Key::End:
        s.editCursor = last;
        nibble = 1;
        if (s.topOffset + HexPageBytes < length) {
          s.topOffset = length - HexPageBytes;
          DrawHexPage();
        }
        break;
      case ExtKey + Key::PgUp:
        if (s.editCursor > 0) {
          if (s.editCursor <= HexPageBytes) {
            s.editCursor = 0;
            nibble = 0;
          } else {
            s.editCursor -= HexPageBytes;
          }
          // The check after the switch moves only one row per key, so a jump of a page has to
          // bring topOffset along here.
          if (s.editCursor < s.topOffset) {
            while (s.editCursor < s.topOffset) s.topOffset = s.topOffset <= 16 ? 0 : s.topOffset - 16;
            DrawHexPage();
          }
        }
        break;
      case ExtKey + Key::PgDn:
        if (s.editCursor < last) {
          if (s.editCursor + HexPageBytes < last) {
            s.editCursor += HexPageBytes;
          } else {
            s.editCursor = last;
            nibble = 1;
          }
          // The loop may stop with the cursor just one byte past the page; the check after the
          // switch then adds the last row.
          if (s.topOffset + HexPageBytes <= s.editCursor) {
            while (s.topOffset + HexPageBytes < s.editCursor) s.topOffset += 16;
            DrawHexPage();
          }
        }
        break;
      case ExtKey + Key::F1:
        CursorOff();
        RequestHelp("EditDump");
        CursorOn();
        break;
      case 9:
        s.hexTextColumn = !s.hexTextColumn;
        break;
      default:
        if (key >= ExtKey) break;
        if (s.hexTextColumn) {
          if (key < 32 || key > 126) break;
          FileBytes()[s.editCursor] = static_cast<uint8_t>(key);
          RedrawEditedByte(row, c);
          if (s.editCursor < last) ++s.editCursor;
          MarkModified();
        } else {
          const int v = HexKeyValue(key);
          // A key that is no hex digit changes nothing and does not mark the file as modified.
          if (v < 0) break;
          uint8_t& b = FileBytes()[s.editCursor];
          // Replaces one digit and keeps the other: on 3A, typing 7 gives 7A, and C then gives 7C.
          b = static_cast<uint8_t>(nibble == 0 ? (b & 0x0F) | (v << 4) : (b & 0xF0) | v);
          RedrawEditedByte(row, c);
          if (nibble == 0) {
            nibble = 1;
          } else if (s.editCursor < last) {
            // On the last byte the cursor stays on the low digit, so further digits overwrite that
            // one.
            ++s.editCursor;
            nibble = 0;
          }
          MarkModified();
        }
        break;
    }
    // Keep the cursor on the page, one row at a time.
    if (s.editCursor >= s.topOffset + HexPageBytes) {
      // One row is enough, as the moves that rely on this check are at most 16 bytes long.
      s.topOffset += 16;
      DrawHexPage();
    } else if (s.editCursor < s.topOffset) {
      s.topOffset = s.topOffset <= 16 ? 0 : s.topOffset - 16;
      DrawHexPage();
    }
  }
  CursorOff();
  WriteViewKeyLine();
}

constexpr EditableView kHexView = {ViewZ80, "ViewHEXdump", DrawHexPage, EditDump};

}  // namespace

// Needs the bytes already loaded by RunEditableView. Menu keys are tried first; what they leave
// goes to HexScrolledTop, which returns the same top for a key it does not know, so nothing is
// redrawn.
int HexDumpView() {
  CursorOff();
  DrawViewerFrame("HEX dump", true, true);
  DrawHexPage();
  for (;;) {
    const int key = ReadViewKey();
    switch (HandleViewMenuKey(key, kHexView)) {
      case MenuKeyResult::Leave: return ViewEnd;
      case MenuKeyResult::Switch: return ViewZ80;
      case MenuKeyResult::Stay: continue;
      case MenuKeyResult::NotMine: break;
    }
    const uint32_t top = HexScrolledTop(key, Session.topOffset, Session.fileLength);
    if (top != Session.topOffset) {
      Session.topOffset = top;
      DrawHexPage();
    }
  }
}

/*
 * Shows the session's file as scrollable text until Esc is pressed. ZxWordView reads the whole
 * file into memory, counts its lines once and then loops on keys. TextKeyOf translates a key,
 * MoveTextPosition applies it to the position, and DrawTextPage repaints the page from that
 * position.
 */
#include "viewer/zxword_view.h"

#include <memory>
#include <new>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "ui/helphook.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "viewer/cells.h"
#include "viewer/frame.h"
#include "viewer/session.h"
#include "viewer/session_core.h"

namespace {

constexpr uint8_t MarkColour = 0x1E;  // yellow on blue

// k is written only when the result is true, so callers must test the result before reading it.
bool TextKeyOf(int key, TextKey& k) {
  switch (key) {
    case ExtKey + Key::Up: k = TextKey::Up; return true;
    case ExtKey + Key::Down: k = TextKey::Down; return true;
    case ExtKey + Key::PgUp: k = TextKey::PgUp; return true;
    case ExtKey + Key::PgDn: k = TextKey::PgDn; return true;
    case ExtKey + Key::Home: k = TextKey::Home; return true;
    case ExtKey + Key::End: k = TextKey::End; return true;
    case ExtKey + Key::Right: k = TextKey::Right; return true;
    case ExtKey + Key::Left: k = TextKey::Left; return true;
    case ExtKey + Key::CtrlRight: k = TextKey::CtrlRight; return true;
    case ExtKey + Key::CtrlLeft: k = TextKey::CtrlLeft; return true;
    default: return false;
  }
}

}  // namespace

void DrawTextPage(std::span<const uint8_t> text, const TextPosition& position) {
  uint32_t offset = position.top;
  // These 23 rows must agree with TextPageRows, which the paging arithmetic uses.
  for (int row = 2; row <= 24; ++row) {
    if (offset >= text.size()) {
      // Below the last line: only ever rows the frame has cleared.
      FillCells(1, row, ScreenColumns, ' ', ViewColour::Page);
      continue;
    }
    const TextRow shown = RenderTextRow(text, offset, position.shift);
    for (int column = 1; column <= ScreenColumns; ++column)
      ScreenCell(column, row) = Cell{shown.chars[static_cast<size_t>(column - 1)], ViewColour::Page};
    // The marks go on after the row's characters because they replace those in columns 1 and 80.
    if (shown.leftMark) ScreenCell(1, row) = Cell{Glyph::LeftPointer, MarkColour};
    if (shown.rightMark) ScreenCell(ScreenColumns, row) = Cell{Glyph::RightPointer, MarkColour};
    // Finds the next row's line by scanning from this one; after the last line it returns the
    // text's size, which sends the remaining rows to the blank branch.
    offset = SkipTextLine(text, offset);
  }
}

int ZxWordView() {
  const uint16_t length = ZxWordFileLength(Session.catalogue);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[length + 1u]);
  if (!buffer) {
    NotEnoughMemoryBox();
    SetWindow(1, 1, ScreenColumns, ScreenRows);
    return ViewEnd;
  }
  // The span leaves out the extra byte allocated above and does not own the memory; buffer must
  // live as long as the key loop.
  const std::span<uint8_t> text(buffer.get(), length);
  int error = 0;
  // Reading comes before the cursor is hidden and the frame drawn, so a failure returns with
  // neither done.
  if (!ReadViewedBytes(Session.imagePath, Session.dataOffset, text, &error)) {
    // The image lost its tail, or went away, since the panel listed it.
    if (error == ErrReadFault)
      ShowMessage("Wrong format of the TRD file.", "WrongTRD");
    else
      ShowCantOpenFile(Session.imageName);
    return ViewEnd;
  }
  CursorOff();
  DrawViewerFrame("ZXWord text", true, false);
  const uint32_t lineCount = CountTextLines(text);
  TextPosition position;
  DrawTextPage(text, position);
  for (;;) {
    const int key = ReadViewKey();
    if (key == 27) return ViewEnd;
    if (key == ExtKey + Key::F1) {
      RequestHelp("ViewZXWord");
      continue;
    }
    TextKey k;
    if (TextKeyOf(key, k) && MoveTextPosition(text, lineCount, k, position)) DrawTextPage(text, position);
  }
}

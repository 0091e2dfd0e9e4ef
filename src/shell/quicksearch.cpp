#include "shell/quicksearch.h"

#include <string>

#include "help/help.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "panels/shownname.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "ui/screen.h"

namespace {

// The PC key codes of Alt+A .. Alt+Z (US layout).
constexpr uint8_t AltLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

constexpr int FieldWidth = 14;  // characters of the text shown

// The cursor on the entry, the list scrolled only when it was not in view.
void PutSearchCursor(Panel& p, int entry) {
  constexpr int SearchVisibleRows = 19;
  p.cursor = entry;
  if (entry >= p.top && entry < p.top + SearchVisibleRows) return;
  p.top = entry < SearchVisibleRows ? 1 : entry - (SearchVisibleRows - 2);
}

// "Search:" and the field on the panel's bottom frame line; the text's end
// shown when it is longer than the field.
void DrawField(const Panel& p, const std::string& text) {
  const int x = p.column + 2;
  SetColour((Blue << 4) | LightCyan);
  MoveCursor(p.column + 1, 24);
  for (int i = 0; i < 38; ++i) WriteChar(Glyph::DoubleHoriz);
  MoveCursor(x, 24);
  WriteText(" Search: ");
  SetColour((Cyan << 4) | Black);
  std::string shown = text.size() > FieldWidth - 1 ? text.substr(text.size() - (FieldWidth - 1)) : text;
  for (char c : shown) WriteGlyph(static_cast<uint8_t>(c));
  for (size_t i = shown.size(); i < FieldWidth; ++i) WriteChar(' ');
  SetColour((Blue << 4) | LightCyan);
  WriteChar(' ');
  MoveCursor(x + 9 + static_cast<int>(shown.size()), 24);
  CursorOn();
}

}  // namespace

char QuickSearchLetter(uint8_t scan) {
  for (int i = 0; i < 26; ++i)
    if (AltLetterScan[i] == scan) return static_cast<char>('a' + i);
  return 0;
}

void QuickSearch(char first) {
  Panel& p = Active();
  std::string text;
  auto add = [&](char c) {
    const std::string wanted = text + c;
    const int at = FindEntryByPrefix(p, wanted);
    if (at == 0) {
      Bell();
      return;
    }
    text = wanted;
    PutSearchCursor(p, at);
  };
  add(first);
  for (;;) {
    // The bar follows the modifiers of the last key: the Alt labels that
    // opened the field go once a plain key comes, so the key that closes
    // the field finds its own slot.
    DrawKeyBar(false);
    DrawPanel(p);
    DrawField(p, text);
    const int ch = ReadKeyCode();
    const int scan = ch == 0 ? ReadKeyCode() : 0;
    if (ch == 27) break;
    if (ch == 8 || ch == 127) {
      if (!text.empty()) text.pop_back();
      continue;
    }
    if (ch == 0 && scan == 0x3B) {
      CursorOff();
      ShowHelp("QuickSearch");
      continue;
    }
    if (ch == 0 && QuickSearchLetter(static_cast<uint8_t>(scan)) != 0) {
      add(QuickSearchLetter(static_cast<uint8_t>(scan)));
      continue;
    }
    if (ch >= 32) {
      add(static_cast<char>(ch));
      continue;
    }
    // Enter, a movement key, a command: the field closes and the key acts.
    CursorOff();
    DrawPanel(p);
    HandleMainKey(ch, scan);
    return;
  }
  CursorOff();
  DrawPanel(p);
}

#include "help/help.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include "help/helpfile.h"
#include "platform/process.h"
#include "ui/screen.h"
#include "ui/window.h"

bool HelpEnabled = true;

namespace {

constexpr uint8_t kSeparator = 0xC4;  // ─
constexpr uint8_t kFrameVertical = 0xBA;  // ║
constexpr uint8_t kMarkUp = 0x1E;  // ▲
constexpr uint8_t kMarkDown = 0x1F;  // ▼

// The text window, cursor and colour of the console, so that help leaves
// them as it found them.
struct ConsoleSnapshot {
  int left, top, right, bottom;
  int x, y;
  uint8_t colour;
};

ConsoleSnapshot TakeSnapshot() {
  return {Console.winLeft, Console.winTop, Console.winRight, Console.winBottom,
          Console.curX,    Console.curY,   Console.colour};
}

void PutBack(const ConsoleSnapshot& s) {
  Console.winLeft = s.left;
  Console.winTop = s.top;
  Console.winRight = s.right;
  Console.winBottom = s.bottom;
  Console.curX = s.x;
  Console.curY = s.y;
  Console.colour = s.colour;
}

// Draws one line in the given row of the current window: leading spaces for
// the alignment, the line, then spaces up to column W.
void DrawHelpLine(std::span<const uint8_t> text, size_t& pos, int width, int alignment, int row) {
  MoveCursor(1, row);
  int visible = 0;
  std::string markup = HelpLineMarkup(text, pos, width, visible);
  int lead = HelpLeadingSpaces(alignment, width, visible);
  for (int i = 0; i < lead; ++i) WriteChar(' ');
  WriteMarkup(markup);
  for (int i = 0; i < width && CursorRow() == row && CursorColumn() <= width; ++i) WriteChar(' ');
}

struct BodyView {
  std::span<const uint8_t> text;
  size_t start = 0;  // first body line
  int width = 0;     // W
  int visible = 0;   // V
  int lines = 0;     // L
  bool scrolls = false;
  int foreground = 0, background = 0;
};

void PutMark(const BodyView& view, int row, bool arrow, uint8_t glyph) {
  MoveCursor(view.width + 2, row);
  if (arrow) {
    SetBackground(Black);
    SetForeground(White);
    WriteChar(glyph);
  } else {
    SetBackground(view.background);
    SetForeground(view.foreground);
    WriteChar(kFrameVertical);
  }
}

void DrawBody(const BodyView& view, int top) {
  size_t pos = view.start;
  for (int i = 1; i < top; ++i) pos = SkipHelpLine(view.text, pos);
  for (int row = 1; row <= view.visible; ++row) DrawHelpLine(view.text, pos, view.width, HelpAlignLeft, row);
  if (view.visible > 0) {
    PutMark(view, view.visible, top + view.visible - 1 < view.lines && view.scrolls, kMarkDown);
    PutMark(view, 1, top >= 2, kMarkUp);
  }
  SetBackground(view.background);
  SetForeground(view.foreground);
}

void ShowSection(const LoadedHelpSection& section) {
  const SectionRecord& r = section.record;
  const int width = r.width, height = r.height;
  const int x = 41 - width / 2, y = 13 - height / 2;
  const int background = r.colour, foreground = HelpTextColour(background);
  DrawWindow(x, y, width, height, foreground, background, DoubleFrame, false);
  WriteAt(width / 2 - 2, 1, " Help ");

  BodyView view;
  view.text = section.Text();
  view.width = width - 4;
  view.lines = r.lines;
  view.foreground = foreground;
  view.background = background;

  const int headerLines = r.headerLines;
  size_t pos = 0;
  if (headerLines > 0) {
    SetWindow(x + 2, y + 1, x + width, y + 1 + headerLines);
    for (int row = 1; row <= headerLines; ++row)
      DrawHelpLine(view.text, pos, view.width, r.headerAlignment, row);
  }
  view.start = pos;

  int bodyTop = y + 1;
  view.visible = height - 2 - headerLines;
  if (headerLines > 0) {
    --view.visible;
    bodyTop = y + 2 + headerLines;
    SetWindow(1, 1, ScreenColumns, ScreenRows);
    SetBackground(background);
    SetForeground(foreground);
    MoveCursor(x + 1, y + 1 + headerLines);
    RepeatChar(kSeparator, width - 2);
  }
  view.scrolls = true;
  if (view.visible > view.lines) {
    view.visible = view.lines;
    view.scrolls = false;
  }

  // The body window reaches the frame's right column, where the scroll
  // marks go, and has one row more than the body, so that writing the mark
  // in the body's bottom-right cell does not scroll the window.
  SetWindow(x + 2, bodyTop, x + view.width + 3, bodyTop + view.visible);
  int top = 1;
  DrawBody(view, top);

  for (;;) {
    uint8_t c = ReadKeyCode();
    if (c != 0) {
      if (c == 27) return;
      continue;
    }
    uint8_t key = ReadKeyCode();
    if (!view.scrolls) continue;
    int newTop = HelpScrolledTop(key, top, view.visible, view.lines);
    if (newTop != top) {
      top = newTop;
      DrawBody(view, top);
    }
  }
}

// A message about the help itself. Its box has no topic; help is off while
// it shows, and back on afterwards unless the failure is for good.
void HelpMessage(const std::string& text, bool helpStaysOff) {
  HelpEnabled = false;
  MessageBox(text, "");
  HelpEnabled = !helpStaysOff;
}

}  // namespace

std::string HelpLineMarkup(std::span<const uint8_t> text, size_t& pos, int width, int& visible) {
  std::string markup;
  const size_t n = text.size();
  int k = 1;
  while (pos < n && text[pos] != HelpLineEnd) {
    uint8_t b = text[pos];
    bool colour = b == HelpCodeForeground || b == HelpCodeBackground;
    if (k > width && !colour) break;
    if (b == HelpCodeLiteral || colour) {
      if (pos + 1 >= n) {  // an item cut off by the end of the text
        pos = n;
        break;
      }
      markup.push_back(static_cast<char>(b));
      markup.push_back(static_cast<char>(text[pos + 1]));
      if (!colour) ++k;
      pos += 2;
    } else if (b == HelpCodeRepeat) {
      if (pos + 2 >= n) {
        pos = n;
        break;
      }
      int count = std::min<int>(text[pos + 1], width - k + 1);
      markup.push_back(static_cast<char>(HelpCodeRepeat));
      markup.push_back(static_cast<char>(count));
      markup.push_back(static_cast<char>(text[pos + 2]));
      k += count;
      pos += 3;
    } else {
      // A position code would move the cursor, and the console takes bell,
      // backspace and line feed as controls: these go as characters.
      if (b == HelpCodePosition || b == 7 || b == 8 || b == 10) markup.push_back(static_cast<char>(HelpCodeLiteral));
      markup.push_back(static_cast<char>(b));
      ++k;
      pos += 1;
    }
  }
  // What does not fit is dropped.
  pos = SkipHelpLine(text, pos);
  visible = k - 1;
  return markup;
}

int HelpLeadingSpaces(int alignment, int width, int visible) {
  switch (alignment) {
    case HelpAlignLeft:
      return 0;
    case HelpAlignRight:
      return std::max(0, width - visible - 4);
    default:
      return std::max(0, width / 2 - (visible + 1) / 2);
  }
}

int HelpScrolledTop(uint8_t key, int top, int visibleLines, int lines) {
  const bool moreBelow = top + visibleLines - 1 < lines;
  switch (key) {
    case Key::Home:
      return top > 1 ? 1 : top;
    case Key::Up:
      return top > 1 ? top - 1 : top;
    case Key::PgUp:
      if (top < 2) return top;
      return top > visibleLines ? top - visibleLines : 1;
    case Key::End:
      return moreBelow ? lines - visibleLines + 1 : top;
    case Key::Down:
      return moreBelow ? top + 1 : top;
    case Key::PgDn:
      if (!moreBelow) return top;
      return lines < 2 * visibleLines + top ? lines - visibleLines + 1 : top + visibleLines;
    default:
      return top;
  }
}

std::string HelpFilePath() {
  // Beside the program file, else in an installed program's share/pelmora,
  // else in the program's own directory.
  const std::string executable = ExecutableHostDirectory();
  for (std::string dir : {executable, InstalledDataDirectory(executable), ProgramHostDirectory()}) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    if (::access((dir + HelpFileName).c_str(), F_OK) == 0) return dir + HelpFileName;
  }
  std::string dir = ExecutableHostDirectory();
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir + HelpFileName;
}

void ShowHelp(const std::string& topic) { ShowHelpFrom(HelpFilePath(), topic); }

void ShowHelpFrom(const std::string& path, const std::string& topic) {
  if (!HelpEnabled) return;
  std::unique_ptr<ScreenCells> saved(new (std::nothrow) ScreenCells);
  if (!saved) {
    Bell();
    return;
  }
  SaveScreen(*saved);
  const ConsoleSnapshot console = TakeSnapshot();

  LoadedHelpSection section;
  switch (LoadHelpSection(path, topic, section)) {
    case HelpLoadResult::Loaded:
      ShowSection(section);
      break;
    case HelpLoadResult::FileMissing:
      HelpMessage("Help file not found.", true);
      break;
    case HelpLoadResult::Malformed:
      HelpMessage("Wrong format of \"Pelmora.HLP\".", true);
      break;
    case HelpLoadResult::SectionMissing:
      HelpMessage("Section \"" + topic + "\" not found.", false);
      break;
    case HelpLoadResult::NoMemory:
      HelpMessage("Not enough memory to load section.", false);
      break;
    case HelpLoadResult::Corrupted:
      HelpMessage("Section corrupted.", false);
      break;
  }

  RestoreScreen(*saved);
  PutBack(console);
}

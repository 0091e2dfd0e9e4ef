#include "platform/terminal.h"

#include <langinfo.h>
#include <clocale>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/hostfile.h"
#include "platform/keydecode.h"
#include "platform/process.h"
#include "platform/sdlwindow.h"
#include "platform/termcaps.h"
#include "platform/termgraphics.h"

namespace {

// PC colour numbers in ANSI order: PC 1 is blue, ANSI 1 is red.
constexpr uint8_t AnsiIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text palette.
constexpr std::array<uint32_t, 16> VgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void AppendNumber(std::string& out, unsigned value) {
  char buffer[12];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendRgb(std::string& out, uint32_t rgb) {
  AppendNumber(out, (rgb >> 16) & 0xFF);
  out += ';';
  AppendNumber(out, (rgb >> 8) & 0xFF);
  out += ';';
  AppendNumber(out, rgb & 0xFF);
}

// SGR codes of one colour of the 16 as foreground or background.
void AppendAnsiColour(std::string& out, int colour, bool background) {
  int base = background ? (colour & 8 ? 100 : 40) : (colour & 8 ? 90 : 30);
  AppendNumber(out, static_cast<unsigned>(base + AnsiIndex[colour & 7]));
}

// A whole SGR state from nothing, so no attribute of the one before leaks.
void AppendSgr(std::string& out, uint8_t colour, bool trueColour) {
  const int fg = colour & 0x0F, bg = (colour >> 4) & 0x07;
  out += "\x1b[0;";
  if (colour & 0x80) out += "5;";
  if (trueColour) {
    out += "38;2;";
    AppendRgb(out, VgaRgb[fg]);
    out += ";48;2;";
    AppendRgb(out, VgaRgb[bg]);
  } else {
    AppendAnsiColour(out, fg, false);
    out += ';';
    AppendAnsiColour(out, bg, true);
  }
  out += 'm';
}

// Only what differs from the SGR state the terminal has: a colour byte
// whose foreground alone changed costs "\x1b[93m", not a whole reset.
void AppendSgrChange(std::string& out, int from, uint8_t to, bool trueColour) {
  if (from < 0) {
    AppendSgr(out, to, trueColour);
    return;
  }
  const int fg = to & 0x0F, bg = (to >> 4) & 0x07;
  std::string codes;
  if ((from ^ to) & 0x80) codes += (to & 0x80) ? "5;" : "25;";
  if ((from & 0x0F) != fg) {
    if (trueColour) {
      codes += "38;2;";
      AppendRgb(codes, VgaRgb[fg]);
      codes += ';';
    } else {
      AppendAnsiColour(codes, fg, false);
      codes += ';';
    }
  }
  if (((from >> 4) & 0x07) != bg) {
    if (trueColour) {
      codes += "48;2;";
      AppendRgb(codes, VgaRgb[bg]);
      codes += ';';
    } else {
      AppendAnsiColour(codes, bg, true);
      codes += ';';
    }
  }
  if (codes.empty()) return;
  codes.back() = 'm';
  out += "\x1b[";
  out += codes;
}

// Without colours (NO_COLOR) a colour byte is drawn in the terminal's own
// colours: reverse video where the background is cyan or red (the cursor
// row, the key bar labels, a focused button, a message box) and for the
// selected entries (yellow on blue), bold for the bright highlights
// (yellow and white), blinking kept.
unsigned MonoAttributes(int colour) {
  const int fg = colour & 0x0F, bg = (colour >> 4) & 0x07;
  const bool reverse = bg == 3 || bg == 4 || (fg == 14 && bg == 1);
  const bool bold = fg == 14 || fg == 15;
  return (reverse ? 1u : 0u) | (bold ? 2u : 0u) | ((colour & 0x80) ? 4u : 0u);
}

void AppendMonoSgr(std::string& out, int from, uint8_t to) {
  const unsigned attributes = MonoAttributes(to);
  if (from >= 0 && MonoAttributes(from) == attributes) return;
  out += "\x1b[0";
  if (attributes & 2) out += ";1";
  if (attributes & 4) out += ";5";
  if (attributes & 1) out += ";7";
  out += 'm';
}

void AppendMove(std::string& out, int column, int row) {
  out += "\x1b[";
  AppendNumber(out, static_cast<unsigned>(row));
  if (column != 1) {
    out += ';';
    AppendNumber(out, static_cast<unsigned>(column));
  }
  out += 'H';
}

// The bytes a cell's glyph takes on the terminal.
void AppendGlyph(std::string& out, const Cell& cell) {
  if (cell.uni != 0)
    AppendUtf8(out, cell.uni);
  else
    out += Cp437Utf8(cell.ch);
}

// Moves the cursor by the cheapest way the view allows: rewriting the few
// unchanged cells in between (when they show the colour in force), a
// relative move, line feeds down and backspaces to the left, CR LF to the
// next row, or an absolute move.
void MoveTo(std::string& out, TerminalView& view, const ScreenCells& shown, int column, int row) {
  if (view.cursorColumn == column && view.cursorRow == row) return;
  std::string best;
  AppendMove(best, column, row);
  const bool known = view.cursorColumn >= 1 && view.cursorRow >= 1 && !view.repaint;
  auto along = [&](std::string prefix, int from) {
    // From column `from` of the target row to the target column.
    if (from == column) return prefix;
    if (from > column) return std::string(64, 'x');  // never chosen
    std::string move = "\x1b[";
    AppendNumber(move, static_cast<unsigned>(column - from));
    move += 'C';
    if (!view.asciiOnly && view.colour >= 0 && column - from <= 8) {
      std::string rewrite;
      bool sameColour = true;
      for (int c = from; c < column && sameColour; ++c) {
        const Cell& cell = shown[static_cast<size_t>((row - 1) * ScreenColumns + (c - 1))];
        sameColour = cell.colour == view.colour;
        AppendGlyph(rewrite, cell);
      }
      if (sameColour && rewrite.size() < move.size()) move = rewrite;
    }
    return prefix + move;
  };
  if (known) {
    std::vector<std::string> options;
    // Backspaces to the left, one byte a column: the cursor stands on a
    // known column (never in the pending wrap after the last one), so each
    // moves it back by one.
    const std::string backs(
        column < view.cursorColumn ? static_cast<size_t>(view.cursorColumn - column) : 0, '\b');
    if (row == view.cursorRow) {
      if (column > view.cursorColumn) options.push_back(along("", view.cursorColumn));
      if (column < view.cursorColumn) options.push_back(backs);
      options.push_back(along("\r", 1));
    } else if (row > view.cursorRow && row - view.cursorRow <= 2 && row <= view.rows) {
      const std::string downs(static_cast<size_t>(row - view.cursorRow), '\n');
      options.push_back(along("\r" + downs, 1));
      if (column >= view.cursorColumn) options.push_back(along(downs, view.cursorColumn));
      if (column < view.cursorColumn) options.push_back(downs + backs);
    }
    for (const std::string& o : options)
      if (o.size() < best.size()) best = o;
  }
  out += best;
  view.cursorColumn = column;
  view.cursorRow = row;
}

// Where the cursor would stand after writing in the last column of a row is
// the terminal's business (pending wrap); the next write moves explicitly.
void Advance(TerminalView& view, int column) {
  view.cursorColumn = column < ScreenColumns ? column + 1 : 0;
}

std::string RenderNotice(TerminalView& view) {
  std::string text = "Pelmora needs a terminal of at least 80 x 25; this one is ";
  AppendNumber(text, static_cast<unsigned>(view.columns));
  text += " x ";
  AppendNumber(text, static_cast<unsigned>(view.rows));
  text += '.';
  std::string out = "\x1b[0m\x1b[?25l\x1b[2J";
  const size_t width = view.columns > 0 ? static_cast<size_t>(view.columns) : 1;
  int row = 1;
  for (size_t at = 0; at < text.size() && row <= view.rows; at += width, ++row) {
    AppendMove(out, 1, row);
    out.append(text, at, width);
  }
  view.notice = true;
  view.repaint = false;
  view.colour = -1;
  view.cursorShown = false;
  view.cursorColumn = view.cursorRow = 0;
  return out;
}

}  // namespace

namespace {

size_t DecimalDigits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// How many cells from `column` on are blanks like `cell` that must be
// drawn; sets `more` when a cell after them on the row must be drawn too.
int BlankRun(const TerminalView& view, const ScreenCells& cells, bool full, int row, int column, bool& more) {
  const size_t rowStart = static_cast<size_t>((row - 1) * ScreenColumns);
  const Cell& first = cells[rowStart + static_cast<size_t>(column - 1)];
  int end = column;
  while (end <= ScreenColumns) {
    const size_t index = rowStart + static_cast<size_t>(end - 1);
    if (!(cells[index] == first) || (!full && cells[index] == view.cells[index])) break;
    ++end;
  }
  more = false;
  for (int c = end; c <= ScreenColumns && !more; ++c) {
    const size_t index = rowStart + static_cast<size_t>(c - 1);
    more = full || !(cells[index] == view.cells[index]);
  }
  return end - column;
}

// The bytes that bring every cell that differs from what the view shows
// (every cell when `full`) to the state's. A long run of blanks is erased
// (ECH, in the colour in force) rather than written, where that and the
// move past it take fewer bytes.
void DrawCells(std::string& out, TerminalView& view, const ScreenCells& cells, bool full) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const size_t index = static_cast<size_t>((row - 1) * ScreenColumns + (column - 1));
      const Cell& cell = cells[index];
      if (!full && cell == view.cells[index]) continue;
      if (view.cursorShown) {
        out += "\x1b[?25l";  // no cursor running across the screen while drawing
        view.cursorShown = false;
      }
      MoveTo(out, view, view.cells, column, row);
      if (view.colour != cell.colour) {
        if (view.noColour)
          AppendMonoSgr(out, view.colour, cell.colour);
        else
          AppendSgrChange(out, view.colour, cell.colour, view.trueColour);
        view.colour = cell.colour;
      }
      if (view.eraseRuns && cell.ch == ' ' && cell.uni == 0) {
        bool more = false;
        const int blanks = BlankRun(view, cells, full, row, column, more);
        const size_t erase = blanks == 1 ? 3 : 3 + DecimalDigits(blanks);
        if (erase + (more ? erase : 0) < static_cast<size_t>(blanks)) {
          out += "\x1b[";
          if (blanks > 1) AppendNumber(out, static_cast<unsigned>(blanks));
          out += 'X';
          for (int k = 0; k < blanks; ++k) view.cells[index + static_cast<size_t>(k)] = cell;
          column += blanks - 1;  // the cursor stays where the run began
          continue;
        }
      }
      if (view.asciiOnly) {
        bool lineDrawing = false;
        char c = cell.uni != 0 ? '?' : AsciiForm(cell.ch, lineDrawing);
        if (lineDrawing != view.lineDrawing) {
          out += lineDrawing ? "\x1b(0" : "\x1b(B";
          view.lineDrawing = lineDrawing;
        }
        out += c;
      } else if (cell.uni != 0) {
        AppendUtf8(out, cell.uni);
      } else {
        out += Cp437Utf8(cell.ch);
      }
      Advance(view, column);
      view.cells[index] = cell;
    }
  }
}

// A cell whose content the view does not know (one a scroll has just
// erased): no cell of a screen has it, so it is always drawn.
constexpr Cell UnknownCell{0, 0, 0xFFFF};

// A rectangle of the terminal moved up (`by` > 0) or down by whole rows.
struct ScrollMove {
  int left = 0, top = 0, right = 0, bottom = 0;  // the scrolled area, 1-based, inclusive
  int by = 0;
};

constexpr int MaxScrollRows = 3;
// The fewest bytes a scroll takes (margins set and reset, one row scrolled):
// a plain rendering no longer than this cannot be beaten.
constexpr size_t LeastScrollBytes = sizeof "\x1b[?69h\x1b[1;2r\x1b[1;2s\x1b[S\x1b[s\x1b[?69l\x1b[r" - 1;
// The same for whole rows in a scroll region (a line deleted at its top).
constexpr size_t LeastRowScrollBytes = sizeof "\x1b[1;2r\x1b[M\x1b[r" - 1;

// The largest sum of a run in `values` [from, to]; its bounds in first, last.
int BestRun(const int* values, int from, int to, int& first, int& last) {
  int best = 0, sum = 0, start = from;
  first = last = 0;
  for (int i = from; i <= to; ++i) {
    if (sum <= 0) {
      sum = 0;
      start = i;
    }
    sum += values[i];
    if (sum > best) {
      best = sum;
      first = start;
      last = i;
    }
  }
  return best;
}

// The area that, moved by `by` rows, gives the most cells their new content:
// each cell counts +1 where the move brings the wanted content and the
// view lacks it, -1 where the move would spoil a cell already right; the
// best run of columns (with `wide`, all from the first column that gains
// to the last; with `wholeRows`, every column), then within it the best
// run of rows.
bool FindScroll(const ScreenCells& shown, const ScreenCells& wanted, int by, bool wide, bool wholeRows,
                ScrollMove& move) {
  auto at = [](const ScreenCells& cells, int column, int row) -> const Cell& {
    return cells[static_cast<size_t>((row - 1) * ScreenColumns + (column - 1))];
  };
  auto score = [&](int column, int row) {
    const Cell& want = at(wanted, column, row);
    const bool moved = want == at(shown, column, row + by), kept = want == at(shown, column, row);
    return moved == kept ? 0 : moved ? 1 : -1;
  };
  const int firstRow = std::max(1, 1 - by), lastRow = std::min(ScreenRows, ScreenRows - by);
  std::array<int, ScreenColumns + 1> columns{};
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = 1; column <= ScreenColumns; ++column) columns[column] += score(column, row);
  int left, right;
  if (wholeRows) {
    left = 1;
    right = ScreenColumns;
  } else if (BestRun(columns.data(), 1, ScreenColumns, left, right) <= 0) {
    return false;
  } else if (wide) {
    for (int column = 1; column <= ScreenColumns; ++column)
      if (columns[column] > 0) {
        left = std::min(left, column);
        right = std::max(right, column);
      }
  }
  if (right == left) return false;  // one column: no margins the terminal takes
  std::array<int, ScreenRows + 1> rows{};
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = left; column <= right; ++column) rows[row] += score(column, row);
  int top, bottom;
  if (BestRun(rows.data(), firstRow, lastRow, top, bottom) <= 0) return false;
  // Rows top..bottom receive the content of rows top+by..bottom+by.
  move = {left, by > 0 ? top : top + by, right, by > 0 ? bottom + by : bottom, by};
  return true;
}

// Scrolls the area within margins (the terminal keeps the margins only for
// the moment; the cursor ends at the top left) and moves the view's cells
// with it, the rows brought in unknown. Without left and right margins the
// area spans every column: the rows are moved by deleting lines at the top
// of a scroll region (or inserting them there).
void ApplyScroll(std::string& out, TerminalView& view, const ScrollMove& m) {
  if (view.cursorShown) {
    out += "\x1b[?25l";
    view.cursorShown = false;
  }
  auto csi = [&out](int a, int b, char final) {
    out += "\x1b[";
    AppendNumber(out, static_cast<unsigned>(a));
    if (b > 0) {
      out += ';';
      AppendNumber(out, static_cast<unsigned>(b));
    }
    out += final;
  };
  const int n = m.by > 0 ? m.by : -m.by;
  if (view.marginScroll) {
    out += "\x1b[?69h";
    csi(m.top, m.bottom, 'r');
    csi(m.left, m.right, 's');
    if (n == 1)
      out += m.by > 0 ? "\x1b[S" : "\x1b[T";
    else
      csi(n, 0, m.by > 0 ? 'S' : 'T');
    out += "\x1b[s\x1b[?69l\x1b[r";
  } else {
    // The lines brought in are erased across the terminal's whole width in
    // the background in force: beyond the 80 columns that must stay the
    // terminal's own.
    if (view.columns > ScreenColumns && view.colour != -1) {
      out += "\x1b[m";
      view.colour = -1;
    }
    csi(m.top, m.bottom, 'r');  // homes the cursor
    if (m.top > 1) csi(m.top, 0, 'H');
    if (n == 1)
      out += m.by > 0 ? "\x1b[M" : "\x1b[L";
    else
      csi(n, 0, m.by > 0 ? 'M' : 'L');
    out += "\x1b[r";
  }
  view.cursorColumn = view.cursorRow = 1;

  ScreenCells& cells = view.cells;
  auto cell = [&cells](int column, int row) -> Cell& {
    return cells[static_cast<size_t>((row - 1) * ScreenColumns + (column - 1))];
  };
  if (m.by > 0) {
    for (int row = m.top; row <= m.bottom; ++row)
      for (int column = m.left; column <= m.right; ++column)
        cell(column, row) = row + m.by <= m.bottom ? cell(column, row + m.by) : UnknownCell;
  } else {
    for (int row = m.bottom; row >= m.top; --row)
      for (int column = m.left; column <= m.right; ++column)
        cell(column, row) = row + m.by >= m.top ? cell(column, row + m.by) : UnknownCell;
  }
}

}  // namespace

std::string RenderScreen(TerminalView& view, const ConsoleState& state) {
  if (view.columns < ScreenColumns || view.rows < ScreenRows) {
    if (view.notice && !view.repaint) return {};
    return RenderNotice(view);
  }
  std::string out;
  const bool full = view.repaint || view.notice;
  if (full) {
    // Everything beyond 80 x 25 is left in the terminal's own background.
    out += "\x1b[0m\x1b[?25l\x1b[2J";
    view.colour = -1;
    view.cursorShown = false;
    view.cursorColumn = view.cursorRow = 0;
  }
  if (!full && (view.marginScroll || view.rowScroll)) {
    // Where the terminal scrolls within margins, a moved area (a list that
    // scrolled by a row or a few) may cost fewer bytes scrolled than
    // redrawn: each way is rendered, the shorter is taken. Without left and
    // right margins only rows moved across the whole width can be.
    const bool wholeRows = !view.marginScroll;
    const size_t least = wholeRows ? LeastRowScrollBytes : LeastScrollBytes;
    std::string plain;
    TerminalView plainView = view;
    DrawCells(plain, plainView, state.cells, false);
    for (int n = 1; n <= MaxScrollRows && plain.size() > least; ++n) {
      for (int candidate = 0; candidate < (wholeRows ? 2 : 4); ++candidate) {
        const int by = candidate % 2 ? -n : n;
        ScrollMove move;
        if (!FindScroll(view.cells, state.cells, by, candidate >= 2, wholeRows, move)) continue;
        std::string scrolled;
        TerminalView scrolledView = view;
        ApplyScroll(scrolled, scrolledView, move);
        DrawCells(scrolled, scrolledView, state.cells, false);
        if (scrolled.size() < plain.size()) {
          plain = std::move(scrolled);
          plainView = scrolledView;
        }
      }
    }
    out += plain;
    view = plainView;
  } else {
    DrawCells(out, view, state.cells, full);
  }
  view.repaint = false;
  view.notice = false;
  // Between renders the terminal is always back on its ASCII set.
  if (view.lineDrawing) {
    out += "\x1b(B";
    view.lineDrawing = false;
  }

  const int x = state.winLeft + state.curX - 1, y = state.winTop + state.curY - 1;
  const bool wanted = state.cursorVisible && state.textMode && x >= 1 && x <= ScreenColumns &&
                      y >= 1 && y <= ScreenRows;
  if (wanted) {
    MoveTo(out, view, view.cells, x, y);
    if (!view.cursorShown) {
      out += "\x1b[?25h";
      view.cursorShown = true;
    }
  } else if (view.cursorShown) {
    out += "\x1b[?25l";
    view.cursorShown = false;
  }
  return out;
}

void ResizeTerminalView(TerminalView& view, int columns, int rows) {
  view.columns = columns;
  view.rows = rows;
  view.repaint = true;
}

namespace {

int NearestVga(uint32_t rgb) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = static_cast<long>((rgb >> 16) & 0xFF) - ((VgaRgb[i] >> 16) & 0xFF);
    long dg = static_cast<long>((rgb >> 8) & 0xFF) - ((VgaRgb[i] >> 8) & 0xFF);
    long db = static_cast<long>(rgb & 0xFF) - (VgaRgb[i] & 0xFF);
    long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

std::string RenderGraphics(GraphicsView& view, const GraphicsFrame& frame) {
  std::string out;
  const int width = view.columns, height = view.rows * 2;  // half-block pixels
  if (width < 1 || height < 2) return out;
  // A half block is about square; keep the frame's 4:3 shape.
  int outW = width, outH = width * 3 / 4;
  if (outH > height) {
    outH = height;
    outW = height * 4 / 3;
  }
  if (outW < 1) outW = 1;
  if (outH < 1) outH = 1;
  const int x0 = (width - outW) / 2, y0 = (height - outH) / 2;

  std::array<uint32_t, 16> rgb{};
  for (size_t i = 0; i < rgb.size(); ++i) {
    uint32_t c = 0;
    for (int k = 0; k < 3; ++k) c = (c << 8) | ((std::min<unsigned>(frame.palette[i][k], 63) * 255) / 63);
    rgb[i] = c;
  }
  // The average colour of the frame's pixels under one output pixel.
  auto pixel = [&](int px, int py) -> uint32_t {
    if (px < x0 || px >= x0 + outW || py < y0 || py >= y0 + outH) return 0;
    const int sx0 = (px - x0) * GraphicsFrame::Width / outW;
    const int sx1 = std::max(sx0 + 1, (px - x0 + 1) * GraphicsFrame::Width / outW);
    const int sy0 = (py - y0) * GraphicsFrame::Height / outH;
    const int sy1 = std::max(sy0 + 1, (py - y0 + 1) * GraphicsFrame::Height / outH);
    unsigned long r = 0, g = 0, b = 0, count = 0;
    for (int sy = sy0; sy < sy1; ++sy) {
      const uint8_t* line = frame.pixels.data() + static_cast<size_t>(sy) * GraphicsFrame::Width;
      for (int sx = sx0; sx < sx1; ++sx) {
        uint32_t c = rgb[line[sx] & 0x0F];
        r += (c >> 16) & 0xFF;
        g += (c >> 8) & 0xFF;
        b += c & 0xFF;
        ++count;
      }
    }
    uint32_t c = static_cast<uint32_t>(((r / count) << 16) | ((g / count) << 8) | (b / count));
    return view.trueColour ? c : static_cast<uint32_t>(NearestVga(c));
  };

  const size_t cells = static_cast<size_t>(view.columns) * static_cast<size_t>(view.rows);
  if (view.top.size() != cells) view.repaint = true;
  if (view.repaint) {
    view.top.assign(cells, 0);
    view.bottom.assign(cells, 0);
    out += "\x1b[0m\x1b[?25l\x1b[2J";
    view.fg = view.bg = -1;
  }
  int atColumn = 0, atRow = 0;
  for (int row = 0; row < view.rows; ++row) {
    for (int column = 0; column < view.columns; ++column) {
      const size_t index = static_cast<size_t>(row) * view.columns + column;
      const uint32_t top = pixel(column, row * 2), bottom = pixel(column, row * 2 + 1);
      if (!view.repaint && top == view.top[index] && bottom == view.bottom[index]) continue;
      if (atColumn != column + 1 || atRow != row + 1) AppendMove(out, column + 1, row + 1);
      if (view.fg != static_cast<int>(top) || view.bg != static_cast<int>(bottom)) {
        out += "\x1b[";
        if (view.trueColour) {
          out += "38;2;";
          AppendRgb(out, top);
          out += ";48;2;";
          AppendRgb(out, bottom);
        } else {
          AppendAnsiColour(out, static_cast<int>(top), false);
          out += ';';
          AppendAnsiColour(out, static_cast<int>(bottom), true);
        }
        out += 'm';
        view.fg = static_cast<int>(top);
        view.bg = static_cast<int>(bottom);
      }
      out += "\u2580";
      atColumn = column + 2;
      atRow = row + 1;
      if (column + 1 >= view.columns) atColumn = 0;
      view.top[index] = top;
      view.bottom[index] = bottom;
    }
  }
  view.repaint = false;
  return out;
}

bool ErasesInCurrentColour(const char* term, const char* tmux) {
  const std::string_view name = term ? term : "";
  return !(name.starts_with("screen") && !(tmux && *tmux));
}

bool LocaleSpeaksUtf8() {
  // The locale the environment names (LC_ALL, LC_CTYPE, LANG), as the C
  // library takes it; one that is not installed leaves the C locale.
  if (!std::setlocale(LC_CTYPE, "")) std::setlocale(LC_CTYPE, "C");
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

char AsciiForm(uint8_t ch, bool& lineDrawing) {
  lineDrawing = false;
  if (ch >= 0x20 && ch <= 0x7E) return static_cast<char>(ch);
  // Line drawing: double lines become single ones, the set has no others.
  struct Shape {
    const char* codes;
    char acs;
  };
  static constexpr Shape Shapes[] = {
      {"\xB3\xBA", 'x'},                 {"\xC4\xCD", 'q'},
      {"\xDA\xC9\xD5\xD6", 'l'},         {"\xBF\xBB\xB8\xB7", 'k'},
      {"\xC0\xC8\xD4\xD3", 'm'},         {"\xD9\xBC\xBE\xBD", 'j'},
      {"\xC3\xCC\xC6\xC7", 't'},         {"\xB4\xB9\xB5\xB6", 'u'},
      {"\xC2\xCB\xD1\xD2", 'w'},         {"\xC1\xCA\xCF\xD0", 'v'},
      {"\xC5\xCE\xD8\xD7", 'n'},         {"\xB0\xB1\xB2", 'a'},
      {"\xF8", 'f'},                      {"\xF1", 'g'},
      {"\xF3", 'y'},                      {"\xF2", 'z'},
      {"\xE3", '{'},                      {"\x9C", '}'},
      {"\xF9\xFA", '~'},                 {"\x04", '`'},
  };
  for (const Shape& s : Shapes)
    for (const char* p = s.codes; *p; ++p)
      if (static_cast<uint8_t>(*p) == ch) {
        lineDrawing = true;
        return s.acs;
      }
  switch (ch) {
    case 0x00: return ' ';
    case 0x10: case 0x1A: return '>';
    case 0x11: case 0x1B: return '<';
    case 0x18: case 0x1E: return '^';
    case 0x19: case 0x1F: return 'v';
    case 0x01: case 0x02: return 'o';
    case 0x07: case 0x03: case 0x05: case 0x06: case 0x0F: return '*';
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return '#';
    default: break;
  }
  // Accented letters as their base letters.
  static constexpr char Letters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounN";
  if (ch >= 0x80 && ch < 0x80 + sizeof Letters - 1) return Letters[ch - 0x80];
  return '?';
}

bool AnnouncesTrueColour(const char* colorterm) {
  if (!colorterm) return false;
  std::string_view v(colorterm);
  return v == "truecolor" || v == "24bit";
}

// ---------------------------------------------------------------------------
// The terminal itself. What the signal handlers need lives in plain statics.

namespace {

constexpr char EnterModes[] = "\x1b[?1049h\x1b[?25l\x1b[3 q";
constexpr char LeaveModes[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

struct termios SavedTermios;
struct termios RawTermios;
volatile sig_atomic_t TerminalTaken = 0;
// Kitty images may be on the terminal: every exit path deletes them.
volatile sig_atomic_t KittyImagesShown = 0;
volatile sig_atomic_t ResizePending = 0;

// The progressive keyboard protocol: every key as an escape code, with
// press, repeat and release events, so modifier keys arrive by themselves
// (1 disambiguate, 2 event types, 4 alternate keys, 8 all keys, 16 text).
// Pushed once the terminal said it speaks the protocol, popped before the
// alternate screen is left (the stack is per screen).
constexpr char KeyboardQuery[] = "\x1b[?u";
constexpr char KeyboardPush[] = "\x1b[>31u";
constexpr char KeyboardPop[] = "\x1b[<u";
volatile sig_atomic_t KeyboardWanted = 0;  // the terminal speaks the protocol
volatile sig_atomic_t KeyboardPushed = 0;  // our flags are on its stack now
// Focus events and bracketed paste, asked for once the terminal has answered
// the start-up queries (a terminal that answers nothing gets nothing).
constexpr char ReportModesOn[] = "\x1b[?1004h\x1b[?2004h";
constexpr char ReportModesOff[] = "\x1b[?2004l\x1b[?1004l";
volatile sig_atomic_t ReportModesWanted = 0;
volatile sig_atomic_t ReportModesSet = 0;
// SGR mouse reports of presses and releases, where the terminal says it has
// them (its answer to the mode request) and the user has not turned them off.
constexpr char MouseQuery[] = "\x1b[?1006$p";
// Left and right margins (the mode request for DECLRMM): where the terminal
// has them, a scrolled area can be moved rather than redrawn.
constexpr char MarginsQuery[] = "\x1b[?69$p";
constexpr char MouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char MouseOff[] = "\x1b[?1006l\x1b[?1000l";
volatile sig_atomic_t MouseWanted = 0;
volatile sig_atomic_t MouseSet = 0;

// The Linux console's shift state; a test puts a double in its place.
bool ReadKernelShiftState(uint8_t& state) {
  char arg = 6;
  if (::ioctl(STDIN_FILENO, TIOCLINUX, &arg) != 0) return false;
  state = static_cast<uint8_t>(arg);
  return true;
}
LinuxShiftReader ShiftReader = ReadKernelShiftState;
int WakePipe[2] = {-1, -1};

void WriteRaw(const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void Wake() {
  if (WakePipe[1] >= 0) {
    char c = 'w';
    [[maybe_unused]] ssize_t n = ::write(WakePipe[1], &c, 1);
  }
}

// The keyboard protocol and the report modes, as far as they are wanted.
// Each flag is set before its bytes go out, so a signal that comes while
// they are written still undoes them.
void SetInputModes() {
  if (KeyboardWanted && !KeyboardPushed) {
    KeyboardPushed = 1;
    WriteRaw(KeyboardPush, sizeof KeyboardPush - 1);
  }
  if (ReportModesWanted && !ReportModesSet) {
    ReportModesSet = 1;
    WriteRaw(ReportModesOn, sizeof ReportModesOn - 1);
  }
  if (MouseWanted && !MouseSet) {
    MouseSet = 1;
    WriteRaw(MouseOn, sizeof MouseOn - 1);
  }
}

// After the reports are switched off, the terminal may still have sent
// some made before it saw that (the release of the click or key that ended
// the program): they are read and dropped up to the answer to a device
// attributes request, which comes after them, so none reaches the shell.
// Bounded in time; async-signal-safe (poll, read, clock_gettime).
void DrainLateReports() {
  constexpr char Request[] = "\x1b[c";
  WriteRaw(Request, sizeof Request - 1);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int state = 0;  // 0 nothing, 1 Esc, 2 Esc [, 3 Esc [ ? and parameters
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsedMs >= 200) return;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(200 - elapsedMs)) <= 0 || !(p.revents & POLLIN)) return;
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\x1b') state = 1;
      else if (state == 1) state = c == '[' ? 2 : 0;
      else if (state == 2) state = c == '?' ? 3 : 0;
      else if (state == 3 && c == 'c') return;
      else if (state == 3 && !((c >= '0' && c <= '9') || c == ';')) state = 0;
    }
  }
}

// Undoes SetInputModes; async-signal-safe.
void ResetInputModes() {
  const bool reporting = MouseSet || KeyboardPushed;
  if (MouseSet) {
    MouseSet = 0;
    WriteRaw(MouseOff, sizeof MouseOff - 1);
  }
  if (ReportModesSet) {
    ReportModesSet = 0;
    WriteRaw(ReportModesOff, sizeof ReportModesOff - 1);
  }
  if (KeyboardPushed) {
    KeyboardPushed = 0;
    WriteRaw(KeyboardPop, sizeof KeyboardPop - 1);
  }
  if (reporting) DrainLateReports();
}

void TakeTerminal() {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &RawTermios);
  SetTerminalGiveBack(GiveTerminalBack);
  WriteRaw(EnterModes, sizeof EnterModes - 1);
  TerminalTaken = 1;
  SetInputModes();
}

void OnWindowChange(int) {
  int saved = errno;
  ResizePending = 1;
  Wake();
  errno = saved;
}

// Stopped from outside (kill -TSTP; Ctrl+Z is only a character here): the
// terminal is given back while stopped and taken again, repainted, after.
void OnStop(int) {
  int saved = errno;
  const bool taken = TerminalTaken != 0;
  GiveTerminalBack();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGTSTP, &dfl, &previous);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  // Continued.
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  ::sigaction(SIGTSTP, &previous, nullptr);
  if (taken) TakeTerminal();
  ResizePending = 1;
  Wake();
  errno = saved;
}

void GiveTerminalBackAtExit() { GiveTerminalBack(); }

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void TerminalSize(int& columns, int& rows) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
  } else {
    columns = ScreenColumns;
    rows = ScreenRows;
  }
}

// The cell size in pixels as the kernel knows it (many terminals set it).
bool KernelCellSize(int& width, int& height) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0 || ws.ws_xpixel == 0 ||
      ws.ws_ypixel == 0)
    return false;
  width = ws.ws_xpixel / ws.ws_col;
  height = ws.ws_ypixel / ws.ws_row;
  return width > 0 && height > 0;
}

class TerminalBackend final : public ConsoleBackend {
 public:
  void Start(bool trueColour, bool noColour, bool asciiOnly, bool queried) {
    int columns, rows;
    TerminalSize(columns, rows);
    view_ = TerminalView{};
    view_.trueColour = trueColour;
    view_.noColour = noColour;
    // Without colours a blank may stand in reverse video, which an erase drops.
    view_.eraseRuns = !noColour && ErasesInCurrentColour(std::getenv("TERM"), std::getenv("TMUX"));
    view_.rowScroll = !noColour && TerminalScrollsRows(std::getenv("TERM"));
    view_.asciiOnly = asciiOnly;
    ResizeTerminalView(view_, columns, rows);
    queried_ = queried;
    queriedMs_ = NowMs();
    // On a Linux virtual console the kernel tells the shift state.
    uint8_t state = 0;
    linuxShift_ = ShiftReader != nullptr && ShiftReader(state);
    linuxMods_ = linuxShift_ ? LinuxShiftToMods(state) : 0;
  }

  bool ReportsHeldModifiers() const override { return KeyboardPushed != 0 || linuxShift_; }

  void Present(const ConsoleState& state) override {
    if (graphics_) return;
    last_ = state;
    haveLast_ = true;
    HandleResize();
    Write(RenderScreen(view_, last_));
  }

  bool WaitEvent(InputEvent& event, int timeoutMs) override {
    const int64_t start = NowMs();
    for (;;) {
      HandleResize();
      if (!early_.empty()) {
        event = early_.front();
        early_.pop_front();
        return true;
      }
      if (PollWindow(event)) return true;
      if (LinuxShiftChanged(event)) return true;
      ReadAvailable();
      if (paste_.open && pending_.empty() && NowMs() - lastReadMs_ > PasteQuietMs) {
        // A paste whose end never came: what follows is typed again.
        paste_ = PasteState{};
        event = InputEvent{};
        event.kind = InputEvent::Kind::PasteEnd;
        return true;
      }
      int escapeWait = -1;
      // While the too-small notice hides the screen, keys wait unread: they
      // must not act on what nobody can see. A resize back brings them on.
      // The graphics screen is shown at any size.
      if ((graphics_ || !view_.notice) && TakeEvent(event, escapeWait)) return true;
      int pollMs = -1;
      if (timeoutMs >= 0) {
        pollMs = static_cast<int>(timeoutMs - (NowMs() - start));
        if (pollMs <= 0) return false;
      }
      if (escapeWait >= 0 && (pollMs < 0 || escapeWait < pollMs)) pollMs = escapeWait;
      // The console's shift state changes without input: looked at often
      // while the program waits for a limited time (its idle checks).
      if (linuxShift_ && timeoutMs >= 0 && pollMs > LinuxShiftPollMs) pollMs = LinuxShiftPollMs;
      if (paste_.open && (pollMs < 0 || pollMs > PasteQuietMs)) pollMs = PasteQuietMs;
      WaitReadable(true, pollMs);
    }
  }

  void Bell() override { Write("\a"); }

  void Sleep(int milliseconds) override {
    const int64_t end = NowMs() + milliseconds;
    for (;;) {
      HandleResize();
      // The window's events are handled while sleeping; its keys wait.
      InputEvent event;
      while (PollWindow(event)) early_.push_back(event);
      int64_t left = end - NowMs();
      if (left <= 0) return;
      WaitReadable(false, static_cast<int>(left));
    }
  }

  void EnterGraphics() override {
    graphics_ = true;
    haveFrame_ = false;
    AwaitAnswers();
    protocol_ = ChooseGraphicsProtocol(std::getenv(GraphicsOverrideVariable), answers_,
                                       DesktopDisplayNamed() && DesktopWindowAvailable());
    if (protocol_ == GraphicsProtocol::Window) {
      std::string reason;
      if (!OpenGraphicsWindow(reason)) protocol_ = GraphicsProtocol::Blocks;
    }
    ResetGraphicsViews();
  }

  void PresentGraphics(const GraphicsFrame& frame) override {
    if (!graphics_) return;
    frame_ = frame;
    haveFrame_ = true;
    HandleResize();
    Write(RenderFrame());
  }

  void PreloadGraphics(const GraphicsFrame& frame) override {
    if (!graphics_ || protocol_ != GraphicsProtocol::Kitty) return;
    Write(KittyPreload(kitty_, frame));
  }

  void LeaveGraphics() override {
    if (!graphics_) return;
    switch (protocol_) {
      case GraphicsProtocol::Kitty:
        Write(KittyClear(kitty_));
        KittyImagesShown = 0;
        break;
      case GraphicsProtocol::Window:
        CloseGraphicsWindow();
        break;
      case GraphicsProtocol::Sixel:
      case GraphicsProtocol::Blocks:
        break;  // the repaint's erase removes them
    }
    graphics_ = false;
    haveFrame_ = false;
    view_.repaint = true;  // the text screen comes back whole at the next Present
  }

  GraphicsProtocol Protocol() const { return protocol_; }

  void Restore() override { GiveTerminalBack(); }

 private:
  void Write(const std::string& out) {
    const char* data = out.data();
    size_t length = out.size();
    while (length > 0) {
      ssize_t n = ::write(STDOUT_FILENO, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          pollfd p{STDOUT_FILENO, POLLOUT, 0};
          ::poll(&p, 1, 100);
          continue;
        }
        RuntimeError(ErrWriteFault);
      }
      data += n;
      length -= static_cast<size_t>(n);
    }
  }

  void HandleResize() {
    if (!ResizePending) return;
    ResizePending = 0;
    char drain[64];
    while (::read(WakePipe[0], drain, sizeof drain) > 0) {
    }
    int columns, rows;
    TerminalSize(columns, rows);
    ResizeTerminalView(view_, columns, rows);
    if (graphics_) {
      // Everything is laid out again for the new size and drawn afresh.
      if (protocol_ == GraphicsProtocol::Kitty) Write(KittyClear(kitty_));
      ResetGraphicsViews();
      if (haveFrame_) Write(RenderFrame());
    } else if (haveLast_) {
      Write(RenderScreen(view_, last_));
    }
  }

  // Waits until input (or, with wantInput false, only a wake-up) arrives or
  // the time is up. While the window is open it is looked at every 10 ms.
  void WaitReadable(bool wantInput, int timeoutMs) {
    if (GraphicsWindowOpen() && (timeoutMs < 0 || timeoutMs > 10)) timeoutMs = 10;
    pollfd fds[2] = {{WakePipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    ::poll(fds, wantInput ? 2 : 1, timeoutMs);
  }

  bool PollWindow(InputEvent& event) {
    KeyEvent key;
    if (!PollGraphicsWindow(key)) return false;
    event = InputEvent{};
    event.kind = InputEvent::Kind::Key;
    event.key = key;
    return true;
  }

  // The terminal's answers to the start-up queries come before the picture
  // is first shown; keys typed meanwhile are kept in order.
  void AwaitAnswers() {
    if (!queried_) return;
    const int64_t end = queriedMs_ + AnswerWaitMs;
    while (!answers_.attributes) {
      ReadAvailable();
      InputEvent event;
      int escapeWait = -1;
      while (TakeEvent(event, escapeWait)) early_.push_back(event);
      if (answers_.attributes) break;
      const int64_t left = end - NowMs();
      if (left <= 0) break;
      WaitReadable(true, static_cast<int>(std::min<int64_t>(left, escapeWait >= 0 ? escapeWait : left)));
    }
    int width = 0, height = 0;
    if (KernelCellSize(width, height)) {
      answers_.cellWidth = width;
      answers_.cellHeight = height;
    }
  }

  void ResetGraphicsViews() {
    int width = answers_.cellWidth, height = answers_.cellHeight;
    if (KernelCellSize(width, height)) {
      answers_.cellWidth = width;
      answers_.cellHeight = height;
    }
    const PictureLayout layout = LayoutPicture(view_.columns, view_.rows, width, height);
    kitty_ = KittyView{};
    kitty_.layout = layout;
    sixel_ = SixelView{};
    sixel_.layout = layout;
    sixel_.cellWidth = width;
    sixel_.cellHeight = height;
    graphicsView_ = GraphicsView{};
    graphicsView_.columns = view_.columns;
    graphicsView_.rows = view_.rows;
    graphicsView_.trueColour = view_.trueColour;
    blocks_ = BlockView{};
    blocks_.columns = view_.columns;
    blocks_.rows = view_.rows;
    blocks_.cellWidth = width;
    blocks_.cellHeight = height;
    blocks_.trueColour = view_.trueColour;
    blocks_.asciiOnly = view_.asciiOnly;
  }

  std::string RenderFrame() {
    switch (protocol_) {
      case GraphicsProtocol::Kitty:
        KittyImagesShown = 1;
        return KittyShow(kitty_, frame_);
      case GraphicsProtocol::Sixel:
        return SixelShow(sixel_, frame_);
      case GraphicsProtocol::Window:
        ShowInGraphicsWindow(frame_);
        return {};
      case GraphicsProtocol::Blocks:
        break;
    }
    std::string out;
    if (BlocksShow(blocks_, frame_, out)) return out;
    return RenderGraphics(graphicsView_, frame_);  // half blocks of our own
  }

  // Bytes read ahead of the keys taken are bounded: under a flood (a paste
  // that never ends, a stuck key) the rest waits in the terminal, so memory
  // stays small and a key sent after the flood is reached soon.
  static constexpr size_t ReadAheadBytes = 16384;

  void ReadAvailable() {
    for (int reads = 0; reads < 16 && pending_.size() < ReadAheadBytes; ++reads) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      int ready = ::poll(&p, 1, 0);
      if (ready <= 0) return;
      if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) RuntimeError(ErrReadFault);  // terminal gone
        return;
      }
      uint8_t buffer[4096];
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      if (n <= 0) RuntimeError(ErrReadFault);
      const int64_t now = NowMs();
      if (pending_.empty()) headMs_ = now;
      lastReadMs_ = now;
      pending_.insert(pending_.end(), buffer, buffer + n);
    }
  }

  // The first event of the pending bytes; otherwise how long to wait for
  // the rest of an unfinished sequence (-1: nothing pending).
  bool TakeEvent(InputEvent& event, int& escapeWait) {
    escapeWait = -1;
    while (!pending_.empty()) {
      int64_t elapsed = NowMs() - headMs_;
      int elapsedMs = elapsed > 100000 ? 100000 : static_cast<int>(elapsed);
      size_t consumed = 0;
      // The terminal's answers to the queries are not keys.
      const ModeReply modeReply = ParseModeReply(pending_, consumed, modeAnswers_);
      if (modeReply == ModeReply::NeedMore && elapsedMs < EscapeTimeoutMs) {
        escapeWait = std::max(1, EscapeTimeoutMs - elapsedMs);
        return false;
      }
      if (modeReply == ModeReply::Taken) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed));
        headMs_ = lastReadMs_;
        view_.marginScroll = modeAnswers_.leftRightMargins && !view_.noColour;
        if (modeAnswers_.keyboardProtocol && !KeyboardWanted) {
          KeyboardWanted = 1;
          SetInputModes();
        }
        continue;
      }
      const ReplyStatus reply = ParseTerminalReply(pending_, consumed, answers_);
      if (reply == ReplyStatus::Reply) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed));
        headMs_ = lastReadMs_;
        if (answers_.attributes && !ReportModesWanted) {
          // The answer that closes the start-up queries: the terminal talks.
          ReportModesWanted = 1;
          if (modeAnswers_.sgrMouse && MouseAllowed(std::getenv(MouseOverrideVariable))) MouseWanted = 1;
          SetInputModes();
        }
        continue;
      }
      if (reply == ReplyStatus::NeedMore && elapsedMs < EscapeTimeoutMs) {
        escapeWait = std::max(1, EscapeTimeoutMs - elapsedMs);
        return false;
      }
      consumed = 0;
      DecodeStatus status = DecodePasting(paste_, pending_, elapsedMs, NowMs(), consumed, event);
      if (status == DecodeStatus::NeedMore) {
        escapeWait = std::max(1, EscapeTimeoutMs - elapsedMs);
        return false;
      }
      if (consumed == 0) return true;  // a paste over its bounds ended here
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed));
      // What is left came with the last read at the latest.
      headMs_ = lastReadMs_;
      if (status == DecodeStatus::Event) return true;
    }
    return false;
  }

  // A new shift state of the Linux console, as a modifiers event.
  bool LinuxShiftChanged(InputEvent& event) {
    if (!linuxShift_) return false;
    uint8_t state = 0;
    if (!ShiftReader(state)) return false;
    const uint8_t mods = LinuxShiftToMods(state);
    if (mods == linuxMods_) return false;
    linuxMods_ = mods;
    event = InputEvent{};
    event.kind = InputEvent::Kind::Modifiers;
    event.mods = mods;
    return true;
  }

  static constexpr int LinuxShiftPollMs = 50;
  // A paste is over when its end comes, or when the input has been quiet
  // this long (an end that was lost must not swallow later keys).
  static constexpr int PasteQuietMs = 2000;

  // How long the first picture waits for the answers to the queries.
  static constexpr int AnswerWaitMs = 500;

  TerminalView view_;
  ConsoleState last_;
  bool haveLast_ = false;
  bool graphics_ = false;
  bool queried_ = false;
  int64_t queriedMs_ = 0;
  TerminalAnswers answers_;
  ModeAnswers modeAnswers_;
  bool linuxShift_ = false;
  uint8_t linuxMods_ = 0;
  PasteState paste_;
  GraphicsProtocol protocol_ = GraphicsProtocol::Blocks;
  KittyView kitty_;
  SixelView sixel_;
  BlockView blocks_;
  std::deque<InputEvent> early_;
  GraphicsView graphicsView_;
  GraphicsFrame frame_;
  bool haveFrame_ = false;
  std::vector<uint8_t> pending_;
  int64_t headMs_ = 0, lastReadMs_ = 0;
};

TerminalBackend* Backend = nullptr;

}  // namespace

void GiveTerminalBack() {
  if (!TerminalTaken) return;
  TerminalTaken = 0;
  if (KittyImagesShown) {
    KittyImagesShown = 0;
    WriteRaw(KittyDeleteAll, std::strlen(KittyDeleteAll));
  }
  ResetInputModes();
  WriteRaw(LeaveModes, sizeof LeaveModes - 1);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedTermios);
}

void SetLinuxShiftReader(LinuxShiftReader reader) { ShiftReader = reader; }

bool MouseAllowed(const char* value) {
  if (value == nullptr) return true;
  std::string lower;
  for (const char* p = value; *p; ++p) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  return lower != "off" && lower != "0" && lower != "no" && lower != "false";
}

ConsoleBackend* StartTerminalBackend(std::string& reason) {
  if (Backend && TerminalTaken) return Backend;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    reason = "standard input and output are not a terminal";
    return nullptr;
  }
  if (const char* term = std::getenv("TERM"); !TerminalAddressesCursor(term)) {
    reason = std::string("the terminal (TERM=") + (term ? term : "") +
             ") cannot move its cursor, which a full-screen program needs";
    return nullptr;
  }
  if (::tcgetattr(STDIN_FILENO, &SavedTermios) != 0) {
    reason = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  if (WakePipe[0] < 0 && ::pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    reason = std::string("cannot make a pipe: ") + std::strerror(errno);
    return nullptr;
  }

  // Raw: every key byte as it comes, no echo, no signals from Ctrl+C or
  // Ctrl+Z, no flow control on Ctrl+S/Ctrl+Q, no output processing.
  RawTermios = SavedTermios;
  RawTermios.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF);
  RawTermios.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  RawTermios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  RawTermios.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  RawTermios.c_cflag |= CS8;
  RawTermios.c_cc[VMIN] = 1;
  RawTermios.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &RawTermios) != 0) {
    reason = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  SetTerminalGiveBack(GiveTerminalBack);
  WriteRaw(EnterModes, sizeof EnterModes - 1);
  TerminalTaken = 1;

  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(GiveTerminalBackAtExit);
    atExitRegistered = true;
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnWindowChange;
  ::sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = OnStop;
  ::sigaction(SIGTSTP, &sa, nullptr);

  // What the terminal can show of the graphics screen: asked now, the
  // answers read with the keys. The Linux console knows none of it.
  const char* term = std::getenv("TERM");
  const bool query = !(term && std::string_view(term) == "linux");
  if (query) {
    // One exchange: the keyboard protocol's query, then the graphics
    // queries, which end with the device attributes every terminal answers.
    const std::string queries = std::string(KeyboardQuery) + MouseQuery + MarginsQuery +
                                GraphicsQueries(!TakesApcAsTitle(term, std::getenv("TMUX")));
    WriteRaw(queries.data(), queries.size());
  }
  static TerminalBackend backend;
  backend.Start(AnnouncesTrueColour(std::getenv("COLORTERM")), std::getenv("NO_COLOR") != nullptr,
                !LocaleSpeaksUtf8(), query);
  Backend = &backend;
  return Backend;
}

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace {

// A small terminal that understands what the renderer sends: cursor moves,
// SGR colours and blink, erase, cursor visibility, UTF-8 text with xterm's
// pending wrap at the right margin. What it shows is compared with the
// console, so the tests check the picture, not the exact bytes.
struct FakeTerminal {
  struct Glyph {
    char32_t ch = U' ';
    int fg = 39, bg = 49;  // SGR colour codes; 39/49 the terminal's own
    bool blink = false;
  };
  int columns, rows;
  std::vector<Glyph> grid;
  int x = 1, y = 1;
  bool pendingWrap = false;
  bool cursorVisible = true;
  // Scrolling within margins, as xterm does it: DECLRMM (mode ?69) lets
  // "CSI l;r s" set the left and right margins; "CSI t;b r" the top and
  // bottom; both home the cursor; SU and SD move the area and erase the
  // rows brought in with the current background. IL and DL ("CSI n L",
  // "CSI n M") insert and delete whole lines at the cursor's row within the
  // top and bottom margins.
  bool leftRightMode = false;
  int top = 1, bottom = 0, left = 1, right = 0;  // 0: the last row or column
  Glyph pen;
  std::string trueColourFg, trueColourBg;

  FakeTerminal(int c, int r) : columns(c), rows(r), grid(static_cast<size_t>(c * r)) {}

  Glyph& At(int column, int row) { return grid[static_cast<size_t>((row - 1) * columns + column - 1)]; }

  void Sgr(const std::string& params) {
    std::vector<int> p;
    int v = 0;
    bool any = false;
    for (char c : params + ";") {
      if (c == ';') {
        p.push_back(any ? v : 0);
        v = 0;
        any = false;
      } else {
        v = v * 10 + (c - '0');
        any = true;
      }
    }
    for (size_t i = 0; i < p.size(); ++i) {
      int n = p[i];
      if (n == 0) pen = Glyph{};
      else if (n == 5) pen.blink = true;
      else if (n == 25) pen.blink = false;
      else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) pen.fg = n;
      else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) pen.bg = n;
      else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        // 24-bit colour, kept as 1000000 + RGB
        int rgb = 1000000 + (p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
        (n == 38 ? pen.fg : pen.bg) = rgb;
        i += 4;
      } else {
        ADD_FAILURE() << "unexpected SGR " << n;
      }
    }
  }

  void Feed(const std::string& bytes) {
    std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    size_t i = 0;
    while (i < b.size()) {
      if (b[i] == 0x1B) {
        ASSERT_LT(i + 1, b.size());
        ASSERT_EQ(b[i + 1], '[') << "only CSI sequences are expected";
        size_t j = i + 2;
        std::string params;
        while (j < b.size() && ((b[j] >= 0x30 && b[j] <= 0x3F) || b[j] == ' ')) params += static_cast<char>(b[j++]);
        ASSERT_LT(j, b.size());
        Csi(params, static_cast<char>(b[j]));
        i = j + 1;
        continue;
      }
      if (b[i] == '\r') {
        x = 1;
        pendingWrap = false;
        ++i;
        continue;
      }
      if (b[i] == '\n') {
        ASSERT_FALSE(pendingWrap) << "a line feed where the cursor's column is the terminal's business";
        ASSERT_LT(y, rows) << "a line feed on the last row would scroll";
        ++y;
        ++i;
        continue;
      }
      if (b[i] == '\b') {
        ASSERT_FALSE(pendingWrap) << "a backspace where the cursor's column is the terminal's business";
        ASSERT_GT(x, 1) << "a backspace in the first column stays there";
        --x;
        ++i;
        continue;
      }
      ASSERT_GE(b[i], 0x20) << "control byte in the output";
      char32_t c = 0;
      int length = DecodeUtf8(b.subspan(i), c);
      ASSERT_GT(length, 0);
      i += static_cast<size_t>(length);
      if (pendingWrap) {
        x = 1;
        ++y;
        pendingWrap = false;
      }
      ASSERT_LE(y, rows) << "text written below the screen would scroll it";
      Glyph g = pen;
      g.ch = c;
      At(x, y) = g;
      if (x == columns) pendingWrap = true;
      else ++x;
    }
  }

  void Csi(const std::string& params, char final) {
    if (final == 'C') {
      int n = 1;
      ASSERT_EQ(sscanf(params.c_str(), "%d", &n), 1);
      ASSERT_FALSE(pendingWrap);
      ASSERT_LE(x + n, columns) << "a move past the right margin stops there";
      x += n;
    } else if (final == 'H') {
      int r = 1, c = 1;
      ASSERT_GE(sscanf(params.c_str(), "%d;%d", &r, &c), 1);
      ASSERT_TRUE(r >= 1 && r <= rows && c >= 1 && c <= columns) << params;
      x = c;
      y = r;
      pendingWrap = false;
    } else if (final == 'm') {
      Sgr(params);
    } else if (final == 'J') {
      ASSERT_EQ(params, "2");
      Glyph blank;
      blank.bg = pen.bg;
      for (Glyph& g : grid) g = blank;
    } else if (final == 'X') {
      // Erases from the cursor on, in the pen's colours, without moving.
      int n = 1;
      sscanf(params.c_str(), "%d", &n);
      ASSERT_FALSE(pendingWrap);
      ASSERT_LE(x + n - 1, columns) << "an erase past the row's end";
      Glyph blank = pen;
      blank.ch = U' ';
      for (int c = x; c < x + n; ++c) At(c, y) = blank;
    } else if ((final == 'h' || final == 'l') && params == "?69") {
      leftRightMode = final == 'h';
      if (!leftRightMode) left = 1, right = 0;
    } else if (final == 'h' || final == 'l') {
      ASSERT_EQ(params, "?25");
      cursorVisible = final == 'h';
    } else if (final == 'r' || final == 's') {
      ASSERT_TRUE(final == 'r' || leftRightMode) << "CSI s saves the cursor without DECLRMM";
      int a = 0, b = 0;
      sscanf(params.c_str(), "%d;%d", &a, &b);
      const int last = final == 'r' ? rows : columns;
      if (a == 0) a = 1;
      if (b == 0) b = last;
      ASSERT_TRUE(a < b && b <= last) << "margins the terminal would ignore: " << params << final;
      (final == 'r' ? top : left) = a;
      (final == 'r' ? bottom : right) = b;
      x = y = 1;
      pendingWrap = false;
    } else if (final == 'S' || final == 'T') {
      int n = 1;
      sscanf(params.c_str(), "%d", &n);
      const int t = top, b = bottom ? bottom : rows, l = left, r = right ? right : columns;
      ASSERT_LT(n, b - t + 1) << "a scroll that leaves nothing of the area";
      Glyph blank;
      blank.bg = pen.bg;
      for (int k = 0; k <= b - t; ++k) {
        const int row = final == 'S' ? t + k : b - k, from = final == 'S' ? row + n : row - n;
        for (int c = l; c <= r; ++c) At(c, row) = (from >= t && from <= b) ? At(c, from) : blank;
      }
    } else if (final == 'L' || final == 'M') {
      int n = 1;
      sscanf(params.c_str(), "%d", &n);
      const int t = top, b = bottom ? bottom : rows;
      ASSERT_FALSE(leftRightMode) << "whole lines are inserted or deleted without left and right margins";
      ASSERT_TRUE(y >= t && y <= b) << "a line inserted or deleted outside the scroll region does nothing";
      ASSERT_LE(n, b - y) << "an insert or delete that leaves nothing of the region";
      Glyph blank;
      blank.bg = pen.bg;
      for (int k = 0; k <= b - y; ++k) {
        const int row = final == 'M' ? y + k : b - k, from = final == 'M' ? row + n : row - n;
        for (int c = 1; c <= columns; ++c) At(c, row) = (from >= y && from <= b) ? At(c, from) : blank;
      }
      x = 1;
      pendingWrap = false;
    } else {
      ADD_FAILURE() << "unexpected sequence " << params << final;
    }
  }

  std::string Text(int row) {
    std::string out;
    for (int c = 1; c <= columns; ++c) AppendUtf8(out, At(c, row).ch);
    return out;
  }
};

// The SGR colour codes of the 16 PC colours, in PC order.
constexpr int AnsiFg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

void ExpectShows(FakeTerminal& term, const ConsoleState& state) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell& cell = state.cells[(row - 1) * ScreenColumns + column - 1];
      const FakeTerminal::Glyph& g = term.At(column, row);
      ASSERT_EQ(g.ch, Cp437ToUnicode(cell.ch)) << column << "," << row;
      ASSERT_EQ(g.fg, AnsiFg[cell.colour & 15]) << column << "," << row;
      ASSERT_EQ(g.bg, AnsiFg[(cell.colour >> 4) & 7] + 10) << column << "," << row;
      ASSERT_EQ(g.blink, (cell.colour & 0x80) != 0) << column << "," << row;
    }
  }
}

void Put(ConsoleState& state, int column, int row, std::string_view text, uint8_t colour) {
  for (char c : text) state.cells[(row - 1) * ScreenColumns + column++ - 1] = Cell{static_cast<uint8_t>(c), colour};
}

TEST(TerminalRender, FirstRenderPaintsEverything) {
  ConsoleState state;
  Put(state, 1, 1, "\xC9\xCD\xCD\xBB Panel", 0x1B);
  Put(state, 75, 25, "Quit", 0x30);
  state.cells[0].ch = 0;  // code 0 shows blank
  state.cursorVisible = false;
  TerminalView view;
  FakeTerminal term(80, 25);
  std::string out = RenderScreen(view, state);
  term.Feed(out);
  ExpectShows(term, state);
  EXPECT_EQ(term.Text(1).substr(0, 17), " \u2550\u2550\u2557 Panel ") << "code 0 shows blank";
  EXPECT_FALSE(term.cursorVisible);
  EXPECT_EQ(RenderScreen(view, state), "") << "nothing changed, nothing sent";
}

// A list scrolled by one row changes a digit or two per row: each is
// reached from the one above by a line feed and backspaces.
TEST(TerminalRender, TheCellBelowToTheLeftIsReachedByLineFeedAndBackspaces) {
  ConsoleState state;
  state.cursorVisible = false;
  TerminalView view;
  FakeTerminal term(80, 25);
  term.Feed(RenderScreen(view, state));
  for (int row = 3; row <= 6; ++row) Put(state, 9, row, "7", 0x07);
  Put(state, 8, 7, "12", 0x07);  // two cells, then one to their left below
  Put(state, 7, 8, "x", 0x07);
  std::string out = RenderScreen(view, state);
  term.Feed(out);
  ExpectShows(term, state);
  EXPECT_EQ(out, "\x1b[3;9H7\n\b7\n\b7\n\b7\n\b\b12\n\b\b\bx");
}

// After a write in the last column the cursor's place is the terminal's
// business (pending wrap): no backspace is counted from there.
TEST(TerminalRender, NoBackspaceFromThePendingWrapOfTheLastColumn) {
  ConsoleState state;
  state.cursorVisible = false;
  TerminalView view;
  FakeTerminal term(80, 25);
  term.Feed(RenderScreen(view, state));
  Put(state, 80, 4, "a", 0x07);
  Put(state, 79, 5, "b", 0x07);
  Put(state, 78, 5, "c", 0x07);
  std::string out = RenderScreen(view, state);
  term.Feed(out);
  ExpectShows(term, state);
  EXPECT_EQ(out, "\x1b[4;80Ha\x1b[5;78Hcb");
}

TEST(TerminalRender, OnlyChangedCellsAreSent) {
  ConsoleState state;
  state.cursorVisible = false;
  TerminalView view;
  RenderScreen(view, state);

  Put(state, 10, 5, "AB", 0x1E);
  Put(state, 80, 7, "Z", 0x07);
  Put(state, 1, 8, "y", 0x07);
  // One move per run; the run after column 80 moves again, since where the
  // cursor stands after the last column is up to the terminal.
  EXPECT_EQ(RenderScreen(view, state), "\x1b[5;10H\x1b[93;44mAB\x1b[7;80H\x1b[37;40mZ\x1b[8Hy");

  state.cells[(5 - 1) * 80 + 10].colour = 0x9E;  // the B starts blinking
  EXPECT_EQ(RenderScreen(view, state), "\x1b[5;11H\x1b[5;93;44mB");
}

TEST(TerminalRender, ACellsOwnCharacterIsSentInsteadOfItsCode) {
  ConsoleState state;
  state.cursorVisible = false;
  TerminalView view;
  RenderScreen(view, state);
  Put(state, 3, 2, "??", 0x07);
  state.cells[(2 - 1) * 80 + 2].uni = u'Ж';
  state.cells[(2 - 1) * 80 + 3].uni = u'λ';
  EXPECT_EQ(RenderScreen(view, state), "\x1b[2;3H\xD0\x96\xCE\xBB");
  // Writing the cell again clears the character.
  state.cells[(2 - 1) * 80 + 2] = Cell{'A', 0x07};
  EXPECT_EQ(RenderScreen(view, state), "\b\bA");  // two backspaces: cheaper than CR and two blanks
}

TEST(TerminalRender, LocalesWithoutUtf8DrawWithTheAlternateCharacterSet) {
  // The locale as the C library takes it from the environment; what it
  // makes of each is what `locale charmap` (of the C library's own tools)
  // says under the same environment. A locale that is not installed and
  // no locale at all are the C locale, ASCII.
  const struct {
    const char *all, *ctype, *lang;
  } locales[] = {
      {nullptr, nullptr, "C.UTF-8"},  {nullptr, nullptr, "C.utf8"},  {"C", nullptr, "C.UTF-8"},
      {"", "C.UTF-8", "C"},           {nullptr, nullptr, "POSIX"},   {nullptr, nullptr, "xx_YY.UTF-8"},
      {nullptr, nullptr, nullptr},
  };
  const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  bool wasSet[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    wasSet[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const auto& l : locales) {
    std::string command = "env -u LC_ALL -u LC_CTYPE -u LANG";
    const char* values[] = {l.all, l.ctype, l.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) {
        setenv(names[i], values[i], 1);
        command += std::string(" ") + names[i] + "='" + values[i] + "'";
      } else {
        unsetenv(names[i]);
      }
    }
    std::string charmap;
    FILE* pipe = popen((command + " locale charmap 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, pipe)) charmap += buffer;
    pclose(pipe);
    ASSERT_FALSE(charmap.empty()) << command;
    EXPECT_EQ(LocaleSpeaksUtf8(), charmap == "UTF-8\n") << command << ": " << charmap;
  }
  for (int i = 0; i < 3; ++i) {
    if (wasSet[i])
      setenv(names[i], saved[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
  std::setlocale(LC_CTYPE, "C");

  ConsoleState state;
  state.cursorVisible = false;
  TerminalView view;
  view.asciiOnly = true;
  RenderScreen(view, state);
  // A frame corner, a double line, a name with an accented letter and a
  // character of the host's own: one shift into the line set and back.
  Put(state, 1, 3, "\xC9\xCD\xCD", 0x07);
  Put(state, 4, 3, "\x81" "ber", 0x07);
  Put(state, 8, 3, "?", 0x07);
  state.cells[(3 - 1) * 80 + 7].uni = u'Ж';
  EXPECT_EQ(RenderScreen(view, state), "\x1b[3H\x1b(0lqq\x1b(Buber?");
  EXPECT_FALSE(view.lineDrawing);
  Put(state, 10, 3, "\xB3", 0x07);  // a render that ends on line drawing shifts back
  EXPECT_EQ(RenderScreen(view, state), "\x1b[1C\x1b(0x\x1b(B");
}

TEST(TerminalRender, ColourBytesBecomeSgr) {
  const struct {
    uint8_t colour;
    const char* ansi;
    const char* trueColour;
  } cases[] = {
      {0x07, "\x1b[0;37;40m", "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
      {0x1B, "\x1b[0;96;44m", "\x1b[0;38;2;85;255;255;48;2;0;0;170m"},
      {0x4F, "\x1b[0;97;41m", "\x1b[0;38;2;255;255;255;48;2;170;0;0m"},
      {0x30, "\x1b[0;30;46m", "\x1b[0;38;2;0;0;0;48;2;0;170;170m"},
      {0x06, "\x1b[0;33;40m", "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {0x78, "\x1b[0;90;47m", "\x1b[0;38;2;85;85;85;48;2;170;170;170m"},
      {0x8C, "\x1b[0;5;91;40m", "\x1b[0;5;38;2;255;85;85;48;2;0;0;0m"},
      {0xCE, "\x1b[0;5;93;41m", "\x1b[0;5;38;2;255;255;85;48;2;170;0;0m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.colour));
    for (bool trueColour : {false, true}) {
      ConsoleState state;
      for (Cell& cell : state.cells) cell.colour = 0x00;
      state.cursorVisible = false;
      TerminalView view;
      view.trueColour = trueColour;
      RenderScreen(view, state);
      view.colour = -1;  // the terminal's state unknown: a whole SGR from nothing
      state.cells[0] = Cell{'x', c.colour};
      EXPECT_EQ(RenderScreen(view, state), std::string("\x1b[1H") + (trueColour ? c.trueColour : c.ansi) + "x");
    }
  }
}

// NO_COLOR: the terminal's own colours; reverse video for the cursor row,
// the key bar, focused buttons and message boxes (cyan or red behind),
// and the selected entries (yellow on blue); bold for yellow and white.
TEST(TerminalRender, WithoutColoursReverseAndBoldStandForTheColours) {
  const struct {
    uint8_t colour;
    const char* sgr;
  } cases[] = {
      {0x1B, "\x1b[0m"},        // a panel: light cyan on blue
      {0x30, "\x1b[0;7m"},      // the cursor row, a key bar label, a focused button: black on cyan
      {0x1E, "\x1b[0;1;7m"},    // a selected entry: yellow on blue
      {0x3E, "\x1b[0;1;7m"},    // the cursor on a selected entry: yellow on cyan
      {0x4F, "\x1b[0;1;7m"},    // a message box: white on red
      {0x70, "\x1b[0m"},        // a dialog: black on light grey
      {0xCE, "\x1b[0;1;5;7m"},  // blinking yellow on red
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.colour));
    ConsoleState state;
    for (Cell& cell : state.cells) cell.colour = 0x07;
    state.cursorVisible = false;
    TerminalView view;
    view.noColour = true;
    const std::string first = RenderScreen(view, state);
    EXPECT_EQ(first.find("\x1b[0;37"), std::string::npos);
    view.colour = -1;
    state.cells[0] = Cell{'x', c.colour};
    EXPECT_EQ(RenderScreen(view, state), std::string("\x1b[1H") + c.sgr + "x");
  }
  // Two colours drawn alike need no change between them.
  ConsoleState state;
  for (Cell& cell : state.cells) cell.colour = 0x1B;
  state.cursorVisible = false;
  TerminalView view;
  view.noColour = true;
  RenderScreen(view, state);
  state.cells[40] = Cell{'x', 0x17};
  EXPECT_EQ(RenderScreen(view, state), "\x1b[1;41Hx");
}

// From a known state only what differs is sent.
TEST(TerminalRender, SgrSendsOnlyWhatChanged) {
  const struct {
    uint8_t from, to;
    const char* ansi;
  } cases[] = {
      {0x1B, 0x1E, "\x1b[93m"},       // foreground only
      {0x1B, 0x3B, "\x1b[46m"},       // background only
      {0x1B, 0x30, "\x1b[30;46m"},    // both
      {0x1B, 0x9B, "\x1b[5m"},        // blink on
      {0x9B, 0x1E, "\x1b[25;93m"},    // blink off and a new foreground
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.to));
    ConsoleState state;
    for (Cell& cell : state.cells) cell.colour = c.from;
    state.cursorVisible = false;
    TerminalView view;
    RenderScreen(view, state);
    state.cells[40] = Cell{'x', c.to};
    EXPECT_EQ(RenderScreen(view, state), std::string("\x1b[1;41H") + c.ansi + "x");
  }
}

// The cursor gets where it must by the shortest way: rewriting a few cells
// of the colour in force, a relative move, CR LF, or an absolute move.
TEST(TerminalRender, CursorMovesAreChosenByCost) {
  ConsoleState state;
  state.cursorVisible = false;
  TerminalView view;
  RenderScreen(view, state);
  Put(state, 10, 5, "A", 0x07);
  RenderScreen(view, state);  // the cursor now stands at (11, 5)
  const struct {
    int column, row;
    const char* bytes;
  } cases[] = {
      {13, 5, "  B"},          // two blanks of the colour in force: cheaper than any move
      {30, 5, "\x1b[16CB"},    // far along the row: a relative move
      {1, 6, "\r\nB"},         // the start of the next row
      {5, 3, "\x1b[3;5HB"},    // up: an absolute move
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Put(state, c.column, c.row, "B", 0x07);
    EXPECT_EQ(RenderScreen(view, state), c.bytes);
  }
  FakeTerminal term(80, 25);
  TerminalView fresh;
  ConsoleState blank;
  blank.cursorVisible = false;
  term.Feed(RenderScreen(fresh, blank));
  blank.cells = state.cells;
  term.Feed(RenderScreen(fresh, blank));
  ExpectShows(term, state);
}

TEST(TerminalRender, CursorFollowsTheWindowAndItsVisibility) {
  ConsoleState state;
  state.winLeft = 30;
  state.winTop = 9;
  state.winRight = 51;
  state.winBottom = 15;
  state.curX = 5;
  state.curY = 3;
  TerminalView view;
  FakeTerminal term(80, 25);
  term.Feed(RenderScreen(view, state));
  EXPECT_TRUE(term.cursorVisible);
  EXPECT_EQ(term.x, 34);
  EXPECT_EQ(term.y, 11);

  state.curX = 6;
  EXPECT_EQ(RenderScreen(view, state), " ") << "one column on: the blank under the cursor rewritten";

  // Drawing hides the cursor while it runs and puts it back after.
  Put(state, 1, 1, "q", 0x70);
  EXPECT_EQ(RenderScreen(view, state), "\x1b[?25l\x1b[1H\x1b[30;47mq\x1b[11;35H\x1b[?25h");

  state.cursorVisible = false;
  EXPECT_EQ(RenderScreen(view, state), "\x1b[?25l");

  // A cursor left outside the screen is not shown.
  state.cursorVisible = true;
  state.winLeft = 80;
  state.curX = 2;
  EXPECT_EQ(RenderScreen(view, state), "");
}

TEST(TerminalRender, ResizeRepaintsAndSmallTerminalsGetANotice) {
  ConsoleState state;
  Put(state, 1, 1, "Left", 0x1B);
  Put(state, 77, 25, "End", 0x4F);
  TerminalView view;
  RenderScreen(view, state);

  ResizeTerminalView(view, 60, 20);
  FakeTerminal small(60, 20);
  small.Feed(RenderScreen(view, state));
  std::string shown = small.Text(1) + small.Text(2);
  EXPECT_NE(shown.find("at least 80 x 25"), std::string::npos) << shown;
  EXPECT_NE(shown.find("60 x 20"), std::string::npos) << shown;
  EXPECT_FALSE(small.cursorVisible);
  Put(state, 1, 2, "changed meanwhile", 0x1E);
  EXPECT_EQ(RenderScreen(view, state), "") << "the notice stays until the size changes";

  // Large enough again: the whole screen at the top left, the rest blank.
  ResizeTerminalView(view, 100, 30);
  FakeTerminal large(100, 30);
  large.Feed(RenderScreen(view, state));
  ExpectShows(large, state);
  for (int row = 1; row <= 30; ++row)
    for (int column = (row <= 25 ? 81 : 1); column <= 100; ++column)
      ASSERT_EQ(large.At(column, row).ch, U' ') << column << "," << row;
  EXPECT_TRUE(large.cursorVisible);

  // A resize to the same size still repaints (the terminal may have lost it).
  ResizeTerminalView(view, 100, 30);
  FakeTerminal again(100, 30);
  again.Feed(RenderScreen(view, state));
  ExpectShows(again, state);
}

// Many random updates in a row: the terminal always ends up showing the
// console exactly, with the cursor where the console has it.
TEST(TerminalRender, ScreenStaysInStepOverManyUpdates) {
  std::mt19937 rng(1234);
  ConsoleState state;
  TerminalView view;
  FakeTerminal term(80, 25);
  for (int step = 0; step < 200; ++step) {
    int changes = step % 10 == 0 ? 2000 : static_cast<int>(rng() % 40);
    for (int i = 0; i < changes; ++i) {
      Cell& cell = state.cells[rng() % state.cells.size()];
      cell.ch = static_cast<uint8_t>(rng());
      cell.colour = static_cast<uint8_t>(rng());
    }
    state.cursorVisible = rng() % 3 != 0;
    state.curX = 1 + static_cast<int>(rng() % 80);
    state.curY = 1 + static_cast<int>(rng() % 25);
    term.Feed(RenderScreen(view, state));
    ExpectShows(term, state);
    ASSERT_EQ(term.cursorVisible, state.cursorVisible);
    if (state.cursorVisible) {
      ASSERT_EQ(term.x, state.curX);
      ASSERT_EQ(term.y, state.curY);
    }
  }
}

// Two panels listing files: rows 2..20 of names, the bar on one of them, the
// name under the bar below the list. `words` gives each file a name of its
// own (as a real directory has); otherwise the names differ in digits.
void DrawPanels(ConsoleState& state, int leftTop, int leftBar, int rightTop, bool words) {
  auto name = [words](int i) {
    std::string text;
    if (words) {
      std::mt19937 rng(static_cast<unsigned>(i));
      const int length = 5 + static_cast<int>(rng() % 8);
      for (int k = 0; k < length; ++k) text += static_cast<char>('a' + rng() % 26);
      text += ".trd";
    } else {
      text = "f" + std::to_string(100000 + i).substr(1) + ".trd";
    }
    text.resize(26, ' ');
    return text + std::to_string(words ? 640 + i % 7 : 640) + " 24.12.26";
  };
  for (int row = 1; row <= 23; ++row) {
    Put(state, 1, row, "\xBA", 0x1B);
    Put(state, 40, row, "\xBA\xBA", 0x1B);
    Put(state, 80, row, "\xBA", 0x1B);
  }
  for (int row = 2; row <= 20; ++row) {
    const int left = leftTop + row - 2, right = rightTop + row - 2;
    Put(state, 2, row, name(left), left == leftBar ? 0x30 : 0x1B);
    Put(state, 42, row, name(right), 0x1B);
  }
  Put(state, 2, 22, name(leftBar), 0x1B);
}

bool MarginsAtRest(const FakeTerminal& term) {
  return !term.leftRightMode && term.top == 1 && (term.bottom == 0 || term.bottom == term.rows) &&
         term.left == 1 && term.right == 0;
}

// A list that moved by a row or a few: where the terminal scrolls within
// margins and that is cheaper, the panel's area is scrolled and only the
// rows brought in and the bar are drawn; the other panel is untouched.
TEST(TerminalRender, AMovedListIsScrolledWithinMarginsWhereThatIsCheaper) {
  const struct {
    const char* name;
    int by;  // rows the list moves up (Down at the bottom), or down
  } cases[] = {{"one row up", 1}, {"one row down", -1}, {"three rows up", 3}, {"two rows down", -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleState state;
    state.cursorVisible = false;
    DrawPanels(state, 100, 118, 500, true);
    TerminalView view;
    view.marginScroll = true;
    FakeTerminal term(80, 25);
    term.Feed(RenderScreen(view, state));
    DrawPanels(state, 100 + c.by, 118 + c.by, 500, true);
    TerminalView plainView = view;
    plainView.marginScroll = false;
    const std::string plain = RenderScreen(plainView, state);
    const std::string scrolled = RenderScreen(view, state);
    term.Feed(scrolled);
    ExpectShows(term, state);
    EXPECT_TRUE(MarginsAtRest(term));
    int top = 0, bottom = 0, left = 0, right = 0;
    ASSERT_EQ(sscanf(scrolled.c_str(), "\x1b[?69h\x1b[%d;%dr\x1b[%d;%ds", &top, &bottom, &left, &right), 4)
        << "the list is scrolled: " << scrolled.substr(0, 40);
    EXPECT_TRUE(top == 2 && bottom <= 20) << "within the list's rows: " << top << ".." << bottom;
    EXPECT_TRUE(left >= 2 && right <= 39) << "within the left panel: " << left << ".." << right;
    EXPECT_EQ(plain.find("\x1b[?69h"), std::string::npos) << "no margins where the terminal has none";
    EXPECT_LT(scrolled.size() * 2, plain.size()) << scrolled.size() << " vs " << plain.size();
    EXPECT_EQ(RenderScreen(view, state), "");
  }
}

// Names that differ in a digit or two cost fewer bytes redrawn than
// scrolled: the plain rendering is taken, byte for byte.
TEST(TerminalRender, ScrollingIsLeftAloneWhereRedrawingIsCheaper) {
  ConsoleState state;
  state.cursorVisible = false;
  DrawPanels(state, 100, 118, 500, false);
  TerminalView view;
  view.marginScroll = true;
  FakeTerminal term(80, 25);
  term.Feed(RenderScreen(view, state));
  DrawPanels(state, 101, 119, 500, false);
  TerminalView plainView = view;
  plainView.marginScroll = false;
  const std::string scrolled = RenderScreen(view, state);
  const std::string plain = RenderScreen(plainView, state);
  EXPECT_EQ(scrolled, plain) << scrolled.size() << " vs " << plain.size();
  term.Feed(scrolled);
  ExpectShows(term, state);
}

// Areas moved by random amounts in random places, over noise: whatever the
// renderer scrolls, the terminal shows the screen and its margins are back
// at rest after every render. Without left and right margins the areas
// span the whole width, on a terminal wider and taller than the screen.
TEST(TerminalRender, ScrolledRendersStayInStep) {
  const struct {
    const char* name;
    bool margins;  // left and right margins, or whole rows in a scroll region
    int columns, rows;
  } modes[] = {{"within margins", true, 80, 25}, {"whole rows", false, 90, 27}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    std::mt19937 rng(99);
    ConsoleState state;
    for (Cell& cell : state.cells) cell = Cell{static_cast<uint8_t>('a' + rng() % 26), static_cast<uint8_t>(rng() % 8)};
    TerminalView view;
    view.marginScroll = mode.margins;
    view.rowScroll = !mode.margins;
    view.columns = mode.columns;
    view.rows = mode.rows;
    FakeTerminal term(mode.columns, mode.rows);
    term.Feed(RenderScreen(view, state));
    int scrolls = 0;
    for (int step = 0; step < 300; ++step) {
      int left = 1 + static_cast<int>(rng() % 60), right = left + 1 + static_cast<int>(rng() % (80 - left));
      if (!mode.margins) left = 1, right = ScreenColumns;
      const int top = 1 + static_cast<int>(rng() % 20), bottom = top + 2 + static_cast<int>(rng() % (24 - top));
      const int by = static_cast<int>(rng() % 7) - 3;
      const ConsoleState before = state;
      for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column) {
          const int from = row + by;
          Cell& cell = state.cells[static_cast<size_t>((row - 1) * ScreenColumns + column - 1)];
          cell = from >= top && from <= bottom
                     ? before.cells[static_cast<size_t>((from - 1) * ScreenColumns + column - 1)]
                     : Cell{static_cast<uint8_t>('A' + rng() % 26), static_cast<uint8_t>(rng() % 8)};
        }
      for (int i = static_cast<int>(rng() % 12); i > 0; --i)
        state.cells[rng() % state.cells.size()] = Cell{static_cast<uint8_t>('0' + rng() % 10), static_cast<uint8_t>(rng() % 8)};
      state.cursorVisible = rng() % 2 != 0;
      state.curX = 1 + static_cast<int>(rng() % 80);
      state.curY = 1 + static_cast<int>(rng() % 25);
      const std::string out = RenderScreen(view, state);
      scrolls += out.find(mode.margins ? "\x1b[?69h" : "r\x1b[") != std::string::npos;
      term.Feed(out);
      ExpectShows(term, state);
      ASSERT_TRUE(MarginsAtRest(term));
      for (int row = 1; row <= mode.rows; ++row)
        for (int column = 1; column <= mode.columns; ++column)
          if (row > ScreenRows || column > ScreenColumns) {
            ASSERT_EQ(term.At(column, row).bg, 49) << "beyond the screen: " << column << "," << row;
          }
      ASSERT_EQ(term.cursorVisible, state.cursorVisible);
      if (state.cursorVisible) {
        ASSERT_EQ(term.x, state.curX);
        ASSERT_EQ(term.y, state.curY);
      }
    }
    EXPECT_GT(scrolls, 50) << "the moved areas were scrolled";
  }
}

// A view across the whole screen (as the hex dump is): a frame, and rows
// 2..23 of lines each of its own, from line `first` on.
void DrawDump(ConsoleState& state, int first) {
  for (int row = 1; row <= 24; ++row) {
    Put(state, 1, row, "\xBA", 0x1B);
    Put(state, 80, row, "\xBA", 0x1B);
  }
  for (int row = 2; row <= 23; ++row) {
    const int line = first + row - 2;
    std::mt19937 rng(static_cast<unsigned>(line));
    char text[79];
    int at = snprintf(text, sizeof text, " %04X ", 0x8000 + 16 * line);
    for (int k = 0; k < 16; ++k) at += snprintf(text + at, sizeof text - static_cast<size_t>(at), " %02X", static_cast<unsigned>(rng() % 256));
    std::string padded(text);
    padded.resize(78, ' ');
    Put(state, 2, row, padded, 0x1F);
  }
}

// Without left and right margins, a view that moved across the whole width
// is scrolled in a scroll region by deleting or inserting lines, and only
// the rows brought in are drawn; on a terminal wider than the screen the
// columns beyond it keep the terminal's own background.
TEST(TerminalRender, AViewMovedAcrossTheWidthIsScrolledInAScrollRegion) {
  const struct {
    const char* name;
    int by;  // lines the view moves up (Down at its end), or down
    int columns;  // the terminal's width
    const char* verb;  // what the scroll sends: deleted (up) or inserted lines
  } cases[] = {{"one line up", 1, 80, "\x1b[M"},    {"one line down", -1, 80, "\x1b[L"},
               {"three lines up", 3, 80, "\x1b[3M"}, {"two lines down", -2, 80, "\x1b[2L"},
               {"one line up, a wide terminal", 1, 100, "\x1b[M"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleState state;
    state.cursorVisible = false;
    DrawDump(state, 40);
    TerminalView view;
    view.rowScroll = true;
    view.columns = c.columns;
    FakeTerminal term(c.columns, 25);
    term.Feed(RenderScreen(view, state));
    DrawDump(state, 40 + c.by);
    TerminalView plainView = view;
    plainView.rowScroll = false;
    const std::string plain = RenderScreen(plainView, state);
    const std::string scrolled = RenderScreen(view, state);
    term.Feed(scrolled);
    ExpectShows(term, state);
    EXPECT_TRUE(MarginsAtRest(term));
    for (int row = 1; row <= 25; ++row)
      for (int column = 81; column <= c.columns; ++column)
        ASSERT_EQ(term.At(column, row).bg, 49) << "beyond the screen: " << column << "," << row;
    int top = 0, bottom = 0;
    const size_t region = scrolled.find("r\x1b[");
    ASSERT_NE(region, std::string::npos) << "the view is scrolled: " << scrolled.substr(0, 40);
    const size_t start = scrolled.rfind("\x1b[", region);
    ASSERT_EQ(sscanf(scrolled.c_str() + start, "\x1b[%d;%dr", &top, &bottom), 2);
    EXPECT_TRUE(top >= 2 && bottom <= 23) << "within the view's lines: " << top << ".." << bottom;
    EXPECT_NE(scrolled.find(c.verb), std::string::npos);
    EXPECT_EQ(scrolled.find("\x1b[?69h"), std::string::npos) << "no left and right margins";
    EXPECT_LT(scrolled.size() * 3, plain.size()) << scrolled.size() << " vs " << plain.size();
    EXPECT_EQ(RenderScreen(view, state), "");
  }
}

// One of two panels moved: scrolling whole rows would spoil the other, so
// without left and right margins the plain rendering is taken, byte for byte.
TEST(TerminalRender, WholeRowsAreNotScrolledUnderAnUnmovedPanel) {
  ConsoleState state;
  state.cursorVisible = false;
  DrawPanels(state, 100, 118, 500, true);
  TerminalView view;
  view.rowScroll = true;
  FakeTerminal term(80, 25);
  term.Feed(RenderScreen(view, state));
  DrawPanels(state, 101, 119, 500, true);
  TerminalView plainView = view;
  plainView.rowScroll = false;
  const std::string scrolled = RenderScreen(view, state);
  EXPECT_EQ(scrolled, RenderScreen(plainView, state));
  term.Feed(scrolled);
  ExpectShows(term, state);
}

// Windows with blank lines and margins opened over one another (as help
// and dialogs are): where the terminal erases in the colour in force, runs
// of blanks are erased; the terminal shows every screen, and no render is
// longer than writing the blanks.
TEST(TerminalRender, BlankRunsAreErasedWhereThatIsShorter) {
  std::mt19937 rng(7);
  ConsoleState state;
  for (Cell& cell : state.cells) cell = Cell{static_cast<uint8_t>('a' + rng() % 26), 0x1B};
  TerminalView view, plainView;
  view.eraseRuns = true;
  FakeTerminal term(80, 25);
  term.Feed(RenderScreen(view, state));
  (void)RenderScreen(plainView, state);
  size_t erased = 0, written = 0;
  for (int step = 0; step < 200; ++step) {
    const int left = 1 + static_cast<int>(rng() % 70), right = left + static_cast<int>(rng() % (81 - left));
    const int top = 1 + static_cast<int>(rng() % 24), bottom = top + static_cast<int>(rng() % (26 - top));
    const uint8_t colour = static_cast<uint8_t>(rng() % 128);
    for (int row = top; row <= bottom; ++row) {
      const int words = static_cast<int>(rng() % 3);
      for (int column = left; column <= right; ++column) {
        const bool word = words > 0 && column > left && column - left < 4 * words + 1;
        state.cells[static_cast<size_t>((row - 1) * ScreenColumns + column - 1)] =
            Cell{static_cast<uint8_t>(word ? 'A' + rng() % 26 : ' '), colour};
      }
    }
    state.cursorVisible = rng() % 2 != 0;
    state.curX = 1 + static_cast<int>(rng() % 80);
    state.curY = 1 + static_cast<int>(rng() % 25);
    const std::string out = RenderScreen(view, state), plain = RenderScreen(plainView, state);
    term.Feed(out);
    ExpectShows(term, state);
    ASSERT_LE(out.size(), plain.size());
    erased += out.size();
    written += plain.size();
  }
  EXPECT_LT(erased * 10, written * 9) << erased << " vs " << written;
  EXPECT_FALSE(ErasesInCurrentColour("screen", nullptr));
  EXPECT_TRUE(ErasesInCurrentColour("screen-256color", "/tmp/tmux-0/default,1,0"));
  EXPECT_TRUE(ErasesInCurrentColour("xterm-256color", nullptr));
  EXPECT_TRUE(ErasesInCurrentColour("linux", nullptr));
}

TEST(TerminalRender, GraphicsAreHalfBlocksOfTheScaledFrame) {
  GraphicsFrame frame;
  frame.palette[0] = {0, 0, 0};
  frame.palette[1] = {0, 0, 42};   // blue
  frame.palette[4] = {63, 0, 0};   // bright red
  // Top half blue, bottom half red, left to right.
  for (int y = 0; y < GraphicsFrame::Height; ++y)
    for (int x = 0; x < GraphicsFrame::Width; ++x)
      frame.pixels[static_cast<size_t>(y) * GraphicsFrame::Width + x] = y < 240 ? 1 : 4;

  GraphicsView view;
  view.trueColour = true;
  FakeTerminal term(80, 25);
  term.Feed(RenderGraphics(view, frame));
  // 25 rows give 50 pixel rows; 4:3 of that is 66 columns, centred from 8.
  EXPECT_EQ(term.At(7, 5).ch, U'▀');
  EXPECT_EQ(term.At(7, 5).fg, 1000000) << "outside the picture is black";
  EXPECT_EQ(term.At(40, 5).fg, 1000000 + 0x0000AA);
  EXPECT_EQ(term.At(40, 5).bg, 1000000 + 0x0000AA);
  EXPECT_EQ(term.At(40, 20).fg, 1000000 + 0xFF0000);
  EXPECT_EQ(term.At(9, 20).bg, 1000000 + 0xFF0000);
  EXPECT_EQ(term.At(73, 20).bg, 1000000 + 0xFF0000);
  EXPECT_EQ(term.At(74, 20).bg, 1000000);
  EXPECT_FALSE(term.cursorVisible);

  EXPECT_EQ(RenderGraphics(view, frame), "") << "an unchanged frame sends nothing";
  frame.palette[1] = {0, 42, 0};  // a palette change recolours only those cells
  std::string update = RenderGraphics(view, frame);
  term.Feed(update);
  EXPECT_EQ(term.At(40, 5).fg, 1000000 + 0x00AA00);
  EXPECT_EQ(term.At(40, 20).fg, 1000000 + 0xFF0000);
  EXPECT_EQ(update.find("\x1b[2J"), std::string::npos);
  size_t blocks = 0;
  for (size_t at = update.find("\u2580"); at != std::string::npos; at = update.find("\u2580", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 66u * 13u) << "the 13 rows with blue in them, nothing else";

  // Without 24-bit colour the nearest of the 16 colours is used.
  GraphicsView plain;
  FakeTerminal term16(80, 25);
  term16.Feed(RenderGraphics(plain, frame));
  EXPECT_EQ(term16.At(40, 5).fg, 32);
  EXPECT_EQ(term16.At(40, 20).bg, 41);

  // Bright colours: yellow FFFF55 over light cyan 55FFFF, in a cell whose
  // top and bottom halves differ, take the bright codes (93 and 106).
  frame.palette[1] = {63, 63, 21};
  frame.palette[4] = {21, 63, 63};
  GraphicsView bright;
  FakeTerminal termBright(80, 25);
  termBright.Feed(RenderGraphics(bright, frame));
  EXPECT_EQ(termBright.At(40, 13).ch, U'▀');
  EXPECT_EQ(termBright.At(40, 13).fg, 93);
  EXPECT_EQ(termBright.At(40, 13).bg, 106);
  EXPECT_EQ(termBright.At(40, 20).bg, 106);
}

}  // namespace

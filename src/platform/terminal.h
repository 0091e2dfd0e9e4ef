// The terminal backend: the console shown on a Linux terminal in raw mode
// on its alternate screen, code page 437 drawn as Unicode in UTF-8, keys
// decoded from the terminal's input sequences.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

// What the terminal shows, as far as the backend knows. The render steps
// compare the console with it and bring it up to date.
struct TerminalView {
  int columns = ScreenColumns, rows = ScreenRows;  // the terminal's size
  bool trueColour = false;  // VGA colours as 24-bit RGB instead of the 16 ANSI colours
  // No colours at all (NO_COLOR): the terminal's own, with reverse video
  // and bold standing for the colours that mark something.
  bool noColour = false;
  // The locale's character set is not UTF-8: line drawing through the
  // terminal's alternate character set, ASCII for the rest.
  bool asciiOnly = false;
  bool lineDrawing = false;  // the alternate character set is in force
  bool repaint = true;      // the next render redraws every cell
  bool notice = false;      // the too-small notice is up instead of the screen
  ScreenCells cells{};      // what the cells show (meaningless while repaint)
  int colour = -1;          // the colour byte the SGR state stands for, -1 unknown
  bool cursorShown = false;
  int cursorColumn = 0, cursorRow = 0;  // the terminal's cursor, 0 = unknown
  // The terminal scrolls within left and right margins: an area that moved
  // by a few rows may be scrolled where that takes fewer bytes.
  bool marginScroll = false;
  // The terminal scrolls whole rows within top and bottom margins (a scroll
  // region and line insert and delete): where it has no left and right
  // margins, rows that moved across the whole width may be scrolled.
  bool rowScroll = false;
  // Erasing characters (ECH) leaves them in the colour in force, so a run
  // of blanks may be erased instead of written.
  bool eraseRuns = false;
};

// Whether the terminal named by TERM erases in the current background
// colour: all do but GNU screen, which is told apart from tmux by TMUX.
bool ErasesInCurrentColour(const char* term, const char* tmux);

// The bytes that bring the terminal from what the view says it shows to the
// state: only the cells that changed (all of them after a repaint), the
// colours, the cursor. Updates the view to match. Empty when nothing changed.
std::string RenderScreen(TerminalView& view, const ConsoleState& state);

// A new terminal size: the next render repaints everything (or shows the
// notice while the terminal is smaller than 80 x 25).
void ResizeTerminalView(TerminalView& view, int columns, int rows);

// The graphics screen drawn with upper half blocks, two pixel rows per
// cell, the 640 x 480 frame scaled down to fit and centred: the text-grid
// picture when libchafa cannot draw it (see BlocksShow, termgraphics.h).
struct GraphicsView {
  int columns = ScreenColumns, rows = ScreenRows;
  bool trueColour = false;
  bool repaint = true;
  std::vector<uint32_t> top, bottom;  // RGB of each cell's two halves
  int fg = -1, bg = -1;               // the SGR colours in force, -1 unknown
};
std::string RenderGraphics(GraphicsView& view, const GraphicsFrame& frame);

// Sets the character type of the locale the environment names
// (setlocale) and tells whether its character set (nl_langinfo(CODESET))
// is UTF-8. No locale at all, or one that is not installed, is the C
// locale, whose character set is ASCII.
bool LocaleSpeaksUtf8();
// How a code page 437 code is drawn without UTF-8: an ASCII character, or
// (lineDrawing true) a character of the alternate character set.
char AsciiForm(uint8_t ch, bool& lineDrawing);

// Whether the terminal announces 24-bit colour (COLORTERM).
bool AnnouncesTrueColour(const char* colorterm);

// Takes over the terminal on standard input and output: saves its modes,
// raw mode, the alternate screen, the underline cursor. nullptr with the
// reason when they are not a terminal or cannot be set up.
ConsoleBackend* StartTerminalBackend(std::string& reason);

// The environment variable that turns the mouse off ("off", "0", "no").
constexpr char MouseOverrideVariable[] = "PELMORA_MOUSE";
bool MouseAllowed(const char* value);

// How the Linux console's shift state is read (TIOCLINUX); false where it
// cannot be (not a virtual console). Tests put a double in its place before
// StartTerminalBackend.
using LinuxShiftReader = bool (*)(uint8_t& state);
void SetLinuxShiftReader(LinuxShiftReader reader);

// Undoes everything StartTerminalBackend set: SGR, cursor shape and
// visibility, the alternate screen, the terminal modes. Idempotent and
// async-signal-safe, so exit paths and signal handlers can call it.
void GiveTerminalBack();

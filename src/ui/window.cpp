/*
 * Draws framed boxes and runs the questions and messages shown in them. A question saves the
 * screen, calls DrawWindow, loops on keys until there is an answer, then restores the cells and
 * sets the window back to the full screen, because DrawWindow leaves the box as the output window.
 * Button positions, for drawing and for clicks alike, count within that window, so it must not
 * change while a question waits. ButtonDialog handles only the buttons: the box and its removal
 * belong to its caller.
 */
#include "ui/window.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "platform/dospath.h"
#include "ui/helphook.h"
#include "ui/screen.h"

namespace {

struct FrameChars {
  uint8_t topLeft, horiz, topRight, vert, bottomRight, bottomLeft;
};
// Indexed by DrawWindow's frame number, so the rows must keep the order of the frame constants.
constexpr FrameChars kFrames[3] = {
    {' ', ' ', ' ', ' ', ' ', ' '},
    {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC0},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xC8},
};

// Puts a character into a screen cell in the current colour (frames are
// drawn cell by cell, so the bottom-right corner never scrolls the box).
void PutCell(int column, int row, uint8_t ch) {
  if (column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows)
    ScreenCell(column, row) = Cell{ch, CurrentColour()};
}

// Reads one key; an extended key comes back as 256 + its code.
int ReadKey() {
  uint8_t c = ReadKeyCode();
  if (c != 0) return c;
  return 256 + ReadKeyCode();
}

// Keeps extended keys apart from characters with the same code: 0x4B alone is the letter K, 256 +
// 0x4B is Left.
constexpr int kExt = 256;

// Keys typed ahead, or the auto-repeat of the key that opened a question,
// must not answer it: wait a moment, then drop what is waiting.
void FlushTypedAhead() {
  Pause(100);
  // A second look lets a key held back for its modifier count as waiting.
  while (KeyWaiting() || KeyWaiting()) {
    // ReadKey takes both bytes of an extended key, so no half of one is left to be read as an
    // answer. The pause after it gives a held key time to repeat and be dropped too.
    ReadKey();
    Pause(20);
  }
}

void WriteButton(int x, int y, const std::string& label, int fg, int bg) {
  SetBackground(bg);
  SetForeground(fg);
  WriteAt(x, y, "[ " + label + " ]");
}

// Where a button written by WriteButton stands, in window positions.
struct ButtonPlace {
  int x, y;
  const std::string& label;
};
// Lies above every value ReadKey can return, the highest being 256 + 255 = 511.
constexpr int ButtonClicked = 1000;

// A key of a dialog with buttons: a left click on one of them gives
// ButtonClicked + its index; other clicks are passed over.
int ReadDialogKey(std::initializer_list<ButtonPlace> buttons) {
  for (;;) {
    // Mouse events are let in only while this read waits; the earlier setting is back before the
    // key is looked at.
    const bool before = AcceptMouse(true);
    const int k = ReadKey();
    AcceptMouse(before);
    if (k != kExt + Key::Mouse) return k;
    const KeyEvent m = LastMouse();
    if (m.button != MouseLeft) continue;
    int index = 0;
    for (const ButtonPlace& b : buttons) {
      const int left = Console.winLeft + b.x - 1, top = Console.winTop + b.y - 1;
      // The brackets and spaces add four cells, so "Cancel" can be clicked over ten.
      const int width = static_cast<int>(b.label.size()) + 4;
      if (m.row == top && m.column >= left && m.column < left + width) return ButtonClicked + index;
      ++index;
    }
  }
}

}  // namespace

void DrawWindow(int x, int y, int w, int h, int foreground, int background, int frame, bool shadow) {
  SetBackground(background);
  SetForeground(foreground);
  SetWindow(x, y, x + w - 1, y + h - 1);
  ClearWindow();
  // The window grows by one row only after the clearing, so the row under the box keeps its
  // contents.
  SetWindow(x, y, x + w - 1, y + h);
  if (frame == SingleFrame || frame == DoubleFrame) {
    const FrameChars& f = kFrames[frame];
    PutCell(x, y, f.topLeft);
    for (int i = 1; i < w - 1; ++i) PutCell(x + i, y, f.horiz);
    PutCell(x + w - 1, y, f.topRight);
    for (int r = 1; r < h - 1; ++r) {
      PutCell(x, y + r, f.vert);
      PutCell(x + w - 1, y + r, f.vert);
    }
    PutCell(x, y + h - 1, f.bottomLeft);
    for (int i = 1; i < w - 1; ++i) PutCell(x + i, y + h - 1, f.horiz);
    PutCell(x + w - 1, y + h - 1, f.bottomRight);
  }
  if (shadow) {
    // The shadow is two columns wide and starts one row down. For x 28, y 8, w 26, h 6 it covers
    // columns 54 and 55 in rows 9 to 13, then columns 30 to 55 in row 14.
    for (int r = y + 1; r <= y + h - 1; ++r) {
      SetShadowCell(x + w, r);
      SetShadowCell(x + w + 1, r);
    }
    if (y + h <= ScreenRows)
      for (int c = x + 2; c <= x + w + 1 && c <= ScreenColumns; ++c) SetShadowCell(c, y + h);
  }
  MoveCursor(1, 1);
}

// Outlives the box: FillPanel clears it before opening an image and afterwards reads from it why
// the image was not shown.
std::string LastMessageText;

// The box with one text line, or two when a reason is given under it.
static void MessageBoxLines(const std::string& text, const std::string& second, const std::string& topic) {
  LastMessageText = second.empty() ? text : text + " " + second;
  const int len = static_cast<int>(std::max(text.size(), second.size()));
  const int lines = second.empty() ? 1 : 2;
  // The longer line sets the width, with four cells to spare on each side. A single line of 20
  // characters gives a box 28 wide at column 27, with the text at window column 5.
  const int width = len + 8;
  DrawWindow(41 - width / 2, 10, width, 6 + lines, White, Red, SingleFrame, true);
  WriteGlyphsAt(width / 2 - static_cast<int>(text.size()) / 2 + 1, 3, text);
  if (lines == 2) WriteGlyphsAt(width / 2 - static_cast<int>(second.size()) / 2 + 1, 4, second);
  SetBackground(LightGrey);
  SetForeground(Black);
  WriteAt(width / 2 - 2, 4 + lines, "[ OK ]");
  SetBackground(Red);
  SetForeground(White);
  for (;;) {
    int k = ReadKey();
    if (k == 13 || k == 27 || k == 32) return;
    if (k == kExt + 0x3B && !topic.empty()) RequestHelp(topic);
  }
}

// Leaves the box on the screen and as the output window; ShowMessage cleans up after it.
void MessageBox(const std::string& text, const std::string& topic) { MessageBoxLines(text, {}, topic); }

void ShowMessage(const std::string& text, const std::string& topic) {
  // A save area of its own, so a message shown from inside a dialog leaves
  // the dialog's own backdrop alone.
  ScreenCells saved;
  SaveScreen(saved);
  MessageBox(text, topic);
  RestoreScreen(saved);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
}

void ShowMessageWithReason(const std::string& text, const std::string& reason, const std::string& topic) {
  if (reason.empty()) return ShowMessage(text, topic);
  ScreenCells saved;
  SaveScreen(saved);
  // A long reason is cut to 69 characters and "~"; with the parentheses that makes 72, and the box
  // 80 wide, starting at column 1.
  MessageBoxLines(text, "(" + (reason.size() > 70 ? reason.substr(0, 69) + "~" : reason) + ")", topic);
  RestoreScreen(saved);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
}

bool ButtonDialog(int x, int y, const std::string& label1, const std::string& label2, int focusBackground,
                  int normalBackground, int focusForeground, int normalForeground, const std::string& topic) {
  // Four cells of brackets and spaces and one of gap: after "Yes" at 5, which ends at 11, the
  // second button starts at 13.
  int x2 = x + static_cast<int>(label1.size()) + 5;
  bool first = true;
  auto draw = [&]() {
    WriteButton(x, y, label1, first ? focusForeground : normalForeground, first ? focusBackground : normalBackground);
    WriteButton(x2, y, label2, first ? normalForeground : focusForeground, first ? normalBackground : focusBackground);
  };
  draw();
  // Done once the buttons are visible, so that only a key pressed after they appear can answer.
  FlushTypedAhead();
  for (;;) {
    // A click on a button chooses it.
    const int k = ReadDialogKey({{x, y, label1}, {x2, y, label2}});
    if (k == ButtonClicked) return true;
    if (k == ButtonClicked + 1) return false;
    switch (k) {
      // With two buttons, Tab, Shift+Tab, Left and Right all come to the same swap of focus.
      case 9:
      case kExt + 0x0F:
      case kExt + 0x4B:
      case kExt + 0x4D:
        first = !first;
        draw();
        break;
      case 13:
      case 32:
        return first;
      // Esc counts as the second button, wherever the focus is.
      case 27:
        return false;
      case kExt + 0x3B:
        if (!topic.empty()) RequestHelp(topic);
        break;
      default:
        break;
    }
  }
}

static int Centre(int width, const std::string& s) { return width / 2 - static_cast<int>(s.size()) / 2 + 1; }

bool ConfirmOverwrite(const std::string& path) {
  // With no file there is nothing to ask, and the caller may write.
  if (!FileExists(path)) return true;
  // The shared backdrop holds one screen, so a dialog that still needs its own copy there must not
  // be open underneath.
  SaveScreen(ScreenBackdrop);
  std::string shown = path;
  // Keeps both ends of a long path, 29 + 2 + 30 = 61 characters, so the file name at the end stays
  // in view.
  if (shown.size() > 61) shown = shown.substr(0, 29) + ".." + shown.substr(shown.size() - 30);
  std::string line1 = "The file \"" + shown + "\"";
  // The narrowest box is set by the 39 characters of the third line plus 8. At most, line1 has 61
  // + 11 = 72 characters, which gives 80.
  int width = line1.size() < 40 ? 47 : static_cast<int>(line1.size()) + 8;
  DrawWindow(41 - width / 2, 8, width, 9, White, Red, SingleFrame, true);
  const std::string line2 = "already exists.";
  const std::string line3 = "Do you wish to write over the old file?";
  WriteAt(Centre(width, line1), 3, line1);
  WriteAt(Centre(width, line2), 4, line2);
  WriteAt(Centre(width, line3), 5, line3);
  // The buttons take 13 and 10 cells with one between, 24 in all.
  int bx = (width - 24) / 2;
  bool overwrite = true;
  auto draw = [&]() {
    WriteButton(bx, 7, "Overwrite", overwrite ? Black : White, overwrite ? LightGrey : Red);
    WriteButton(bx + 14, 7, "Cancel", overwrite ? White : Black, overwrite ? Red : LightGrey);
  };
  draw();
  bool result = false;
  // Must match the labels drawn above, as their lengths decide where a click counts.
  const std::string overwriteLabel = "Overwrite", cancelLabel = "Cancel";
  for (bool done = false; !done;) {
    const int k = ReadDialogKey({{bx, 7, overwriteLabel}, {bx + 14, 7, cancelLabel}});
    switch (k) {
      case ButtonClicked:
      case ButtonClicked + 1:
        result = k == ButtonClicked;
        done = true;
        break;
      case kExt + 0x4B:
      case kExt + 0x4D:
        overwrite = !overwrite;
        draw();
        break;
      case 13:
        // Enter takes the button in focus, at first Overwrite.
        result = overwrite;
        done = true;
        break;
      case 27:
        result = false;
        done = true;
        break;
      case kExt + 0x3B:
        RequestHelp("OverWrite");
        break;
      default:
        break;
    }
  }
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return result;
}

// The three buttons of a question on one row of the current window: Tab and
// the arrows move the focus, Enter (and Space where asked) takes it, Esc the
// last; returns the button's index.
static int ChooseOfThree(int row, std::array<int, 3> xs, const std::string (&labels)[3], bool spaceTakes,
                         const char* helpTopic) {
  int focus = 0;
  auto draw = [&]() {
    for (int i = 0; i < 3; ++i)
      WriteButton(xs[i], row, labels[i], focus == i ? Black : White, focus == i ? LightGrey : Red);
  };
  draw();
  for (;;) {
    const int k = ReadDialogKey({{xs[0], row, labels[0]}, {xs[1], row, labels[1]}, {xs[2], row, labels[2]}});
    if (k >= ButtonClicked && k <= ButtonClicked + 2) return k - ButtonClicked;
    switch (k) {
      case 9:
      case kExt + 0x4D:
        focus = (focus + 1) % 3;
        draw();
        break;
      case kExt + 0x0F:
      // Adding 2 modulo 3 steps back without going negative: from 0 to 2.
      case kExt + 0x4B:
        focus = (focus + 2) % 3;
        draw();
        break;
      case 32:
        if (spaceTakes) return focus;
        break;
      case 13: return focus;
      // Both callers put the button that gives up the action last, and Esc relies on that order.
      case 27: return 2;
      case kExt + 0x3B: RequestHelp(helpTopic); break;
      default: break;
    }
  }
}

int ConfirmAppend(const std::string& path) {
  // Returns 0 to append, 1 to overwrite and 2 to cancel; a file that does not exist counts as 1, a
  // plain write.
  if (!FileExists(path)) return 1;
  SaveScreen(ScreenBackdrop);
  std::string shown = path;
  if (shown.size() > 61) shown = shown.substr(0, 29) + ".." + shown.substr(shown.size() - 30);
  const std::string line1 = "The file \"" + shown + "\"";
  const int width = line1.size() < 44 ? 51 : static_cast<int>(line1.size()) + 8;
  DrawWindow(41 - width / 2, 8, width, 9, White, Red, SingleFrame, true);
  const std::string line2 = "already exists.";
  const std::string line3 = "Add the files after it, or write over it?";
  WriteAt(Centre(width, line1), 3, line1);
  WriteAt(Centre(width, line2), 4, line2);
  WriteAt(Centre(width, line3), 5, line3);
  const std::string labels[3] = {"Append", "Overwrite", "Cancel"};
  // The buttons are 10, 13 and 10 cells with gaps of two, 37 in all; in a box of 51 they start at
  // 7, 19 and 34.
  const int bx = (width - 37) / 2;
  const int result = ChooseOfThree(7, {bx, bx + 12, bx + 27}, labels, false, "OverWrite");
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return result;
}

int ConfirmSave(const std::string& title) {
  // Uses the editor's save area, so a backdrop held in ScreenBackdrop stays intact.
  SaveScreen(EditorBackdrop);
  DrawWindow(22, 9, 38, 6, White, Red, DoubleFrame, true);
  // Centres the title over the top frame line: six letters start with their leading space at
  // column 16 of 38.
  WriteAt(19 - static_cast<int>(title.size()) / 2, 1, " " + title + " ");
  WriteAt(6, 3, "Do you wish to save changes?");
  // The order is the return value: 0 saves, 1 does not, 2 goes on editing and is also what Esc
  // gives.
  const std::string labels[3] = {"Save", "No", "Continue"};
  FlushTypedAhead();
  const int result = ChooseOfThree(4, {5, 15, 23}, labels, true, "ConfirmSave");
  RestoreScreen(EditorBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return result;
}

void ShowCantOpenFile(const std::string& name) { ShowMessage("Can't open the file \"" + name + "\".", "FileNotFound"); }
void ShowDirectoryNotFound() { ShowMessage("Directory not found.", "DirNotFound"); }
void ShowRemoveReadOnly() { ShowMessage("Please remove \"read only\" protection.", "RemoveRO"); }

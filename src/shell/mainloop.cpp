#include "shell/mainloop.h"

#include <chrono>

#include "help/help.h"
#include "panels/drives.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "shell/dispatch.h"
#include "shell/favourites.h"
#include "shell/findresults.h"
#include "shell/keybar.h"
#include "shell/navigation.h"
#include "shell/quicksearch.h"
#include "shell/selection.h"
#include "ui/screen.h"
#include "ui/window.h"

MainLoopState Loop;

bool QuitConfirmation() {
  SaveScreen(ScreenBackdrop);
  DrawWindow(30, 9, 22, 7, White, Red, DoubleFrame, true);
  WriteAt(9, 1, " Quit ");
  WriteAt(6, 3, "Are you sure?");
  bool yes = ButtonDialog(5, 5, "Yes", "No", LightGrey, Red, Black, White, "");
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  RestoreScreen(ScreenBackdrop);
  return yes;
}

void SwitchPanel() {
  ActivePanel = ActivePanel == LeftPanel ? RightPanel : LeftPanel;
  Panel& p = Active();
  std::string checked = ValidateDirectory(p.directory);
  if (checked != p.directory) {
    p.directory = checked;
    p.drive = DriveNumberOf(checked);
    if (p.imageMode)
      GoParent();
    else
      RereadPanel();
  }
  DrawPanel(LeftPanelState);
  DrawPanel(RightPanelState);
  DrawKeyBar(false);
}

void DispatchCommand(int slot) {
  if (slot < 1 || slot > 10) return;
  int code = KeyBar[static_cast<size_t>(slot)];
  Loop.lastCommand = code;
  switch (code) {
    case 1:
      // A tape panel has a section of its own.
      ShowHelp(Active().imageMode && Active().readOnly == ReadOnlyReason::Tape ? "Tapes" : "MAIN");
      break;
    case 2:
      FavouritesDialog();
      break;
    case 10:
      Loop.quit = true;
      break;
    case 11:
      ChooseDrive(LeftPanelState);
      break;
    case 12:
      ChooseDrive(RightPanelState);
      break;
    default:
      // The subsystems' own commands; a code none of them has does nothing.
      if (!DispatchFileopsCommand(code) && !DispatchViewerCommand(code) && !DispatchFindCommand(code))
        DispatchDiskeditCommand(code);
      break;
  }
}

void HandleMainKey(int ch, int scan) {
  if (Active().findResults && HandleResultsKey(ch, scan)) return;
  if (ch != 0) {
    switch (ch) {
      case 9:
        SwitchPanel();
        break;
      case 13:
        EnterEntry();
        break;
      case 8:
        GoParent();
        break;
      case 28:
        GoRoot();
        break;
      case 18:
        RereadPanel();
        break;
      case 27:
        if (QuitConfirmation()) Loop.quit = true;
        break;
      case '*':
        InvertSelection();
        break;
      case '+':
        SelectByMask();
        break;
      case '-':
        DeselectByMask();
        break;
      default:
        if (ch >= '0' && ch <= '9') GoFavourite(static_cast<char>(ch));
        break;
    }
    return;
  }
  if (const char letter = QuickSearchLetter(static_cast<uint8_t>(scan)); letter != 0) {
    QuickSearch(letter);
  } else if (scan >= 0x3B && scan <= 0x44) {
    DispatchCommand(scan - 0x3B + 1);
  } else if (scan >= 0x68 && scan <= 0x71) {
    DispatchCommand(scan - 0x68 + 1);
  } else if (scan >= 0x78 && scan <= 0x80) {
    StoreFavourite(static_cast<char>('1' + scan - 0x78));
  } else if (scan == 0x81) {
    StoreFavourite('0');
  } else {
    switch (scan) {
      case 0x48: CursorUp(); break;
      case 0x50: CursorDown(); break;
      case 0x49: PageUp(); break;
      case 0x51: PageDown(); break;
      case 0x47: CursorHome(); break;
      case 0x4F: CursorEnd(); break;
      case 0x84: GoParent(); break;
      case 0x52: ToggleSelection(); break;
      case 0x53: DispatchDeleteKey(); break;
      default: break;
    }
  }
}

namespace {

// Two clicks on the same row within this time are a double click.
constexpr int64_t DoubleClickMs = 500;
// Rows the wheel moves the cursor per notch.
constexpr int WheelRows = 3;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int KeyBarSlotAt(int column) {
  if (column < 1 || column > ScreenColumns) return 0;
  if (column >= 73) return 10;  // " 10" begins at 72
  return (column + 7) / 8;      // slot k: its digit at 8k-7 to its label's end
}

void HandleMainMouse(const KeyEvent& press, int64_t nowMs) {
  if (press.button == MouseWheelUp || press.button == MouseWheelDown) {
    for (int i = 0; i < WheelRows; ++i) {
      if (press.button == MouseWheelUp) CursorUp();
      else CursorDown();
    }
    return;
  }
  if (press.button != MouseLeft) return;
  if (press.row == ScreenRows) {
    DispatchCommand(KeyBarSlotAt(press.column));
    return;
  }
  // The rows of a panel's list.
  if (press.row < 3 || press.row > 21 || press.column < 1 || press.column > ScreenColumns) return;
  const int column = press.column < RightPanel ? LeftPanel : RightPanel;
  if (column != ActivePanel) SwitchPanel();
  Panel& p = Active();
  if (p.column != column) return;
  const int entry = p.top + (press.row - 3);
  if (entry < 1 || entry > EntryCount(p)) return;
  const bool twice = Loop.lastClickPanel == column && Loop.lastClickEntry == entry && p.cursor == entry &&
                     nowMs - Loop.lastClickMs <= DoubleClickMs;
  p.cursor = entry;
  DrawPanel(p);
  if (twice) {
    Loop.lastClickPanel = Loop.lastClickEntry = 0;
    // Find file's results open a hit as Enter does there.
    if (!p.findResults || !HandleResultsKey(13, 0)) EnterEntry();
    return;
  }
  Loop.lastClickPanel = column;
  Loop.lastClickEntry = entry;
  Loop.lastClickMs = nowMs;
}

void MainLoop() {
  Loop.quit = false;
  // Mouse presses reach the panel screen's own reads; the commands it runs
  // read theirs as they choose.
  const bool mouseBefore = AcceptMouse(true);
  while (!Loop.quit) {
    if (KeyAlreadyWaiting() || KeyWaiting()) {
      int ch = ReadKeyCode();
      int scan = ch == 0 ? ReadKeyCode() : 0;
      AcceptMouse(false);
      if (ch == 0 && scan == Key::Mouse)
        HandleMainMouse(LastMouse(), NowMs());
      else
        HandleMainKey(ch, scan);
      AcceptMouse(true);
      continue;
    }
    bool shiftCtrl = ShiftState(ModShift | ModCtrl);
    if (shiftCtrl != Loop.shiftCtrlLatch) {
      Loop.shiftCtrlLatch = shiftCtrl;
      DrawKeyBar(false);
    }
    bool alt = ShiftState(ModAlt);
    if (alt != Loop.altLatch) {
      Loop.altLatch = alt;
      DrawKeyBar(false);
    }
    // Nothing to do until a key or a modifier change arrives. Where held
    // modifiers cannot be seen by themselves, that means sleeping until
    // input comes: no wake-ups while nothing happens.
    IdleWait(ModifiersChangeAlone() ? 250 : -1);
  }
  AcceptMouse(mouseBefore);
}

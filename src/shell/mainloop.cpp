#include "shell/mainloop.h"

#include "help/help.h"
#include "panels/drives.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "shell/dispatch.h"
#include "shell/favourites.h"
#include "shell/keybar.h"
#include "shell/navigation.h"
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
      ShowHelp("MAIN");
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
      if (!DispatchFileopsCommand(code) && !DispatchViewerCommand(code)) DispatchDiskeditCommand(code);
      break;
  }
}

void HandleMainKey(int ch, int scan) {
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
  if (scan >= 0x3B && scan <= 0x44) {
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

void MainLoop() {
  Loop.quit = false;
  while (!Loop.quit) {
    if (KeyWaiting()) {
      int ch = ReadKeyCode();
      int scan = ch == 0 ? ReadKeyCode() : 0;
      HandleMainKey(ch, scan);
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
}

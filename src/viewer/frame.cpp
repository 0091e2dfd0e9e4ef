/*
 * Carries the hex dump and Z80 views from loading a file's bytes to saving or dropping the
 * changes. RunEditableView fills the buffer in Session and runs a view, which offers its keys to
 * HandleViewMenuKey first. That function picks an item in Session.menuItem, runs it through
 * ViewMenu and calls back into the view to redraw or edit. Edits stay in the buffer, marked by
 * Session.modified, until SaveChanges writes them to the image. Session.keepBuffer tells a switch
 * between the two views from a real exit.
 */
#include "viewer/frame.h"

#include <new>

#include "platform/keyboard.h"
#include "ui/cutwrite.h"
#include "ui/helphook.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "viewer/cells.h"
#include "viewer/menucmds.h"
#include "viewer/session.h"
#include "viewer/session_core.h"

namespace {

constexpr uint8_t kVert = 0xB3;  // │

// The menu's items; item 4 names the other view and is set by the
// loading frame.
constexpr const char* kMenuItems[8] = {
    " Change origin address ", " Go to address    (F8) ", " Find             (F7) ",
    " Search next      (F3) ", nullptr,                   " Address swap     (F5) ",
    " Edit             (F4) ", " Save changes     (F2) ",
};

// Item 4 has a null entry in the table and must be answered from the session, since a std::string
// cannot be built from a null pointer.
std::string MenuItemText(int item) {
  if (item == 4) return Session.switchItemText;
  return kMenuItems[item];
}

void DrawMenuItems() {
  for (int i = 0; i < 8; ++i) {
    SetBackground(i == Session.menuItem ? Black : Magenta);
    SetForeground(White);
    WriteAt(5, 3 + i, MenuItemText(i));
  }
}

// The file's name as the title shows it: control and upper codes as "?".
std::string ShownFileName() {
  std::string name = Session.entry.name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return "No name";
  for (char& c : name) {
    const auto u = static_cast<uint8_t>(c);
    if (u < 32 || u > 127) c = '?';
  }
  return "\"" + name + "\"";
}

}  // namespace

int ReadViewKey() {
  const uint8_t c = ReadKeyCode();
  if (c != 0) return c;
  // Extended codes are lifted to 256 and above, so they cannot collide with the plain characters 1
  // to 255.
  return ExtKey + ReadKeyCode();
}

void SetPageColours() { SetColour(ViewColour::Page); }

void DrawSaveMarker() {
  PutCells(76, 1, "SAVE", ViewColour::SaveMark);
  SetPageColours();
}

void WipeSaveMarker() {
  PutCells(76, 1, "    ", ViewColour::Bar);
  SetPageColours();
}

void MarkModified() {
  if (!Session.modified) DrawSaveMarker();
  Session.modified = true;
}

void DrawViewerFrame(const std::string& title, bool leftRight, bool menu) {
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetPageColours();
  ClearWindow();
  FillCells(1, 1, ScreenColumns, ' ', ViewColour::Bar);
  FillCells(1, ScreenRows, ScreenColumns, ' ', ViewColour::Bar);

  std::string line = title;
  line += "  ";
  line += static_cast<char>(kVert);
  line += "  " + Session.imageKind + ":" + Session.imageName + "   ";
  line += static_cast<char>(kVert);
  line += "  FILE:" + ShownFileName();
  PutCells(2, 1, line, ViewColour::Bar);
  // Drawn after the title line, so that a long title cannot cover the marker.
  if (Session.modified) DrawSaveMarker();

  // The key line, piece by piece in its two colours.
  int column = 2;
  // Each piece starts where the one before ended: "Use keys:  " has 11 characters from column 2,
  // so the arrows start at 13. WriteViewKeyLine in the hex view repeats the resulting columns as
  // constants and must follow a change here.
  auto put = [&](std::string_view text, uint8_t colour) {
    PutCells(column, ScreenRows, text, colour);
    column += static_cast<int>(text.size());
  };
  const std::string vert(1, static_cast<char>(kVert));
  put("Use keys:  ", ViewColour::Bar);
  put("\x18  \x19  ", ViewColour::BarKey);
  if (leftRight) put("\x1B  \x1A  ", ViewColour::BarKey);
  put("PgUp  PgDn  Home  End", ViewColour::BarKey);
  if (!leftRight && menu) put("  Tab", ViewColour::BarKey);
  put("  " + vert + "  Press ", ViewColour::Bar);
  put("Esc", ViewColour::BarKey);
  put(" to exit", ViewColour::Bar);
  if (menu) {
    put("  " + vert + "  ", ViewColour::Bar);
    put("F9", ViewColour::BarKey);
    put(" Menu", ViewColour::Bar);
  }
  SetPageColours();
}

// A result of 13 tells the caller to go on with the item, 27 that nothing is left to do. The
// screen is saved and put back around the item's action too, so the caller has to redraw the page
// if the action changed it. SaveChanges uses the same EditorBackdrop and must therefore run after
// this function has returned.
int ViewMenu(bool preselected) {
  SaveScreen(EditorBackdrop);
  int result = 13;
  if (!preselected) {
    CursorOff();
    DrawWindow(25, 8, 31, 12, White, Magenta, DoubleFrame, true);
    WriteAt(10, 1, " View menu ");
    DrawMenuItems();
    result = 0;
    while (result == 0) {
      const int key = ReadViewKey();
      int item = Session.menuItem;
      switch (key) {
        case 13:
        case 27:
          result = key;
          break;
        // Adding 7 modulo 8 is one step up without a negative value: item 0 goes to 7, item 3 to
        // 2.
        case ExtKey + Key::Up: item = (item + 7) % 8; break;
        case ExtKey + Key::Down: item = (item + 1) % 8; break;
        case ExtKey + Key::Home: item = 0; break;
        case ExtKey + Key::End: item = 7; break;
        case ExtKey + Key::F1: RequestHelp("ViewMenu"); break;
        // A function key picks its item and closes the menu at once, as if Enter had been pressed
        // on it.
        case ExtKey + Key::F2: item = 7; result = 13; break;
        case ExtKey + Key::F3: item = 3; result = 13; break;
        case ExtKey + Key::F4: item = 6; result = 13; break;
        case ExtKey + Key::F5: item = 5; result = 13; break;
        case ExtKey + Key::F6: item = 4; result = 13; break;
        case ExtKey + Key::F7: item = 2; result = 13; break;
        case ExtKey + Key::F8: item = 1; result = 13; break;
        default: break;
      }
      // The choice is kept in the session, so the next opening of the menu starts on it. It is
      // redrawn only while the menu stays open.
      if (item != Session.menuItem) {
        Session.menuItem = item;
        if (result == 0) DrawMenuItems();
      }
    }
  }
  if (result == 13) {
    switch (Session.menuItem) {
      case 0: ChangeOrigin(); break;
      case 1: GotoAddress(); break;
      // An action that returns false turns the result into 27, and the caller then skips its
      // redraw.
      case 2: if (!ViewFind()) result = 27; break;
      case 3: if (!ViewSearchNext()) result = 27; break;
      case 5: if (!AddressSwap()) result = 27; break;
      // The write itself is left to the caller; without changes the choice counts as Esc.
      case 7: if (!Session.modified) result = 27; break;
      default: break;  // 4 and 6: the calling view acts on them
    }
  }
  RestoreScreen(EditorBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetPageColours();
  return result;
}

bool SaveChanges(bool ask) {
  if (!Session.modified) return true;
  if (ask) {
    SaveScreen(EditorBackdrop);
    DrawWindow(23, 9, 36, 6, White, Red, DoubleFrame, true);
    WriteAt(12, 1, " Save changes ");
    WriteAt(5, 3, "Do you wish to save changes?");
    const bool save = ButtonDialog(10, 4, "Save", "Cancel", LightGrey, Red, Black, White, "SaveChanges");
    SetWindow(1, 1, ScreenColumns, ScreenRows);
    RestoreScreen(EditorBackdrop);
    SetPageColours();
    // Declining is no failure: the changes and the modified flag stay, and the result is still
    // true.
    if (!save) return true;
  }
  // A cut write of the image is finished first; when that changed the
  // image, what is shown is no longer what it holds, and nothing is saved.
  bool finished = false;
  if (!FinishCutWrite(Session.imagePath, Session.imageName, &finished)) return false;
  if (finished) {
    ShowMessage("The image was changed by finishing a cut write: view it again.", "Recovery");
    return false;
  }
  int error = 0;
  // The span covers fileLength bytes only, so the spare bytes at the end of the buffer never reach
  // the image.
  const SaveResult r = WriteViewedBytes(Session.imagePath, Session.dataOffset,
                                        std::span<const uint8_t>(FileBytes(), Session.fileLength), &error);
  switch (r) {
    case SaveResult::Saved:
      Session.modified = false;
      WipeSaveMarker();
      return true;
    case SaveResult::ReadOnly: ShowRemoveReadOnly(); break;
    case SaveResult::CantOpen: ShowCantOpenFile(Session.imageName); break;
    case SaveResult::WriteFailed: ShowMessage("Disk write error.", "WriteError"); break;
  }
  SetPageColours();
  return false;
}

// Answer 0 saves without asking a second time, 1 drops the changes, and anything else stays in the
// view.
bool LeaveEditedView() {
  switch (ConfirmSave("Edit")) {
    case 0:
      // A save that fails keeps the changes and the view.
      return !SaveChanges(false);
    case 1:
      // The flag must be cleared here, as the caller frees the buffer next and the changes it
      // stands for are gone.
      Session.modified = false;
      return false;
    default:
      return true;
  }
}

// Ends without setting the window back; the caller does that, as RunEditableView shows.
void NotEnoughMemoryBox() {
  CursorOff();
  DrawWindow(29, 10, 25, 7, White, Red, SingleFrame, true);
  WriteAt(5, 3, "Not enough memory");
  SetBackground(LightGrey);
  SetForeground(Black);
  WriteAt(10, 5, "[ OK ]");
  for (;;) {
    const int key = ReadViewKey();
    if (key == 13 || key == 27 || key == 32) return;
  }
}

MenuKeyResult HandleViewMenuKey(int key, const EditableView& view) {
  switch (key) {
    case ExtKey + Key::F2:
      Session.menuItem = 7;
      if (ViewMenu(true) == 13) SaveChanges(true);
      return MenuKeyResult::Stay;
    case ExtKey + Key::F3:
    case ExtKey + Key::F5:
    case ExtKey + Key::F7:
      // F3 runs item 3, F5 item 5 and F7 item 2. The page is redrawn only on 13, because ViewMenu
      // has already put the old screen back.
      Session.menuItem = key == ExtKey + Key::F3 ? 3 : key == ExtKey + Key::F5 ? 5 : 2;
      if (ViewMenu(true) == 13) view.drawPage();
      return MenuKeyResult::Stay;
    case ExtKey + Key::F4:
      Session.menuItem = 6;
      if (ViewMenu(true) == 13) view.runEditor();
      return MenuKeyResult::Stay;
    case ExtKey + Key::F6:
      Session.menuItem = 4;
      // Must be set before the switch: RunEditableView reads it to skip the question about changes
      // and to leave the loaded bytes for the other view.
      Session.keepBuffer = true;
      return MenuKeyResult::Switch;
    case ExtKey + Key::F8:
      Session.menuItem = 1;
      ViewMenu(true);
      view.drawPage();
      return MenuKeyResult::Stay;
    case ExtKey + Key::F9:
      // 27 comes from Esc as well as from an item that had nothing to do; in both cases the
      // restored screen is still right.
      if (ViewMenu(false) == 13) {
        switch (Session.menuItem) {
          case 4:
            Session.keepBuffer = true;
            return MenuKeyResult::Switch;
          case 6: view.runEditor(); break;
          case 7: SaveChanges(true); break;
          default: view.drawPage(); break;
        }
      }
      return MenuKeyResult::Stay;
    case ExtKey + Key::F1:
      RequestHelp(view.helpTopic);
      return MenuKeyResult::Stay;
    case 27:
      // With the flag off, RunEditableView asks about unsaved changes and then frees the bytes.
      Session.keepBuffer = false;
      return MenuKeyResult::Leave;
    default:
      // The view goes on to try the key as a scrolling key.
      return MenuKeyResult::NotMine;
  }
}

int RunEditableView(int mode) {
  Session.switchItemText = mode == ViewHexDump ? " Z80 instructions (F6) " : " HEX dump         (F6) ";
  // Runs only for a fresh file. After a switch the buffer, origin, search position and unsaved
  // changes are taken over as they are.
  if (!Session.keepBuffer) {
    Session.searchPosition = 0;
    Session.fileLength = ViewFileLength(Session.catalogue);
    // The nothrow form gives null instead of an exception, which the next test relies on. The
    // buffer is zeroed and has 4 bytes beyond fileLength, so even an empty file gets an
    // allocation.
    Session.fileBuffer.reset(new (std::nothrow) uint8_t[Session.fileLength + 4u]());
    if (!Session.fileBuffer) {
      NotEnoughMemoryBox();
      SetWindow(1, 1, ScreenColumns, ScreenRows);
      return ViewEnd;
    }
    Session.origin = ViewOrigin(Session.catalogue);
    int error = 0;
    if (!ReadViewedBytes(Session.imagePath, Session.dataOffset,
                         std::span<uint8_t>(FileBytes(), Session.fileLength), &error)) {
      // The image went away or lost its tail since the panel listed it.
      if (error == ErrReadFault)
        ShowMessage("Wrong format of the TRD file.", "WrongTRD");
      else
        ShowCantOpenFile(Session.imageName);
      Session.fileBuffer.reset();
      return ViewEnd;
    }
  }
  // Cleared before the view runs, so that finding it set afterwards can only mean a switch.
  Session.keepBuffer = false;
  for (;;) {
    const int next = mode == ViewHexDump ? HexDumpView() : Z80View();
    if (Session.keepBuffer) return next;
    // Staying, or a save that failed, runs the view again on the same buffer.
    if (Session.modified && LeaveEditedView()) continue;
    break;
  }
  Session.fileBuffer.reset();
  return ViewEnd;
}

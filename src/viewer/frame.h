// What the views share: the title and key lines, the SAVE marker, the View
// menu of the hex dump and Z80 views with its keys, saving changes, the
// question on leaving an edited view, and the frame that loads the file's
// bytes for those two views.
#pragma once
#include <cstdint>
#include <string>

// Keys as the views read them: a character, or ExtKey + the extended code.
constexpr int ExtKey = 256;
int ReadViewKey();

// Clears the screen light cyan on blue, draws the title line (the view's
// title, the image, the file's name, SAVE when changes wait) and the key
// line; the arrows left and right with leftRight, "Tab" and "F9 Menu" as
// the menu flag says. Leaves light cyan on blue current.
void DrawViewerFrame(const std::string& title, bool leftRight, bool menu);
// "SAVE" at column 76 of row 1, red and blinking on cyan, and the wiping
// of it; both leave light cyan on blue current.
void DrawSaveMarker();
void WipeSaveMarker();
// Sets the modified flag; the first change draws the SAVE marker.
void MarkModified();
// Light cyan on blue, the colours of every page.
void SetPageColours();

// The View menu: shown (or, preselected, run at once with the item the
// caller set); runs the item's own action and returns 13 or 27.
int ViewMenu(bool preselected);
// Writes the changes into the image, after asking when `ask` is set;
// nothing when there are none. False when a save was wanted and failed
// (the changes stay, a message has been shown).
bool SaveChanges(bool ask);
// The question on leaving a view with changes: true to stay in the view.
bool LeaveEditedView();
// "Not enough memory", closed by Enter, Esc or Space.
void NotEnoughMemoryBox();

// The keys that the hex dump and the Z80 view share (F1 to F9, Esc).
struct EditableView {
  int otherView;           // the view F6 switches to
  const char* helpTopic;   // F1
  void (*drawPage)();      // redraws the page rows
  void (*runEditor)();     // F4, menu item 6
};
enum class MenuKeyResult { NotMine, Stay, Leave, Switch };
MenuKeyResult HandleViewMenuKey(int key, const EditableView& view);

// Runs the hex dump (4) or the Z80 view (5) inside the loading frame: loads
// the file's bytes unless the other view hands them over, runs the view,
// asks about changes when it is left. Returns the next view, or ViewEnd.
int RunEditableView(int mode);
// The views themselves, run by the loading frame.
int HexDumpView();
int Z80View();

// Their pages and scrolling keys, on Session: the rows drawn from
// topOffset, and the first byte a key of the view moves the page to (the
// same one when the key changes nothing).
void DrawHexPage();
uint32_t HexScrolledTop(int key, uint32_t top, uint32_t length);
// Rows 2 up to (not including) lastRow: 25 for the view, 22 above the editor.
void DrawZ80Page(int lastRow);
uint32_t Z80ScrolledTop(int key, uint32_t top, uint32_t length);

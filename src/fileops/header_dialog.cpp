/*
 * Lets the user edit the catalogue entry under the cursor in a text-mode form. HeaderDialog reads
 * the entry into a HeaderEdit, copies it into a HeaderForm, and runs EditFields, which moves
 * between the fields and takes each text as the field is left. When the form is accepted on a
 * writable image, the entry goes back through WriteHeaderEdit and the panels showing the image are
 * opened again. The form is a working copy: until that write nothing reaches the image, so
 * cancelling just drops it.
 */
#include "fileops/header_dialog.h"

#include <string>
#include <vector>

#include "fileops/header_core.h"
#include "fileops/image_dialog_support.h"
#include "panels/panel.h"
#include "ui/helphook.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

constexpr int ValueColumn = 19;

// The name is held twice: as trimmed text here and as padded bytes in entry. TakeField updates
// both together.
struct HeaderForm {
  CatalogueEntry entry;
  std::string name;  // the name as edited, without trailing spaces
  bool hasLine = false;
  uint16_t line = NoAutostartLine;
  int r = 5;  // row of the start field
};

// Name and Type share row 3. The numeric fields hang on r, two rows apart, so with r = 5 the first
// track is on row 13, and with r = 7, below a Line field, on row 15.
int RowOf(const HeaderForm& form, HeaderField field) {
  switch (field) {
    case HeaderField::Name:
    case HeaderField::Type: return 3;
    case HeaderField::Line: return 5;
    case HeaderField::Start: return form.r;
    case HeaderField::Length: return form.r + 2;
    case HeaderField::Sectors: return form.r + 4;
    case HeaderField::FirstSector: return form.r + 6;
    case HeaderField::FirstTrack: return form.r + 8;
  }
  return 3;
}

// Cyan cells cleared in front of each value: the field's input length and
// one more.
int BlankWidth(HeaderField field) { return HeaderRange(field).inputLength + 1; }

std::string FieldText(const HeaderForm& form, HeaderField field) {
  switch (field) {
    case HeaderField::Name: return form.name;
    case HeaderField::Type: return std::string(1, static_cast<char>(form.entry.type));
    case HeaderField::Line: return LineText(form.line);
    default: return std::to_string(HeaderNumber(field, form.entry));
  }
}

void DrawValue(const HeaderForm& form, HeaderField field) {
  SetBackground(Cyan);
  SetForeground(Black);
  // The type is one cell that its new character overwrites. The other values can get shorter, so
  // their cells are blanked first: "5" after "255" would otherwise leave "555".
  if (field == HeaderField::Type) {
    WriteGlyphsAt(29, 3, FieldText(form, field));
  } else {
    WriteAt(ValueColumn, RowOf(form, field), std::string(static_cast<size_t>(BlankWidth(field)), ' '));
    WriteGlyphsAt(ValueColumn, RowOf(form, field), FieldText(form, field));
  }
  SetBackground(LightGrey);
}

void DrawDialog(const HeaderForm& form, const std::vector<HeaderField>& fields) {
  // A Line field makes the window two rows taller and starts it one row higher: 17 rows from row 5
  // instead of 15 from row 6.
  const int h = form.hasLine ? 1 : 0;
  DrawWindow(24, 6 - h, 34, 15 + 2 * h, Black, LightGrey, DoubleFrame, true);
  WriteAt(14, 1, " Header ");
  WriteAt(13, 3, "Name:");
  WriteAt(28, 3, "< >");
  if (form.hasLine) WriteAt(13, 5, "Line:");
  WriteAt(12, form.r, "Start:");
  WriteAt(11, form.r + 2, "Length:");
  WriteAt(10, form.r + 4, "Sectors:");
  WriteAt(5, form.r + 6, "First sector:");
  WriteAt(6, form.r + 8, "First track:");
  // The name shows its 8 bytes as stored before it is edited without its
  // trailing spaces.
  SetBackground(Cyan);
  SetForeground(Black);
  WriteGlyphsAt(ValueColumn, 3, std::string(form.entry.name.begin(), form.entry.name.end()) + " ");
  SetBackground(LightGrey);
  for (HeaderField field : fields)
    if (field != HeaderField::Name) DrawValue(form, field);
}

// The type is edited in place, one key at a time; returns the key that
// ended it (13, 27, 9 or 15).
int EditType(HeaderForm& form) {
  CursorOn();
  for (;;) {
    SetBackground(Cyan);
    SetForeground(Black);
    WriteGlyphsAt(29, 3, std::string(1, static_cast<char>(form.entry.type)));
    SetBackground(LightGrey);
    MoveCursor(29, 3);
    // A zero byte announces a second code. Of these, 0x0F is returned as 15, which EditFields
    // takes as a step backwards, and 0x3B opens the help; the rest are swallowed so that they
    // cannot become the type.
    const uint8_t c = ReadKeyCode();
    if (c == 0) {
      const uint8_t k = ReadKeyCode();
      if (k == 0x0F) {
        CursorOff();
        return 15;
      }
      if (k == 0x3B) {
        CursorOff();
        RequestHelp("Header");
        CursorOn();
      }
      continue;
    }
    if (c == 9 || c == 13 || c == 27 || c == 15) {
      CursorOff();
      return c;
    }
    // The character goes straight into the entry and the loop redraws it, so the cursor stays on
    // the field until an ending key comes.
    if (c >= 32 && c <= 126) form.entry.type = c;
  }
}

// Checks the text of a field edited with the input line; when good the
// value is taken.
bool TakeField(HeaderForm& form, HeaderField field, const std::string& text) {
  switch (field) {
    case HeaderField::Name: {
      // Trailing spaces are dropped before the text is kept, so "AB  " is shown as "AB" while the
      // entry holds it padded to eight bytes.
      std::string name = text.substr(0, std::min<size_t>(text.size(), 8));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      form.name = name;
      PutName(name, form.entry);
      return true;
    }
    // EditType has already put the character into the entry.
    case HeaderField::Type: return true;
    case HeaderField::Line: {
      uint16_t line = 0;
      if (!ParseLine(text, line)) return false;
      form.line = line;
      return true;
    }
    default: return TakeHeaderNumber(field, text, form.entry);
  }
}

// Returns true for key 13 and false for key 27. A field is checked before it can be left, so
// accepting from one field needs no second pass over the others.
bool EditFields(HeaderForm& form, const std::vector<HeaderField>& fields) {
  NavigationExit = false;
  const int count = static_cast<int>(fields.size());
  int index = 0;
  bool entering = true;
  for (;;) {
    const HeaderField field = fields[static_cast<size_t>(index)];
    int key;
    if (field == HeaderField::Type) {
      key = EditType(form);
    } else {
      // The input line is loaded from the form on arrival at a field, not after a refusal, when
      // reloading would wipe out the text to be corrected.
      if (entering) {
        EditField.column = ValueColumn;
        EditField.row = RowOf(form, field);
        EditField.cursor = 0;
        EditField.maxLength = HeaderRange(field).inputLength;
        EditField.text = FieldText(form, field);
      }
      // A refused text stays as typed: editing keys correct it, a typed
      // character starts it afresh.
      key = InputLine(true, "Header");
    }
    // Cancelling comes before the check, so a bad text cannot hold the user in the dialog.
    if (key == 27) return false;
    if (field != HeaderField::Type && !TakeField(form, field, EditField.text)) {
      Bell();
      entering = false;
      continue;
    }
    DrawValue(form, field);
    if (key == 13) return true;
    // Adding count - 1 steps back without a negative remainder: with seven fields, going back from
    // 0 gives 6, and going on from 6 gives 0.
    index = key == 15 ? (index + count - 1) % count : (index + 1) % count;
    entering = true;
  }
}

// The warning for names with bytes that cannot be typed; true for Continue.
bool ConfirmUntypableName() {
  SaveScreen(ScreenBackdrop);
  DrawWindow(18, 8, 45, 8, White, Red, SingleFrame, true);
  WriteAt(6, 3, "Warning: This filename contain some");
  WriteAt(5, 4, "untyping characters which may be lost");
  const bool go = ButtonDialog(12, 6, "Continue", "Cancel", LightGrey, Red, Black, White, "CheckName");
  RestoreScreen(ScreenBackdrop);
  // Drawing positions are relative to the current window, so the whole screen is selected again
  // once the box is gone.
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  return go;
}

}  // namespace

void HeaderDialog() {
  Panel& p = Active();
  if (!p.imageMode) return;
  if (!EnterPanelDirectory(p)) {
    ShowCantOpenFile(p.imageName);
    return;
  }
  const int cursor = p.cursor;
  // Catalogue entries start at panel position 2, hence cursor - 2 below.
  if (cursor < 2 || cursor > EntryCount(p)) return;
  const bool readOnly = p.readOnly != ReadOnlyReason::None;
  TellPendingWrite(p.imageHostName, p.imageName);

  HeaderEdit edit;
  CoreMessage m;
  {
    HostFile image;
    // An image not marked read-only is opened for writing even for this read, so one that cannot
    // be opened that way is reported before the user has typed anything. The handle's scope ends
    // before the form is shown.
    if (!OpenTrdImage(p.imageHostName, !readOnly, image, &m) || !ReadHeaderEdit(image, cursor - 2, edit, &m)) {
      ShowCoreMessage(m, p.imageName);
      return;
    }
  }

  HeaderForm form;
  form.entry = DecodeEntry(edit.stored);
  if (HasUntypableNameBytes(form.entry)) {
    if (!ConfirmUntypableName()) return;
    // A replaced byte differs from edit.stored, so accepting the form writes the "?" even when no
    // field was touched.
    ReplaceControlNameBytes(form.entry);
  }
  form.name = EditableName(form.entry);
  form.hasLine = edit.lineFound;
  form.line = edit.line;
  form.r = form.hasLine ? 7 : 5;
  // The order here is the order in which the keys walk through the fields.
  std::vector<HeaderField> fields = {HeaderField::Name, HeaderField::Type};
  if (form.hasLine) fields.push_back(HeaderField::Line);
  for (HeaderField f : {HeaderField::Start, HeaderField::Length, HeaderField::Sectors, HeaderField::FirstSector,
                        HeaderField::FirstTrack})
    fields.push_back(f);

  SaveScreen(ScreenBackdrop);
  DrawDialog(form, fields);
  const bool accepted = EditFields(form, fields);
  RestoreScreen(ScreenBackdrop);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  if (!accepted) return;
  // A read-only image can be looked at and its form filled in; the refusal comes on acceptance.
  if (readOnly) {
    ShowRemoveReadOnly();
    return;
  }

  PutName(form.name, form.entry);
  // A cut write finished now may have moved the entry: nothing is written.
  if (!ImageReadyToChange(p)) return;
  {
    HostFile image;
    if (!OpenTrdImage(p.imageHostName, true, image, &m) || !WriteHeaderEdit(image, edit, form.entry, form.line, &m)) {
      ShowCoreMessage(m, p.imageName);
      return;
    }
  }
  // The entry's new values are read back from the image, in the other panel as well if it shows
  // the same one.
  ReopenImagePanel(p, true);
  ReopenOtherPanelOnSameImage(p);
}

/*
 * Runs the viewer's address and search dialogs on the shared Session. The address commands first
 * place the shared EditField and then loop in ReadAddress, and they change only the origin or the
 * page's top offset, without redrawing the page. Find stores its sequence and starts at the page
 * top, while search next goes on from the position the last search left.
 */
#include "viewer/menucmds.h"

#include <span>
#include <vector>

#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "viewer/address_core.h"
#include "viewer/find.h"
#include "viewer/findseq_core.h"
#include "viewer/session.h"

namespace {

void PlaceAddressField(int column, int row) {
  EditField.column = column;
  EditField.row = row;
  EditField.cursor = 0;
  EditField.maxLength = 6;
  EditField.text.clear();
}

bool InFile(uint32_t value) { return AddressInFile(value, Session.origin, Session.fileLength); }

// Searches from SearchPosition; on a match the page starts there.
bool SearchFromPosition() {
  const size_t n = SearchSequence.size();
  // Search next before a sequence has been given ends here, without a message.
  if (n == 0) return false;
  const std::span<const uint8_t> data(FileBytes(), Session.fileLength);
  const long found = FindSequence(data, Session.searchPosition, SearchSequence, UseMask);
  if (found >= 0) {
    Session.topOffset = static_cast<uint32_t>(found);
    // The next search starts one byte on, so overlapping matches are found: after a match at 100
    // it goes on from 101.
    Session.searchPosition = static_cast<uint16_t>(found + 1);
    return true;
  }
  // The search stops on the last place it looked at.
  if (Session.searchPosition + n <= Session.fileLength)
    Session.searchPosition = static_cast<uint16_t>(Session.fileLength - n);
  ShowSequenceNotFound("SeqNotFound");
  return false;
}

}  // namespace

bool ReadAddress(const std::string& topic, uint32_t& value, bool (*accept)(uint32_t value)) {
  for (;;) {
    const int key = InputLine(false, topic);
    if (key == 27 || EditField.text.empty()) return false;
    // Any other key that ends the input goes back to the same text.
    if (key != 13) continue;
    int errorPosition = 0;
    if (ParseAddress(EditField.text, value, errorPosition)) {
      if (!accept || accept(value)) return true;
      errorPosition = static_cast<int>(EditField.text.size());
    }
    EditField.cursor = errorPosition;
    Bell();
  }
}

void ChangeOrigin() {
  CursorOff();
  DrawWindow(20, 11, 40, 5, Black, LightGrey, SingleFrame, true);
  WriteAt(5, 3, "Enter new origin address: ");
  PlaceAddressField(31, 3);
  uint32_t value = 0;
  if (ReadAddress("ChangeOrg", value, nullptr)) Session.origin = static_cast<uint16_t>(value);
}

void GotoAddress() {
  CursorOff();
  DrawWindow(5, 12, 71, 5, Black, LightGrey, SingleFrame, true);
  WriteAt(5, 3, GotoAddressPrompt(Session.origin, Session.fileLength));
  PlaceAddressField(62, 3);
  uint32_t value = 0;
  // The sum wraps as Z80 addresses do: with origin 65000, address 100 gives 100 + 65536 - 65000 =
  // offset 636.
  if (ReadAddress("GotoAddress", value, InFile))
    Session.topOffset = (value + 65536u - Session.origin) % 65536u;
}

bool ViewFind() {
  std::string text;
  std::vector<uint8_t> sequence;
  if (!FindDialog(text, sequence)) return false;
  FindText = text;
  SearchSequence = sequence;
  Session.searchPosition = static_cast<uint16_t>(Session.topOffset);
  return SearchFromPosition();
}

bool ViewSearchNext() { return SearchFromPosition(); }

bool AddressSwap() {
  // Equal positions leave nothing to exchange, so the caller is told that nothing changed.
  if (Session.topOffset == Session.altTopOffset && Session.editCursor == Session.altEditCursor) return false;
  std::swap(Session.topOffset, Session.altTopOffset);
  std::swap(Session.editCursor, Session.altEditCursor);
  return true;
}

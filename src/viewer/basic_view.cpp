/*
 * Shows a listing by way of a temporary file. BasicListingViewIn creates the work file,
 * FillListingFile reads the program from Session's image, lists it and writes the records, and a
 * key loop then moves the top record and redraws the page from the file. TempFile is the handle
 * these steps share, so filling must succeed before the first page is drawn. A ListingWorkFile
 * object owns the file and erases it when the view returns.
 */
#include "viewer/basic_view.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/dospath.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "ui/helphook.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "viewer/cells.h"
#include "viewer/frame.h"
#include "viewer/session.h"
#include "viewer/session_core.h"

namespace {

constexpr uint8_t GraphicColour = 0x1E;  // yellow on blue

// The work file while the view runs: closed and erased on every way out
// of the view, and by the process's exit paths while it exists.
class ListingWorkFile {
 public:
  bool Create(const std::string& directory) {
    if (!CreateTempFileIn(directory)) return false;
    EraseAtExit(TempFileName);
    made_ = true;
    return true;
  }
  void Erase() {
    // made_ lets the explicit calls and the destructor overlap: just the first one after Create
    // does the work.
    if (!made_) return;
    made_ = false;
    TempFile.Close();
    EraseHostFile(TempFileName, nullptr);
    EraseAtExit("");
  }
  ~ListingWorkFile() { Erase(); }

 private:
  bool made_ = false;
};

// Lists the file into the work file. False after the work file has been
// erased and the failure shown.
bool FillListingFile(ListingKind kind, ListingWorkFile& work) {
  HostFile image;
  if (!image.Open(Session.imagePath, HostFile::Mode::ReadOnly)) {
    // Erased before the message, so the file does not stay on disk while the box is on screen.
    work.Erase();
    ShowCantOpenFile(Session.imageName);
    return false;
  }
  std::vector<uint8_t> bytes;
  bool stopAtVariables = true;
  int error = 0;
  const BasicReadResult read = ReadBasicProgram(image, Session.catalogue, kind, bytes, stopAtVariables, &error);
  image.Close();
  switch (read) {
    case BasicReadResult::Ok:
      break;
    case BasicReadResult::SystemDestroyed:
      work.Erase();
      ShowMessage("Sorry, basic system destroyed.", "BASICDestroyed");
      return false;
    case BasicReadResult::ReadFailed:
      // The image lost its tail, or went away, since the panel listed it.
      work.Erase();
      if (error == ErrReadFault)
        ShowMessage("Wrong format of the TRD file.", "WrongTRD");
      else
        ShowCantOpenFile(Session.imageName);
      return false;
  }
  BasicListing listing;
  ListBasicProgram(bytes, stopAtVariables, listing);
  if (!WriteListingRecords(TempFile, listing, &error)) {
    work.Erase();
    if (error == ErrDiskFull)
      ShowMessage("There isn't enough room to create temporary file.", "NoRoomToTMP");
    else
      ShowMessage("Disk write error.", "WriteError");
    return false;
  }
  return true;
}

// Leaves k unset when it returns false, so a caller must test the result before using k.
bool ListingKeyOf(int key, ListingKey& k) {
  switch (key) {
    case ExtKey + Key::Home: k = ListingKey::Home; return true;
    case ExtKey + Key::Up: k = ListingKey::Up; return true;
    case ExtKey + Key::PgUp: k = ListingKey::PgUp; return true;
    case ExtKey + Key::End: k = ListingKey::End; return true;
    case ExtKey + Key::Down: k = ListingKey::Down; return true;
    case ExtKey + Key::PgDn: k = ListingKey::PgDn; return true;
    default: return false;
  }
}

}  // namespace

bool DrawListingPage(HostFile& listing, uint32_t recordCount, uint32_t top, int* error) {
  std::array<uint8_t, ListingPageRows * ListingRecordSize> page{};
  // The test keeps recordCount - top from wrapping; at 0 rows, as for an empty listing, nothing is
  // read and the page is filled with blanks.
  const uint32_t rows = top < recordCount ? std::min<uint32_t>(ListingPageRows, recordCount - top) : 0;
  // The page is read in one go before the first cell changes, so a failed read leaves the screen
  // as it was.
  if (rows > 0 && !listing.ReadAt(top * ListingRecordSize, page.data(), rows * ListingRecordSize)) {
    if (error != nullptr) *error = listing.Error() != 0 ? listing.Error() : ErrReadFault;
    return false;
  }
  for (uint32_t r = 0; r < ListingPageRows; ++r) {
    const int row = 2 + static_cast<int>(r);
    if (r >= rows) {
      FillCells(1, row, ScreenColumns, ' ', ViewColour::Page);
      continue;
    }
    for (int column = 1; column <= ListingRecordSize; ++column) {
      const uint8_t c = page[r * ListingRecordSize + static_cast<uint32_t>(column - 1)];
      // Subtracting 79 maps 144 to 65, 'A', and 164 to 85, 'U'; the separate colour tells these
      // graphics from real letters.
      ScreenCell(column, row) = c >= 144 && c <= 164 ? Cell{static_cast<uint8_t>(c - 79), GraphicColour}
                                                     : Cell{c, ViewColour::Page};
    }
  }
  return true;
}

std::string ListingWorkDirectory;

int BasicListingView(ListingKind kind) {
  return BasicListingViewIn(kind, ListingWorkDirectory.empty() ? WorkHostDirectory() : ListingWorkDirectory);
}

int BasicListingViewIn(ListingKind kind, const std::string& workDirectory) {
  const bool extended = kind == ListingKind::Extended;
  ListingWorkFile work;
  if (!work.Create(workDirectory)) {
    ShowMessage("Can't create temporary file.", "TMPError");
    return ViewEnd;
  }
  // The failure has been shown and the file erased by then. The frame waits for success, so a
  // message appears over the former screen, not over an empty view.
  if (!FillListingFile(kind, work)) return ViewEnd;

  CursorOff();
  DrawViewerFrame(extended ? "Extended listing" : "BASIC listing", false, false);
  const uint32_t recordCount = TempFile.Size() / ListingRecordSize;
  uint32_t top = 0;
  int error = 0;
  // A work file that can no longer be read is a fault nobody expects: the
  // process ends (and its exit erases the work file).
  if (!DrawListingPage(TempFile, recordCount, top, &error)) RuntimeError(error);
  for (;;) {
    const int key = ReadViewKey();
    if (key == 27) break;
    if (key == ExtKey + Key::F1) {
      RequestHelp(extended ? "ViewExtended" : "ViewBASIC");
      continue;
    }
    ListingKey k;
    // The order of the two tests matters: k is read only after ListingKeyOf has set it. Keys that
    // move nothing skip the read and the redraw.
    if (!ListingKeyOf(key, k) || !MoveListingTop(k, recordCount, top)) continue;
    if (!DrawListingPage(TempFile, recordCount, top, &error)) RuntimeError(error);
  }
  work.Erase();
  return ViewEnd;
}

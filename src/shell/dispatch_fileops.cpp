// Key bar commands of file operations: copy, write, extract, make, delete, undelete, squeeze, clean, information and header.
#include "fileops/copy.h"
#include "fileops/delete_dialog.h"
#include "fileops/extract_dialog.h"
#include "fileops/header_dialog.h"
#include "fileops/info_dialog.h"
#include "fileops/make_dialog.h"
#include "fileops/squeeze_dialog.h"
#include "fileops/write_dialog.h"
#include "panels/archivepanel.h"
#include "panels/panel.h"
#include "shell/dispatch.h"
#include "shell/keybar.h"
#include "ui/window.h"

namespace {

// The panel a command writes, or null for one that writes no image panel.
// Information and Header open to look and refuse only their changes.
const Panel* WrittenPanel(int code) {
  switch (code) {
    case 71: case 81: case 82: case 91: return &Active();
    case 52: case 55: return &OtherPanel();
    default: return nullptr;
  }
}

// Whether the command would write into an archive a panel shows: a delete
// or a new image in it, a copy into it.
bool WritesIntoArchive(int code) {
  switch (code) {
    case 7: case 8: return InArchive(Active());
    case 5: case 50: case 51: return InArchive(OtherPanel()) && !OtherPanel().imageMode;
    default: return false;
  }
}

}  // namespace

bool DispatchFileopsCommand(int code) {
  if (const Panel* written = WrittenPanel(code); written && IsReadOnlyPanel(*written)) {
    ShowRemoveReadOnly();
    return true;
  }
  if (WritesIntoArchive(code)) {
    ShowMessage("An archive is read only: nothing is written into it.", "ArchiveRO");
    return true;
  }
  switch (code) {
    case 8:
      DeleteFiles();
      // Deleting the image the other panel shows turns it into a directory
      // panel, which changes the key bar.
      DrawKeyBar(false);
      return true;
    case 41:
      InformationDialog();
      return true;
    case 61:
      HeaderDialog();
      return true;
    case 71:
      SqueezeImageCommand();
      return true;
    case 81:
      DeleteImageFiles();
      return true;
    case 82:
      CleanImageCommand();
      return true;
    case 91:
      UndeleteImageFile();
      return true;
    case 5:
      CopyFiles();
      return true;
    case 55:
      CopyImageFiles();
      return true;
    case 7:
      MakeImage();
      return true;
    case 50:
      ExtractFiles(ExtractForm::HoBeta);
      return true;
    case 51:
      ExtractFiles(ExtractForm::Scl);
      return true;
    case 52:
      WriteFiles();
      return true;
    case 53:
      ExtractFiles(ExtractForm::Tap);
      return true;
    default:
      return false;
  }
}

bool DispatchDeleteKey() { return DispatchFileopsCommand(Active().imageMode ? 81 : 8); }

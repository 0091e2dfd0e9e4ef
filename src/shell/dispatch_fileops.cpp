// Key bar commands of file operations: copy, write, extract, make, delete, undelete, squeeze, clean, information and header.
#include "fileops/copy.h"
#include "fileops/delete_dialog.h"
#include "fileops/extract_dialog.h"
#include "fileops/header_dialog.h"
#include "fileops/info_dialog.h"
#include "fileops/make_dialog.h"
#include "fileops/squeeze_dialog.h"
#include "fileops/write_dialog.h"
#include "panels/panel.h"
#include "shell/dispatch.h"
#include "shell/keybar.h"

bool DispatchFileopsCommand(int code) {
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

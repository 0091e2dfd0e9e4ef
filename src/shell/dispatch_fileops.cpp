// Key bar commands of file operations: copy, write, extract, make, delete, undelete, squeeze, clean, information and header.
#include "shell/dispatch.h"

#include "fileops/copy.h"
#include "fileops/extract_dialog.h"
#include "fileops/make_dialog.h"
#include "fileops/write_dialog.h"

bool DispatchFileopsCommand(int code) {
  switch (code) {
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
    default:
      return false;
  }
}

bool DispatchDeleteKey() { return false; }

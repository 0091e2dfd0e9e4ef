// Key bar commands of file operations: copy, write, extract, make, delete, undelete, squeeze, clean, information and header.
#include "shell/dispatch.h"

#include "fileops/copy.h"

bool DispatchFileopsCommand(int code) {
  switch (code) {
    case 5:
      CopyFiles();
      return true;
    case 55:
      CopyImageFiles();
      return true;
    default:
      return false;
  }
}

bool DispatchDeleteKey() { return false; }

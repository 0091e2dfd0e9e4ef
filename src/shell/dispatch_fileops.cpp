// Key bar commands of file operations: copy, write, extract, make, delete, undelete, squeeze, clean, information and header.
#include "shell/dispatch.h"

bool DispatchFileopsCommand(int code) {
  switch (code) {
    default:
      return false;
  }
}

bool DispatchDeleteKey() { return false; }

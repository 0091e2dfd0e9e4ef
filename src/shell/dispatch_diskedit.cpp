// Key bar commands of the disk editor.
#include "shell/dispatch.h"

bool DispatchDiskeditCommand(int code) {
  switch (code) {
    default:
      return false;
  }
}

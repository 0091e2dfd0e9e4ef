// Key bar commands of the disk editor.
#include "diskedit/editor.h"
#include "shell/dispatch.h"
#include "shell/keybar.h"

bool DispatchDiskeditCommand(int code) {
  switch (code) {
    case 4:
      if (EditDisk()) DrawKeyBar(true);
      return true;
    default:
      return false;
  }
}

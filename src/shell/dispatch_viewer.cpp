// Key bar commands of the viewer.
#include "shell/dispatch.h"
#include "viewer/viewfile.h"

bool DispatchViewerCommand(int code) {
  switch (code) {
    case 3:
      ViewFile();
      return true;
    default:
      return false;
  }
}

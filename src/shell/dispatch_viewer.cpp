// Key bar commands of the viewer.
#include "shell/dispatch.h"

bool DispatchViewerCommand(int code) {
  switch (code) {
    default:
      return false;
  }
}

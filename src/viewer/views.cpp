#include "viewer/views.h"

#include "viewer/frame.h"
#include "viewer/session_core.h"

int RunView(int mode) {
  switch (mode) {
    case ViewHexDump:
    case ViewZ80:
      return RunEditableView(mode);
    default:
      // The BASIC listings, the screen picture and ZXWord text are not
      // built yet: choosing them ends the viewer.
      return ViewEnd;
  }
}

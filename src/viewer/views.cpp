#include "viewer/views.h"

#include "viewer/frame.h"
#include "viewer/screen_view.h"
#include "viewer/session.h"
#include "viewer/session_core.h"

int RunView(int mode) {
  switch (mode) {
    case ViewHexDump:
    case ViewZ80:
      return RunEditableView(mode);
    case ViewScreen:
      return ScreenImageView(Session.entry, Session.dataOffset, Session.imagePath);
    default:
      // The BASIC listings and ZXWord text are not built yet: choosing
      // them ends the viewer.
      return ViewEnd;
  }
}

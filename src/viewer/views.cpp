#include "viewer/views.h"

#include "viewer/basic_view.h"
#include "viewer/frame.h"
#include "viewer/session_core.h"
#include "viewer/zxword_view.h"

int RunView(int mode) {
  switch (mode) {
    case ViewBasic:
      return BasicListingView(ListingKind::Basic);
    case ViewExtendedBasic:
      return BasicListingView(ListingKind::Extended);
    case ViewZxWord:
      return ZxWordView();
    case ViewHexDump:
    case ViewZ80:
      return RunEditableView(mode);
    default:
      // The screen picture is not built yet: choosing it ends the viewer.
      return ViewEnd;
  }
}

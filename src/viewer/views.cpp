/*
 * Maps a ViewMode number to its view and hands the view's return value back to the caller, which
 * may run another. The two editable views share one function, which is given the mode to tell them
 * apart.
 */
#include "viewer/views.h"

#include "viewer/basic_view.h"
#include "viewer/frame.h"
#include "viewer/screen_view.h"
#include "viewer/session.h"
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
    case ViewScreen:
      return ScreenImageView(Session.entry, Session.dataOffset, Session.imagePath);
    default:
      // Every view is built; another number ends the viewer.
      return ViewEnd;
  }
}

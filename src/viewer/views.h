// The table of views: the view selection window's choice (a ViewMode
// number) runs here. A view returns the number of the view to run next, or
// ViewEnd (any number from ViewModeCount on ends the viewer).
//
// To add a view: write `int MyView()` in its own files in viewer/ (it reads
// Session for the entry, the image and the data offset, draws its frame
// with DrawViewerFrame and returns ViewEnd when left), then give it its
// case in RunView (viewer/views.cpp). A mode without a case ends the viewer
// at once.
#pragma once

int RunView(int mode);

// The viewer: F3 (View) on a file of an image panel.
#pragma once

// Works on the active panel: checks the entry under the cursor, asks for a
// view, runs the views, then re-reads the image panel and draws it.
void ViewFile();
// The view selection window over the current screen; the chosen ViewMode,
// or -1 on Esc.
int ChooseView(int preselected);

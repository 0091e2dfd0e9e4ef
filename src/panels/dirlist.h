// The host directory listing of a panel; the name and path helpers it
// uses come with platform/dospath.h.
#pragma once
#include <string>

#include "panels/panel.h"
#include "platform/dospath.h"

// Rebuilds the panel from the host's current directory: its subdirectories
// and its *.trd, *.scl and *.$? files, sorted, the panel's directory read
// back from the host, the cursor on cursorName or on entry 1. cursorName is
// an entry's real host name or its padded name (any case), or empty.
// Leaves image mode or Find file's results (redrawing the frame) if the
// panel was in either.
void ReadDirectoryPanel(Panel& panel, const std::string& cursorName);

// ".." first, then directories, archives and files, each by padded name.
void SortPanelEntries(EntryList& entries);
// The entry cursorName names (a real host name, or a padded name in any
// case), 1-based; 0 for none.
int FindPanelCursor(const EntryList& entries, const std::string& cursorName);

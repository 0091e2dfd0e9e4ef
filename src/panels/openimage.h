// Opening a TRD image into a panel as the list of its catalogue.
#pragma once
#include <string>

#include "panels/panel.h"
#include "platform/hostfile.h"
#include "platform/stagedfile.h"

// hostName is the image's real host name in the current directory (the
// panel's). On failure a message has been shown and the panel is unchanged.
// Returns whether the panel now shows the image. The name is taken by value:
// callers pass names that live in the entries this rebuilds.
// An image the process may not write opens too, as a read-only panel.
bool OpenImagePanel(Panel& panel, std::string hostName);
// Opens an image staged in memory (an SCL archive laid out as an image, an
// archive member) as a read-only panel, which keeps the stage until it
// shows something else. fromHostName is the file in the panel's directory
// it came from, shownName the name its title shows.
bool OpenStagedImagePanel(Panel& panel, StagedFile&& stage, const std::string& fromHostName,
                          const std::string& shownName, ReadOnlyReason reason);
// Drops the panel's staged image, if any (the panel shows a directory now).
void ReleasePanelStage(Panel& panel);

// Reads the image's disk-information sector again for the note in the
// panel's bottom frame line (after a command that changed it without
// re-reading the panel); the note is left as it was when that fails.
void RefreshImageFooter(Panel& panel);
// Fills the entries of an image panel from the image's catalogue.
bool FillImageEntries(Panel& panel, HostFile& image);

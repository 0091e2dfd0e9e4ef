// Small helpers the image commands' dialogs share: showing a core's
// message, the image of a panel by its paths, re-opening image panels.
#pragma once
#include <string>

#include "formats/messages.h"
#include "panels/panel.h"
#include "ui/cutwrite.h"

// The message of a failed core in its box, with the can't-open message
// naming `shownName`; an unexpected transfer failure ends the program
// ("Runtime error"), and a refusal without a message shows nothing.
void ShowCoreMessage(const CoreMessage& message, const std::string& shownName);
// The panel's directory with a backslash and its image name, as the user
// sees it.
std::string PanelImagePath(const Panel& panel);
// Makes the panel's directory the current directory.
bool EnterPanelDirectory(const Panel& panel);
// Before the panel's image is changed: FinishCutWrite (ui/cutwrite.h).
bool FinishCutImageWrite(const Panel& panel, bool* finished = nullptr);
// The same for a change chosen from what the panel shows: when finishing a
// cut write changed the image, the panels are shown anew, a message says
// so, and false keeps the change from being made on what is no longer
// there.
bool ImageReadyToChange(Panel& panel);
// Re-opens the image panel from its image, keeping its cursor and top
// (clamped to the new list) when asked, and draws it.
void ReopenImagePanel(Panel& panel, bool keepCursor);
// The other panel, when it is an image panel showing the same image as
// `panel`: re-opened with its own cursor and top, and drawn.
void ReopenOtherPanelOnSameImage(Panel& panel);

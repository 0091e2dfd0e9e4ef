// The question that copy and write ask before they start: a grey box with
// the command's title, two centred lines (what, and where to) and two
// buttons. Also the panel paths these commands share.
#pragma once
#include <string>

#include "panels/panel.h"

struct BatchQuestion {
  std::string title;        // " Copy "
  int titleBack = 2;        // the title starts at column W div 2 - titleBack
  std::string line1;        // "Copy 3 selected files to"
  std::string line2;        // the destination
  int shorterThan = 17;     // lines shorter than this count as...
  int countAs = 19;         // ...this many characters when W is worked out
  std::string goButton;     // "Copy"
  std::string topic;        // help topic of the buttons
};

// The width of the box: the longer line, raised to the minimum, plus 8.
int BatchQuestionWidth(const BatchQuestion& question);
// Draws the box over a saved screen, runs the buttons, puts the screen
// back; true when the first button was chosen.
bool AskBatchQuestion(const BatchQuestion& question);

// verb + "N selected file(s)" or verb + "\"name\"", then " to".
std::string BatchLine(const std::string& verb, int selectedCount, const std::string& name);

// The panel's directory as a real host path; false when it cannot be
// resolved (it has gone).
bool PanelHostDirectory(const Panel& panel, std::string& hostDirectory);
// The image a panel shows, as a DOS path: directory, backslash, image name.
std::string PanelImageDosPath(const Panel& panel);
// The same as a real host path (directory resolved, the image's host name).
bool PanelImageHostPath(const Panel& panel, std::string& hostPath);

#include "formats/messages.h"

// Shows a core's message in a MessageBox with its help topic; an
// unexpected transfer failure ends the program ("Runtime error N"); a
// refusal without a message shows nothing.
void ShowCoreMessage(const CoreMessage& message);

#include "formats/trd.h"

// Opens the image the other panel shows (`shownPath`, its DOS path, as the
// question named it; `destHost` its host path) for writing and starts a
// batch on it; false, having said why, when it cannot. A batch that cannot
// start ends the program ("Runtime error N").
bool OpenBatchTarget(const Panel& other, const std::string& shownPath, std::string& destHost, HostFile& dest,
                     WriteBatch& batch);

// The program's side of a write that was cut off in place (see
// platform/filereplace.h): a message box that tells of it when a file is
// only looked at, and finishing it before a file is changed.
#pragma once
#include <string>

// Before a file is changed: a cut write of it is finished from its
// recovery file (a work file a killed run left is removed); a recovery file
// set aside or ignored is told of in a message. False after the message
// when the cut write cannot be finished. *finished tells whether finishing
// it changed the file.
bool FinishCutWrite(const std::string& hostPath, const std::string& shownName, bool* finished = nullptr);
// For a command that only looks: a message when a write of the file was
// cut, changing nothing.
void TellPendingWrite(const std::string& hostPath, const std::string& shownName);

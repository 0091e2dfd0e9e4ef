// Selecting the files of the active panel.
#pragma once
#include <string>

void ToggleSelection();   // Ins
void InvertSelection();   // *
void SelectByMask();      // +
void DeselectByMask();    // -
// name: the 12-character padded name (directory mode) or the 8 name
// characters, a space and the type letter (image mode).
bool MatchMask(const std::string& name, const std::string& mask, bool directoryMode);

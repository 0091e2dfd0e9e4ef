// The name a panel shows for an entry, as quick search and Find compare it.
#pragma once
#include <string>
#include <string_view>

#include "panels/panel.h"

// A directory panel's entry: its name in the dotted form shown ("game.trd",
// "TOOLS."); an image panel's and Find file results': the eight TR-DOS
// name bytes as stored. Every
// panel kind answers here, so quick search needs nothing of its own.
std::string ShownName(const Panel& panel, const PanelEntry& entry);
// Whether name starts with prefix, letters a-z compared without case.
bool StartsWithNoCase(std::string_view name, std::string_view prefix);
// The first entry (1-based) whose shown name starts with prefix; 0 for none.
int FindEntryByPrefix(const Panel& panel, std::string_view prefix);

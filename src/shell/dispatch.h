// Command codes of the key bar that belong to the subsystems above the
// shell's own: each returns true when it ran the command, false when the
// code is not one of its commands (or not built yet: the key then does
// nothing).
#pragma once

bool DispatchFileopsCommand(int code);
bool DispatchViewerCommand(int code);
bool DispatchDiskeditCommand(int code);
// Del on the panel screen: deletes host files or image files, as the
// panel's mode says; false while that command is not built.
bool DispatchDeleteKey();

// The installed program's own directory for each user: where the demo files
// are copied on a first start, so the installation is never written.
#pragma once
#include <string>

// $XDG_DATA_HOME/pelmora (an absolute XDG_DATA_HOME), else
// ~/.local/share/pelmora; empty when no home directory is known.
std::string UserDataHostDirectory();
// Whether the directory may be used as the program's own: a directory (not
// a link) owned by the user running the program.
bool UsableUserDataDirectory(const std::string& directory);
// A first start: when `to` does not exist yet, makes it with a copy of
// every file in `from` but the help file. It is built whole in a hidden
// work directory beside `to` (".pelmora-new-PID"), each file flushed, and
// renamed into place, so `to` exists complete or not at all; a failure
// leaves no work directory, and one left by a killed start is removed by
// the next. True when `to` is there afterwards (made now or before);
// false with the host error in *error otherwise.
bool FillUserDataDirectory(const std::string& from, const std::string& to, int* error);

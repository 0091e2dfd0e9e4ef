// Program-wide state that exists once for the whole run.
#pragma once
#include <string>

#include "platform/screencells.h"

extern std::string StartDirectory;    // DOS path of the current directory at start
extern std::string ProgramDirectory;  // DOS path of the program's directory
extern ScreenCells StartScreen;

/*
 * Gives the variables kept for the whole run their single definition.
 */
#include "shell/state.h"

std::string StartDirectory;
std::string ProgramDirectory;
ScreenCells StartScreen;

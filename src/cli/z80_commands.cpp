#include "cli/commands.h"

void RegisterZ80Commands(CLI::App&) {}

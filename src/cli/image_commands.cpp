#include "cli/commands.h"

void RegisterImageCommands(CLI::App&) {}

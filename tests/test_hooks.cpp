// The tests run the toolkit and the panels as the program does: F1 in a
// dialog opens the help window, and the exit paths shut down first.
#include "shell/startup.h"

namespace {
const bool HooksInstalled = (InstallProgramHooks(), true);
}  // namespace

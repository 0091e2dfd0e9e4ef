// From the command line to the first drawn screen, and back down again.
#pragma once
#include <string>
#include <vector>

// The banner line and the usage line, printed before the screen is taken.
extern const char* const BannerLine;
extern const char* const UsageLine;
// "pelmora " and the version, for --version.
extern const char* const VersionLine;

// Start-up from saving the screen to the main loop and shutdown; the
// arguments are the (at most two) image names. Returns the exit code.
int RunProgram(const std::vector<std::string>& args);
// Puts back the screen, the cursor and the start directory.
void Shutdown();
// The "Not enough memory." box; OutOfMemoryExit (platform/process.h) shows
// it, then shuts down with exit code 1.
void ShowOutOfMemory();
// Sets the exit paths and the F1 help hook that the lower layers call.
void InstallProgramHooks();

// From the command line to the first drawn screen, and back down again.
#pragma once
#include <string>
#include <vector>

// The banner line, printed before the screen is taken.
extern const char* const BannerLine;
// "pelmora " and the version, for --version.
extern const char* const VersionLine;
// The usage line with the name the program was invoked by.
std::string UsageLine(const std::string& name);
// Why each command-line image that was not shown was not: lines of the
// form "NAME: what happened", for standard error once the screen is back.
extern std::vector<std::string> CommandLineProblems;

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

// The process: program directory, where its own files go, exit paths.
#pragma once
#include <string>

// The host directory holding the program file (case kept).
std::string ExecutableHostDirectory();
// The program's own directory: the one holding the program file, or for an
// installed program (P/bin/pelmora beside P/share/pelmora, which holds its
// help file and the demo disk) the user's copy of the demo files
// (platform/userdata.h), or P/share/pelmora until that copy is made.
std::string ProgramHostDirectory();
// P/share/pelmora for an executable directory P/bin when it exists, else empty.
std::string InstalledDataDirectory(const std::string& executableDirectory);
bool RunsInstalled();
// Where the favourites file and work files go: the program's directory when
// it is writable and not an installation, else the user's configuration
// directory ($XDG_CONFIG_HOME/pelmora or ~/.config/pelmora) and the
// temporary directory ($TMPDIR or /tmp).
std::string SettingsHostDirectory();
std::string WorkHostDirectory();

// The processors this process may run on (taskset and cpusets narrow them,
// which the machine's count does not tell); at least 1.
int UsableProcessors();

// Gives the terminal back, then ends the process with the code.
[[noreturn]] void ExitProgram(int code);
// Unexpected input/output failure: terminal given back, "Runtime error N"
// printed, exit code N.
[[noreturn]] void RuntimeError(int code);
// The program's own ends, which need the screen and the panels: the layers
// above set them at start-up. Until then the plain forms apply.
using ExitHandler = void (*)();
// What gives the terminal back (its modes, the normal screen): set by the
// terminal backend when it takes the terminal, called on every way out of
// the process, signal handlers included, so it must be async-signal-safe.
void SetTerminalGiveBack(void (*giveBack)());
// Runs before QuitProgram gives the terminal back (the shell's Shutdown).
void SetShutdownHandler(ExitHandler handler);
// Shows the "Not enough memory." box and returns; OutOfMemoryExit then ends.
void SetOutOfMemoryHandler(ExitHandler handler);
// Shutdown (when set), then ExitProgram(code).
[[noreturn]] void QuitProgram(int code);
// The out-of-memory box (when set), then QuitProgram(1); without a box the
// message goes to the standard error stream.
[[noreturn]] void OutOfMemoryExit();
// A work file that every way out of the process erases (an exit, a
// runtime error, a crash, a signal that ends it): the file a view keeps
// open while it is shown. An empty path clears it; one file at a time.
void EraseAtExit(const std::string& hostPath);
// Installs the signal handlers that give the terminal back on every signal
// that ends the process.
void InstallExitHandlers();

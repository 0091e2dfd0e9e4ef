// The process: program directory, where its own files go, exit paths.
#pragma once
#include <string>

// The host directory holding the program file (case kept).
std::string ProgramHostDirectory();
// Where the favourites file and work files go: the program's directory when
// it is writable, else the user's configuration and temporary directories.
std::string SettingsHostDirectory();
std::string WorkHostDirectory();

// Gives the terminal back, then ends the process with the code.
[[noreturn]] void ExitProgram(int code);
// Unexpected input/output failure: terminal given back, "Runtime error N"
// printed, exit code N.
[[noreturn]] void RuntimeError(int code);
// Installs the signal handlers that give the terminal back on every signal
// that ends the process.
void InstallExitHandlers();

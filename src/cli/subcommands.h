// Subcommands of the batch tool; each group registers its own.
#pragma once
#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <string_view>

// Set by the subcommand that ran: 0 on success, 1 on any failure (find:
// 1 when nothing is found, 2 on an error). Each thread has its own: one
// reading an image of many sets it for that image alone.
extern thread_local int CliExitCode;

// The command's standard output and error: the process's streams, or, on a
// thread reading one image of many, that image's kept text. Every command
// that may run on such a thread writes through these.
std::ostream& CliOut();
std::ostream& CliErr();
// While it lives, CliOut and CliErr of this thread are the streams given.
class ScopedCliCapture {
 public:
  ScopedCliCapture(std::ostream& out, std::ostream& err);
  ~ScopedCliCapture();
  ScopedCliCapture(const ScopedCliCapture&) = delete;
  ScopedCliCapture& operator=(const ScopedCliCapture&) = delete;

 private:
  std::ostream* out_;
  std::ostream* err_;
};

// A failure: "pelmora-cli: " and the line, which names the file concerned
// first ("FILE: what happened"), on standard error; the exit code becomes 1.
void CliFail(const std::string& line);
// Standard error with the same "pelmora-cli: " begun, for a message written
// in parts; the caller ends the line and sets the exit code.
std::ostream& CliError();

// The one subcommand the command line names, or null for all of them:
// building a subcommand's options costs more than most commands' work, so
// only the one that runs is built.
extern const char* CliWantedSubcommand;
// Adds the subcommand to the app when it is wanted; null otherwise.
CLI::App* Subcommand(CLI::App& app, const std::string& name, const std::string& description);

// new, ls, info, add, extract, rm, undelete, squeeze, clean, check
void RegisterImageCommands(CLI::App& app);
// disasm, asm
void RegisterZ80Commands(CLI::App& app);
// basic, text
void RegisterListingCommands(CLI::App& app);
// screen
void RegisterScreenCommands(CLI::App& app);
// dump, find, chunk-get, chunk-put
void RegisterDiskCommands(CLI::App& app);
// title, set-info, header
void RegisterEditCommands(CLI::App& app);
// index, search, dupes
void RegisterIndexCommands(CLI::App& app);

// Bytes outside 32..126 shown as \xNN: names from images and paths may hold
// anything, terminal controls included.
std::string Printable(std::string_view bytes);
// A host path or an archive member's name for a terminal: control codes
// (C0, DEL, the C1 codes in UTF-8) as \xNN, other text, UTF-8 included,
// as it is.
std::string ShownHostText(std::string_view path);

// JSON text helpers shared by the subcommands (image_commands.cpp): bytes
// as the code points of the same numbers; every escape as \u00XX; a host
// path as UTF-8 text, or byte by byte when it is none.
std::string LatinToUtf8(std::string_view bytes);
std::string UniformEscapes(const std::string& dumped);
std::string HostPathText(const std::string& path);

// Before a command writes a file: finishes a cut-off write of it and tells
// on standard error what it found (a recovery set aside or ignored); false,
// after the message and with CliExitCode 1, when the command must not go on.
bool CliFinishCutWrite(const std::string& path);
// For a command that only reads: a line on standard error when a write of
// the file was cut (the file is left alone).
void CliNotePendingWrite(const std::string& path);

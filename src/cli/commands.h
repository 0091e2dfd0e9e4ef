// Subcommands of the batch tool; each group registers its own.
#pragma once
#include <CLI/CLI.hpp>

// Set by the subcommand that ran: 0 on success, 1 on any failure.
extern int CliExitCode;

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

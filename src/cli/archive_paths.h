// The batch tool's paths through archives and SCL archives: a path such as
// games.zip/arcade/elite.scl names a member, which the reading subcommands
// read from memory; an SCL archive given where an image is read is laid
// out as one; `ls ARCHIVE` lists the members that are images, SCL or
// HoBeta files. Writing subcommands refuse archive paths.
#pragma once
#include <CLI/CLI.hpp>

// Gives the positional path options of the subcommands in app their
// resolving (reading subcommands) or refusal (writing ones). argv is the
// command line, for where an SCL archive is followed by a file name.
void AddArchivePaths(CLI::App& app, int argc, char** argv);
// `ls ARCHIVE [--json]`: handled here when the path is an archive on the
// host; true then, with the exit code in *code.
bool RunArchiveListing(int argc, char** argv, int* code);
// A member of an archive that could not be read, where a subcommand takes
// many files (check FILE..., add IMAGE SOURCE...): the message for that one
// file ("games.zip/x.scl: ..."), which the subcommand reports among the
// others; empty for every other path.
std::string ArchiveSourceError(const std::string& given);
// The message of a path through an archive that stopped the command line
// before any subcommand ran; empty when none did.
const std::string& ArchivePathFailure();

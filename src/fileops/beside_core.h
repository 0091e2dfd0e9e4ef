// Replacing a host file safely: the new contents are written into a work
// file beside the target (same directory, so the same file system) and
// renamed over the target only once they are complete and flushed. Until
// the rename the old file is untouched; after it the new one is whole.
#pragma once
#include <string>

#include "platform/hostfile.h"

// The work file's name for a target: hidden (a leading dot, so panels do
// not list it) and recognisable, ".pelmora-" + base name + ".part".
std::string BesideWorkPath(const std::string& targetHost);
// Whether a file of that name exists that may not be replaced: not a plain
// file, or read-only (write-protected, even for the superuser).
bool IsUnwritableFile(const std::string& targetHost);
// Creates the work file for the target, removing one that a cut-off run
// left behind. False with the host error when the directory takes no new
// file.
bool CreateBeside(const std::string& targetHost, HostFile& work, std::string& workPath, int* error);
// Flushes and closes the work file, gives it the old target's permissions
// (when there was one) or read-only when asked, and renames it over the
// target. On failure the work file is erased and the target is as before.
bool PutBesideInPlace(HostFile& work, const std::string& workPath, const std::string& targetHost,
                      bool readOnly, int* error);
// The same for a work file that a core wrote and closed by its path.
bool PutPathInPlace(const std::string& workPath, const std::string& targetHost, bool readOnly,
                    int* error);
// Closes and erases the work file (a copy that failed part way).
void DiscardBeside(HostFile& work, const std::string& workPath);

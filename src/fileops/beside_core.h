// Replacing a host file safely: the new contents are written into a work
// file beside the real target (links followed; same directory, so the same
// file system) and put in its place by PutReplaceWorkInPlace once complete:
// renamed over it, keeping mode and owner, or for a file with other hard
// links copied in place under a recovery journal. The target is always the
// old file or the new one, whole.
#pragma once
#include <string>

#include "platform/hostfile.h"

// The work file's name for a target: hidden (a leading dot, so panels do
// not list it) and recognisable, ".pelmora-" + base name + ".part".
std::string BesideWorkPath(const std::string& targetHost);
// Whether a file of that name exists that may not be replaced: not a plain
// file, or read-only (write-protected, even for the superuser).
bool IsUnwritableFile(const std::string& targetHost);
// Creates the work file for the target, removing one of ours that a
// cut-off run left behind. False with the host error when the directory
// takes no new file.
bool CreateBeside(const std::string& targetHost, HostFile& work, std::string& workPath, int* error);
// Closes and flushes the work file and puts it in the target's place,
// keeping the old target's mode, owner and links (a new target is made
// read-only when asked). The work file is gone on every return; on failure
// the target is as before.
bool PutBesideInPlace(HostFile& work, const std::string& workPath, const std::string& targetHost,
                      bool readOnly, int* error);
// The same for a work file that a core wrote and closed by its path.
bool PutPathInPlace(const std::string& workPath, const std::string& targetHost, bool readOnly,
                    int* error);
// Closes and erases the work file (a copy that failed part way).
void DiscardBeside(HostFile& work, const std::string& workPath);

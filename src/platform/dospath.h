// The small path and file helpers every layer shares: the padded
// 12-character name form, ASCII case conversion, trailing backslashes, the
// file-existence test and the work file.
#pragma once
#include <string>

#include "platform/hostfile.h"

// "GAME.TRD" -> "GAME     TRD"; a name starting with a dot is only padded.
std::string PadName(const std::string& name);
// The characters shown in place of "?" columns (DisplayName's uni) moved to
// the columns PadName gives their name; empty when uni is.
std::u16string PadNameOverlay(const std::string& name, const std::u16string& uni);
// Back to the dotted form: base (first 9 columns) and extension (last 3)
// without their padding, joined by a dot; "TOOLS" comes back as "TOOLS.".
std::string UnpadName(const std::string& padded);
std::string LowerCaseAscii(std::string text);
std::string UpperCaseAscii(std::string text);
std::string AddBackslash(const std::string& path);
// Keeps a root such as C:\ as it is.
std::string RemoveBackslash(const std::string& path);

// The error of the last FileExists test: 0, 2 (no such file), 3 (no such
// directory), 5 (read-only, a directory or not a regular file), 15 or 21.
extern int LastFileError;
// Whether the file can be opened for reading and writing; a DOS-style path
// or a name relative to the current directory, resolved case-insensitively.
bool FileExists(const std::string& path);
// The same for a real host path.
bool FileExistsHost(const std::string& hostPath);

// Whether the host path names something that is neither a regular file
// nor a directory (a pipe, a device, a socket): never a disk image.
bool IsSpecialHostFile(const std::string& hostPath);

// The work file: its host path and the handle it is open on.
extern std::string TempFileName;
extern HostFile TempFile;
// Creates the first free "$TE" + n + ".TMP" in the work directory (the
// program's directory when writable, else the temporary directory); never
// replaces an existing file.
bool CreateTempFile();
bool CreateTempFileIn(const std::string& hostDirectory);

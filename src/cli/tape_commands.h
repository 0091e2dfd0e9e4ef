// The batch tool's tape side: listing and checking TAP and TZX files, one
// tape file's bytes for the viewing commands, and image files written to a
// TAP file. The image commands hand a tape path here.
#pragma once
#include <string>
#include <vector>

#include "formats/tape.h"
#include "formats/trd.h"

inline bool IsTapePath(const std::string& path) { return TapeKindOf(path) != TapeKind::None; }

// ls FILE.tap|FILE.tzx [--json]
void RunTapeLs(const std::string& path, bool json);
// check FILE.tap: the verdict, false on any problem the tape has.
bool CheckTapeFile(const std::string& path, std::string& verdict);
// extract --tap OUT.tap IMAGE [FILE...]: files named by the image
// commands' rules (none: every live file), appended when asked.
void RunExtractTap(const std::string& imagePath, const std::string& tapPath, const std::vector<std::string>& names,
                   bool force, bool append);

// One file of a tape, "#N" (its index in the listing), for basic, screen,
// disasm and text, as the TR-DOS file it would become: its catalogue entry
// and its sectors, so that each command reads it as it reads an image's
// file. False after saying why on standard error (exit code 1).
struct CliTapeFile {
  TapeFile file;
  CatalogueEntry entry;
  std::vector<uint8_t> bytes;
};
bool LoadCliTapeFile(const std::string& tapePath, const std::string& which, CliTapeFile& out);

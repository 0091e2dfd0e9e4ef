/*
 * Lists and checks TAP and TZX tapes, turns one tape file into a TR-DOS file for the viewing
 * commands, and copies files of a TRD image to a .tap file. Reading starts at LoadTape, which
 * fills the raw bytes and a listing whose entries the rest picks by index. The ls, load and
 * extract paths report a failure through TapeFail, which leaves exit code 1 behind, while
 * CheckTapeFile only hands a verdict back. Nothing here exits the process, so each path returns by
 * itself after a failure.
 */
#include "cli/tape_commands.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/subcommands.h"
#include "fileops/tapeconv_core.h"
#include "formats/catalogue.h"
#include "formats/trd.h"

namespace {

// Only prints the line and sets the exit code; control comes back, so the caller must return at
// once or it would go on with unloaded data.
void TapeFail(const std::string& line) {
  CliErr() << line << '\n';
  CliExitCode = 1;
}


// Cuts blanks at the end only, so a name made up of spaces becomes empty. The ls table also uses
// it on whole rows.
std::string TrimTrailingSpaces(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Wraps LoadTape for the commands that stop on a bad tape. A nonzero error means the host could
// not open the file; zero means the contents were refused, and reason then says why.
bool LoadCliTape(const std::string& path, std::vector<uint8_t>& bytes, TapeListing& listing) {
  std::string reason;
  int error = 0;
  if (LoadTape(path, bytes, listing, &reason, &error)) return true;
  TapeFail(Printable(path) + ": " + (error ? "Can't open the file \"" + Printable(path) + "\"."
                                       : "Wrong format of the tape file. (" + reason + ")"));
  return false;
}

// The start column: a Bytes file's address, an array's parameter (its
// variable), nothing for a Program or a headerless file.
bool HasStart(const TapeFile& f) { return f.hasHeader && f.type != TapeProgram; }

// The length of the data when there is some, otherwise the length the header announces, so that a
// header without its data still shows a size.
uint32_t ShownLength(const TapeFile& f) { return f.hasData ? f.dataLength : f.headerLength; }

}  // namespace

// Prints one row or JSON object per tape file, then the problems of the tape. A tape with problems
// is still listed as far as LoadTape could read it.
void RunTapeLs(const std::string& path, bool json) {
  std::vector<uint8_t> bytes;
  TapeListing listing;
  if (!LoadCliTape(path, bytes, listing)) return;
  if (json) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < listing.files.size(); ++i) {
      const TapeFile& f = listing.files[i];
      const int autostart = TapeAutostart(f);
      // A value that does not apply is written as null instead of being left out, so every object
      // has the same keys. Autostart is null when TapeAutostart gives a negative number.
      nlohmann::json o = {{"index", i},
                          {"name", LatinToUtf8(TrimTrailingSpaces(TapeFileName(f)))},
                          {"type", std::string(1, TapeTypeLetter(f))},
                          {"tape_type", TapeTypeName(f)},
                          {"start", HasStart(f) ? nlohmann::json(f.param1) : nlohmann::json(nullptr)},
                          {"length", ShownLength(f)},
                          {"autostart", autostart >= 0 ? nlohmann::json(autostart) : nlohmann::json(nullptr)},
                          {"program_length", f.hasHeader && f.type == TapeProgram ? nlohmann::json(f.param2)
                                                                                  : nlohmann::json(nullptr)},
                          {"block", f.block},
                          {"header_block", f.hasHeader ? nlohmann::json(f.headerBlock) : nlohmann::json(nullptr)},
                          {"flag", f.hasData ? nlohmann::json(f.flag) : nlohmann::json(nullptr)},
                          {"has_data", f.hasData},
                          {"checksum_ok", f.checksumOk}};
      list.push_back(o);
    }
    CliOut() << list.dump(2, ' ', true) << '\n';
  } else {
    if (!listing.title.empty()) CliOut() << "Title: " << Printable(listing.title) << '\n';
    CliOut() << "  #  Name        Type  Start  Length  Block  Autostart  Notes\n";
    for (size_t i = 0; i < listing.files.size(); ++i) {
      const TapeFile& f = listing.files[i];
      std::string name = f.hasHeader ? Printable(TapeFileName(f)) : "(no name)";
      // Pads to the 10 columns of the Name heading; the max keeps resize from cutting a longer
      // printable form.
      name.resize(std::max<size_t>(10, name.size()), ' ');
      std::string start = HasStart(f) ? std::to_string(f.param1) : "";
      std::string autostart;
      // Three cases for the column: a line number, "-" for a program without autostart, and blank
      // for anything that is not a program.
      if (f.hasHeader && f.type == TapeProgram) {
        const int line = TapeAutostart(f);
        autostart = line >= 0 ? std::to_string(line) : "-";
      }
      std::string notes;
      if (!f.hasHeader) {
        char flag[16];
        std::snprintf(flag, sizeof flag, "flag 0x%02X", f.flag);
        notes = flag;
      } else if (f.type == TapeProgram) {
        notes = "program " + std::to_string(f.param2);
      }
      // Notes are joined with "; " only when one is already there, for example "program 120; no
      // data".
      if (!f.hasData) notes += std::string(notes.empty() ? "" : "; ") + "no data";
      if (!f.checksumOk) notes += std::string(notes.empty() ? "" : "; ") + "bad checksum";
      char line[160];
      std::snprintf(line, sizeof line, "%3zu  %s  %c     %5s  %6u  %5d  %9s  %s", i, name.c_str(), TapeTypeLetter(f),
                    start.c_str(), ShownLength(f), f.block, autostart.c_str(), notes.c_str());
      // The name, start, autostart and notes are padded or may be empty, so a row without notes
      // would otherwise end in blanks.
      CliOut() << TrimTrailingSpaces(line) << '\n';
    }
  }
  // Problems go to the error stream, which keeps JSON on the output stream parseable.
  for (const TapeProblem& p : listing.problems) CliErr() << Printable(path) << ": " << Printable(p.text) << '\n';
  // Only a fatal problem changes the exit code; a tape with lesser ones is reported but still
  // counts as listed.
  for (const TapeProblem& p : listing.problems)
    if (p.fatal) CliExitCode = 1;
}

// Stricter than ls: any problem, fatal or not, gives false, with the problem texts joined by "; "
// in the verdict. It prints nothing and leaves the exit code to the caller.
bool CheckTapeFile(const std::string& path, std::string& verdict) {
  std::vector<uint8_t> bytes;
  TapeListing listing;
  std::string reason;
  int error = 0;
  if (!LoadTape(path, bytes, listing, &reason, &error)) {
    verdict = error ? "Can't open the file \"" + Printable(path) + "\"." : "Wrong format of the tape file. (" + reason + ")";
    return false;
  }
  if (!listing.problems.empty()) {
    verdict.clear();
    for (const TapeProblem& p : listing.problems) verdict += (verdict.empty() ? "" : "; ") + Printable(p.text);
    return false;
  }
  // One file in two blocks reads "TAP tape, 1 file in 2 blocks".
  verdict = std::string(listing.kind == TapeKind::Tzx ? "TZX" : "TAP") + " tape, " +
            std::to_string(listing.files.size()) + (listing.files.size() == 1 ? " file in " : " files in ") +
            std::to_string(listing.blocks) + (listing.blocks == 1 ? " block" : " blocks");
  if (listing.skipped) verdict += ", " + std::to_string(listing.skipped) + " without file data";
  return true;
}

// Loads the tape, finds the file, converts it, then builds a catalogue entry from the result. On
// failure out may already hold the tape file, so callers must use it only after true.
bool LoadCliTapeFile(const std::string& tapePath, const std::string& which, CliTapeFile& out) {
  std::vector<uint8_t> bytes;
  TapeListing listing;
  if (!LoadCliTape(tapePath, bytes, listing)) return false;
  const int index = FindTapeFile(listing, which);
  if (index < 0) {
    TapeFail(Printable(tapePath) + ": no file \"" + Printable(which) + "\" (name a tape file as #N, N its number in "
         "`pelmora-cli ls` from 0; quote it in a shell)");
    return false;
  }
  out.file = listing.files[static_cast<size_t>(index)];
  TapeAsTrd trd;
  std::string why;
  if (!TapeFileAsTrd(bytes, out.file, tapePath, trd, &why)) {
    TapeFail(Printable(tapePath) + ": " + Printable(TapeFileLabel(listing, index)) + " can't be read: " + why);
    return false;
  }
  // The 16 bytes of a catalogue entry. The header must fit in them; what it does not cover stays
  // zero, apart from the track set below.
  std::array<uint8_t, 16> raw{};
  std::copy(trd.header.begin(), trd.header.end(), raw.begin());
  raw[15] = 1;  // a first track, so the entry reads as one on the disk
  out.entry = DecodeEntry(raw);
  out.bytes = std::move(trd.bytes);
  return true;
}

// Checks everything it can before the tape is touched: the target's kind, the image, its
// catalogue, each name, then whether the target exists. One wrong name therefore stops the whole
// command with nothing written.
void RunExtractTap(const std::string& imagePath, const std::string& tapPath, const std::vector<std::string>& names,
                   bool force, bool append) {
  if (TapeKindOf(tapPath) != TapeKind::Tap) {
    TapeFail(Printable(tapPath) + ": a tape is written as a .tap file");
    return;
  }
  HostFile image;
  CoreMessage m;
  if (!OpenTrdImage(imagePath, false, image, &m)) {
    TapeFail((m.kind == MessageKind::WrongTrd ? Printable(imagePath) + ": " : std::string{}) + Printable(MessageText(m)));
    return;
  }
  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) {
    TapeFail(Printable(imagePath) + ": read error " + std::to_string(image.Error()));
    return;
  }
  // Catalogue indices in the order the names were given; a file named twice is listed twice.
  std::vector<int> indices;
  for (const std::string& name : names) {
    const int index = FindCatalogueEntry(catalogue, name);
    if (index < 0) {
      TapeFail(Printable(imagePath) + ": no file \"" + Printable(name) +
           "\" (name a file as name.T or as #N, N its catalogue index from 0)");
      return;
    }
    indices.push_back(index);
  }
  if (names.empty())
    for (int i = 0; i < CatalogueEnd(catalogue); ++i)
      if (!IsDeleted(EntryAt(catalogue, i))) indices.push_back(i);
  int error = ErrNone;
  // Access denied counts as existing: a file that can't be examined must not be taken for a free
  // name.
  const bool exists = HostFileExists(tapPath, &error) || error == ErrAccessDenied;
  // Force only gets past this check. When both switches are given, append is what reaches
  // ExtractToTap.
  if (exists && !force && !append) {
    TapeFail(Printable(tapPath) + ": the file exists; give --force to replace it or --append to add to it");
    return;
  }
  if (!ExtractToTap(image, indices, tapPath, append, &m)) {
    std::string line = Printable(MessageText(m));
    if (!m.reason.empty()) line += " (" + Printable(m.reason) + ")";
    if (m.kind == MessageKind::IoError) line += (m.first.empty() ? "" : " on \"" + Printable(m.first) + "\"") + std::string(": ") + HostErrorWords(m.error);
    // The message's own full stop gives way to the clause after it.
    if (!line.empty() && line.back() == '.') line.pop_back();
    TapeFail(Printable(tapPath) + ": " + line + "; the tape is as it was");
  }
}

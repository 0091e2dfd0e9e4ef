// basic and text: the BASIC listing and the ZXWord text of a file of an
// image, as the viewer shows them, on standard output in UTF-8.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "cli/tape_commands.h"
#include "formats/catalogue.h"
#include "formats/trd.h"
#include "platform/cp437.h"
#include "viewer/basic_core.h"
#include "viewer/session_core.h"
#include "viewer/zxword_core.h"

namespace {

// Opens the image and finds the file, with the viewer's own refusals: a
// file whose length does not match its sectors (unless it is a BASIC
// program or a memory image), and a file that lies off the disk.
bool OpenViewedFile(const std::string& imagePath, const std::string& fileName, HostFile& image,
                    CatalogueEntry& entry) {
  CoreMessage m;
  // For a WrongTrd message the path is put in front here; other messages are printed as they come.
  // The false says that the image is not opened for writing, as in the screen command.
  if (!OpenTrdImage(imagePath, false, image, &m)) {
    CliFail((m.kind == MessageKind::WrongTrd ? Printable(imagePath) + ": " : std::string{}) +
         Printable(MessageText(m)));
    return false;
  }
  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) {
    CliFail(Printable(imagePath) + ": read error " + std::to_string(image.Error()));
    return false;
  }
  // A negative index means no match, and EntryAt must not be given one.
  const int index = FindCatalogueEntry(catalogue, fileName);
  if (index < 0) {
    CliFail(Printable(imagePath) + ": no file \"" + Printable(fileName) +
         "\" (name a file as name.T or as #N, N its catalogue index from 0)");
    return false;
  }
  entry = EntryAt(catalogue, index);
  // Only Viewable lets the caller go on to read. The two refusals have already been reported when
  // false is returned, so callers just leave.
  switch (CheckViewable(entry)) {
    case ViewCheck::Viewable:
      return true;
    case ViewCheck::LengthMismatch:
      CliFail(Printable(fileName) + ": This file can not be opend \"as file\".");
      return false;
    case ViewCheck::BadAllocation:
      CliFail(Printable(fileName) + ": Bad file allocation.");
      return false;
  }
  return true;
}

// A listing byte as the view shows it: the user-defined graphics as the
// letters A to U, every other byte as its code page 437 glyph.
void AppendListingChar(std::string& out, uint8_t c) {
  if (c >= 144 && c <= 164) {
    // 144 gives A and 164 gives 'A' + 20 = U, 21 letters in all. This test comes first because
    // code page 437 has glyphs of its own for these bytes.
    out += static_cast<char>('A' + (c - 144));
  } else {
    out += Cp437Utf8(c);
  }
}

// A tape file's bytes as ReadBasicProgram takes them from an image: the
// same choice of offset and count, cut to its sectors.
bool ReadTapeBasic(const std::string& tapePath, const std::string& fileName, ListingKind kind,
                   std::vector<uint8_t>& bytes, bool& stopAtVariables) {
  CliTapeFile tape;
  // LoadCliTapeFile is left to report its own failure; no message is added here.
  if (!LoadCliTapeFile(tapePath, fileName, tape)) return false;
  const BasicSource source = ChooseBasicSource(tape.entry, kind);
  stopAtVariables = source.stopAtVariables;
  const uint32_t size = static_cast<uint32_t>(tape.bytes.size());
  // Clamping the offset first keeps size - from from wrapping below zero. With 100 bytes, an
  // offset of 120 and a count of 50, from becomes 100 and count 0, which gives an empty program
  // and no read past the end.
  const uint32_t from = std::min(source.offset, size);
  const uint32_t count = std::min(source.count, size - from);
  bytes.assign(tape.bytes.begin() + from, tape.bytes.begin() + from + count);
  return true;
}

// Declared ahead because RunBasic and RunText come before the definitions.
void PrintBasicListing(const std::vector<uint8_t>& bytes, bool stopAtVariables);
void PrintText(const std::vector<uint8_t>& text);

void RunBasic(const std::string& imagePath, const std::string& fileName, bool extended) {
  std::vector<uint8_t> bytes;
  bool stopAtVariables = true;
  const ListingKind kind = extended ? ListingKind::Extended : ListingKind::Basic;
  // A tape has no catalogue or sectors to check, so it goes round OpenViewedFile; both ways meet
  // again in PrintBasicListing.
  if (IsTapePath(imagePath)) {
    if (!ReadTapeBasic(imagePath, fileName, kind, bytes, stopAtVariables)) return;
    PrintBasicListing(bytes, stopAtVariables);
    return;
  }
  HostFile image;
  CatalogueEntry entry;
  if (!OpenViewedFile(imagePath, fileName, image, entry)) return;
  int error = 0;
  // Bytes, stopAtVariables and error are all filled by this call, and the first two are used only
  // after Ok. A destroyed system is blamed on the file, a read error on the image.
  switch (ReadBasicProgram(image, entry, kind, bytes, stopAtVariables, &error)) {
    case BasicReadResult::Ok:
      break;
    case BasicReadResult::SystemDestroyed:
      CliFail(Printable(fileName) + ": Sorry, basic system destroyed.");
      return;
    case BasicReadResult::ReadFailed:
      CliFail(Printable(imagePath) + ": read error " + std::to_string(error));
      return;
  }
  PrintBasicListing(bytes, stopAtVariables);
}

void PrintBasicListing(const std::vector<uint8_t>& bytes, bool stopAtVariables) {
  BasicListing listing;
  // stopAtVariables must be the value that came with these bytes, since the source chosen for them
  // decides it.
  ListBasicProgram(bytes, stopAtVariables, listing);
  // One output line per BASIC line: its records joined, the padding of
  // the last one removed.
  const uint32_t records = listing.RecordCount();
  std::string out;
  // lineStarts holds record numbers, and a line runs to the next line's start or, for the last, to
  // the record count. With starts 0 and 3 and five records, the first line is records 0 to 2 and
  // the second 3 to 4.
  for (size_t i = 0; i < listing.lineStarts.size(); ++i) {
    const uint32_t first = listing.lineStarts[i];
    const uint32_t end = i + 1 < listing.lineStarts.size() ? listing.lineStarts[i + 1] : records;
    // A view into listing.records, not a copy; it holds as long as the listing is left unchanged.
    // Records have a fixed size, so the number of a record times ListingRecordSize is its place.
    std::string_view line(listing.records.data() + first * ListingRecordSize,
                          (end - first) * ListingRecordSize);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    // Conversion comes after the trimming because one byte may become several in UTF-8, while the
    // record arithmetic above counts single bytes.
    for (char c : line) AppendListingChar(out, static_cast<uint8_t>(c));
    out += '\n';
  }
  std::cout << out;
}

void RunText(const std::string& imagePath, const std::string& fileName) {
  std::vector<uint8_t> text;
  if (IsTapePath(imagePath)) {
    CliTapeFile tape;
    if (!LoadCliTapeFile(imagePath, fileName, tape)) return;
    // The length worked out from the entry may be more than the tape really holds, so the smaller
    // of the two is taken.
    text.assign(tape.bytes.begin(), tape.bytes.begin() + std::min<size_t>(ZxWordFileLength(tape.entry), tape.bytes.size()));
    PrintText(text);
    return;
  }
  HostFile image;
  CatalogueEntry entry;
  if (!OpenViewedFile(imagePath, fileName, image, entry)) return;
  text.resize(ZxWordFileLength(entry));
  // An empty text skips the read and prints as such. Otherwise the buffer already has its full
  // size, and a failed read prints none of it.
  if (!text.empty() && !image.ReadAt(ViewDataOffset(entry), text.data(), text.size())) {
    CliFail(Printable(imagePath) + ": read error " + std::to_string(image.Error()));
    return;
  }
  PrintText(text);
}

// Here every byte takes its code page 437 glyph, so 144 to 164 do not become letters as they do in
// a BASIC listing.
void PrintText(const std::vector<uint8_t>& text) {
  const uint32_t lines = CountTextLines(text);
  std::string out;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < lines; ++i) {
    // The line is expanded from its start before offset moves on; SkipTextLine then gives the
    // start of the next. Swapping the two would lose the first line.
    for (char c : ExpandTextLine(text, offset)) out += Cp437Utf8(static_cast<uint8_t>(c));
    out += '\n';
    offset = SkipTextLine(text, offset);
  }
  std::cout << out;
}

struct ListingOptions {
  std::string image;
  std::string file;
  bool extended = false;
};
// Shared by basic and text, and it outlives RegisterListingCommands, so the callbacks can keep a
// reference to it until parsing runs them.
ListingOptions CliListingOptions;

}  // namespace

void RegisterListingCommands(CLI::App& app) {
  ListingOptions& o = CliListingOptions;
  const char* fileHelp =
      "the file, as name.T (name without trailing spaces, a dot, the type letter; the first match) "
      "or #N (catalogue index from 0; for a tape its number in `ls`; quote it in a shell)";

  if (CLI::App* cmd = Subcommand(app, "basic", "List a BASIC program (a type B file, any file taken as BASIC, "
                                            "or the program inside a 48K memory image) as the viewer does")) {
    cmd->add_option("IMAGE", o.image, "a TRD image, or a tape (.tap, .tzx)")->required();
    cmd->add_option("FILE", o.file, fileHelp)->required();
    cmd->add_flag("--extended", o.extended,
                  "the extended listing: a program without variables is listed to its end, "
                  "lines from 16384 on included");
    // Runs during parsing, once the options are filled; o refers to the static object and not to a
    // local.
    cmd->callback([&o] { RunBasic(o.image, o.file, o.extended); });
  }

  if (CLI::App* cmd = Subcommand(app, "text", "Print a file as ZXWord text: lines end at CR or CR LF, TABs stop "
                                     "every 8 columns, every other byte is its code page 437 glyph")) {
    cmd->add_option("IMAGE", o.image, "a TRD image, or a tape (.tap, .tzx)")->required();
    cmd->add_option("FILE", o.file, fileHelp)->required();
    cmd->callback([&o] { RunText(o.image, o.file); });
  }
}

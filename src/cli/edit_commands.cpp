// The subcommands of pelmora-cli that edit an image's records in place, with
// the ranges of the program's Information and Header dialogs: title,
// set-info and header.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "cli/subcommands.h"
#include "fileops/header_core.h"
#include "fileops/info_core.h"
#include "formats/catalogue.h"
#include "formats/trd.h"

namespace {

// Builds one line for CliFail out of the message a failed core call left in m. An I/O error gains
// the quoted path from m.first when there is one, a wrong TRD format gains the image path in
// front, and a message that was never filled in still yields a readable line.
void FailEditWith(const std::string& path, const CoreMessage& m) {
  std::string line = m.kind == MessageKind::None ? "the operation was refused" : Printable(MessageText(m));
  if (m.kind == MessageKind::IoError && !m.first.empty()) line += " on \"" + Printable(m.first) + "\"";
  if (m.kind == MessageKind::WrongTrd) line = Printable(path) + ": " + line;
  CliFail(line);
}

// An empty text passes, so an empty title or name is accepted. A letter outside ASCII is refused,
// because its bytes lie above 126.
bool AllPrintable(std::string_view text) {
  for (unsigned char c : text)
    if (c < 32 || c > 126) return false;
  return true;
}

// ---- title ----

void RunTitle(const std::string& path, const std::optional<std::string>& text) {
  // The whole sector is read first and the edited values are put back into that same buffer, so
  // the write starts from what the disk held.
  Sector sector;
  CatalogueScan scan;
  CoreMessage m;
  // A cut-off write of the image is finished before it is written, and
  // only told of when the title is only shown.
  if (text && !CliFinishCutWrite(path)) return;
  if (!text) CliNotePendingWrite(path);
  if (!ReadDiskInfoOf(path, sector, scan, &m)) return FailEditWith(path, m);
  DiskInfoValues values = InfoValuesOf(sector);
  // No TEXT and an empty TEXT differ: the first only prints the title, the second goes on and
  // stores an empty one.
  if (!text) {
    std::cout << Printable(values.title) << '\n';
    return;
  }
  if (text->size() > 8 || !AllPrintable(*text))
    return CliFail("title: TEXT must be at most 8 characters 32..126, not \"" + Printable(*text) + "\"");
  // The result of this call is not examined, so the check on length and characters has to come
  // before it.
  TakeInfoField(InfoField::Title, *text, values);
  PutInfoValues(values, sector);
  if (!WriteDiskInfoOf(path, sector, &m)) FailEditWith(path, m);
}

// ---- set-info ----

struct InfoOption {
  // The flag is kept only for error messages. The text stays unset until the user gives the
  // option, and an unset option leaves its field as the disk has it.
  const char* flag;
  InfoField field;
  std::optional<std::string> text;
};

// Applies the given options one after another to the values read from the disk, in array order,
// and writes them in one go only if each was accepted. The parameter is a reference to an array of
// exactly five, which lets the loops run over it without a separate count.
void RunSetInfo(const std::string& path, InfoOption (&options)[5]) {
  bool any = false;
  for (const InfoOption& o : options) any = any || o.text.has_value();
  if (!any) return CliFail("set-info: give at least one of --free, --files, --deleted, --first-track, --first-sector");
  Sector sector;
  CatalogueScan scan;
  CoreMessage m;
  if (!CliFinishCutWrite(path)) return;
  if (!ReadDiskInfoOf(path, sector, scan, &m)) return FailEditWith(path, m);
  DiskInfoValues values = InfoValuesOf(sector);
  // The first free sector is taken before the track, so that track 160 is
  // tested against the sector as it will be written.
  bool ok = true;
  for (const InfoOption& o : options) {
    if (!o.text) continue;
    // A refused value does not end the loop, so one run reports every bad option.
    if (TakeInfoField(o.field, *o.text, values)) continue;
    // The table is indexed by the numeric value of the field, so its rows must stay in the order
    // of the InfoField enumerators.
    const InfoFieldRange& range = InfoRanges[static_cast<int>(o.field)];
    // 160 lies inside the general range, so the range message would mislead here. With a stored
    // first free sector of 5, --first-track 160 alone is refused; adding --first-sector 0 changes
    // the sector in values first, whatever the order on the command line.
    if (o.field == InfoField::FirstFreeTrack && *o.text == "160")
      CliFail(std::string("set-info: ") + o.flag + " may be 160 only when the first free sector is 0 (it is " +
           std::to_string(values.firstFreeSector) + ")");
    else
      CliFail(std::string("set-info: ") + o.flag + " must be a decimal number " + std::to_string(range.min) + ".." +
           std::to_string(range.max) + ", not \"" + Printable(*o.text) + "\"");
    ok = false;
  }
  if (!ok) return;
  PutInfoValues(values, sector);
  if (!WriteDiskInfoOf(path, sector, &m)) FailEditWith(path, m);
}

// ---- header ----

struct HeaderOptions {
  // An unset member means "leave this as it is"; with all eight unset the entry is only shown.
  // Note that sectors is the count and sector the first one.
  std::optional<std::string> name, type, start, length, sectors, track, sector, line;
};

// Prints the entry as stored. The Line row appears only when an autostart line was found behind
// the data.
void PrintHeader(const HeaderEdit& edit) {
  const CatalogueEntry e = DecodeEntry(edit.stored);
  std::printf("Name:          %s\n", Printable(std::string(e.name.begin(), e.name.end())).c_str());
  std::printf("Type:          %s\n", Printable(std::string(1, static_cast<char>(e.type))).c_str());
  if (edit.lineFound) std::printf("Line:          %s\n", LineText(edit.line).c_str());
  std::printf("Start:         %u\n", static_cast<unsigned>(e.start));
  std::printf("Length:        %u\n", static_cast<unsigned>(e.length));
  std::printf("Sectors:       %u\n", static_cast<unsigned>(e.sectorCount));
  std::printf("First sector:  %u\n", static_cast<unsigned>(e.firstSector));
  std::printf("First track:   %u\n", static_cast<unsigned>(e.firstTrack));
}

// Without options it shows the entry. Otherwise the edits go into a decoded copy, each refusal is
// reported, and the image is written only when none occurred.
void RunHeader(const std::string& path, const std::string& file, const HeaderOptions& o) {
  HostFile image;
  CoreMessage m;
  // This tests whether an option was given, not what it holds, so --name with an empty text counts
  // as a change.
  const bool changes = o.name || o.type || o.start || o.length || o.sectors || o.track || o.sector || o.line;
  if (changes && !CliFinishCutWrite(path)) return;
  if (!changes) CliNotePendingWrite(path);
  if (!OpenTrdImage(path, changes, image, &m)) return FailEditWith(path, m);
  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) {
    // ReadCatalogue is not given m, so the message is filled from the image's own error; otherwise
    // FailEditWith would have no cause to print.
    ReportIoError(&m, image.Error(), path);
    return FailEditWith(path, m);
  }
  const int index = FindCatalogueEntry(catalogue, file);
  if (index < 0)
    return CliFail(Printable(path) + ": no file \"" + Printable(file) +
                "\" (name a file as name.T or as #N, N its catalogue index from 0)");
  HeaderEdit edit;
  if (!ReadHeaderEdit(image, index, edit, &m)) return FailEditWith(path, m);
  if (!changes) return PrintHeader(edit);

  // Edits touch only e. The bytes in edit.stored stay as read, and both are handed to
  // WriteHeaderEdit at the end.
  CatalogueEntry e = DecodeEntry(edit.stored);
  bool ok = true;
  auto refuse = [&](const std::string& why) {
    CliFail("header: " + why);
    ok = false;
  };
  if (o.name) {
    if (o.name->size() > 8 || !AllPrintable(*o.name))
      refuse("--name must be at most 8 characters 32..126, not \"" + Printable(*o.name) + "\"");
    else
      PutName(*o.name, e);
  }
  if (o.type) {
    // The size test also protects the index below, since an empty type has no first character.
    if (o.type->size() != 1 || !AllPrintable(*o.type))
      refuse("--type must be one character 32..126, not \"" + Printable(*o.type) + "\"");
    else
      e.type = static_cast<uint8_t>((*o.type)[0]);
  }
  // The text members are references into o, so the table copies no strings and must not outlive
  // this call.
  const struct {
    const char* flag;
    HeaderField field;
    const std::optional<std::string>& text;
  } numbers[] = {{"--start", HeaderField::Start, o.start},       {"--length", HeaderField::Length, o.length},
                 {"--sectors", HeaderField::Sectors, o.sectors}, {"--sector", HeaderField::FirstSector, o.sector},
                 {"--track", HeaderField::FirstTrack, o.track}};
  for (const auto& n : numbers) {
    // An accepted number is already stored in e by this call; only a refused one reaches the
    // message below.
    if (!n.text || TakeHeaderNumber(n.field, *n.text, e)) continue;
    const HeaderFieldRange range = HeaderRange(n.field);
    refuse(std::string(n.flag) + " must be a decimal number " + std::to_string(range.min) + ".." +
           std::to_string(range.max) + ", not \"" + Printable(*n.text) + "\"");
  }
  // Starts as the line already stored, so an edit without --line passes that same value on.
  uint16_t line = edit.line;
  // This comes after the other options because it judges the entry as it will be written. The
  // position is 4096 bytes a track, 256 a sector, plus start: track 1, sector 0, start 300 gives
  // 4096 + 0 + 300 = 4396, which must equal edit.linePosition. Adding --start 301 gives 4397, and
  // --line is refused.
  if (o.line) {
    if (!edit.lineFound) {
      refuse("\"" + Printable(file) + "\" has no autostart line (only a BASIC program whose data ends in 0x80 0xAA has one)");
    } else if (!ParseLine(*o.line, line)) {
      refuse("--line must be a decimal number 0..9999 or -, not \"" + Printable(*o.line) + "\"");
    } else if (e.type != 'B' || 4096u * e.firstTrack + 256u * e.firstSector + e.start != edit.linePosition) {
      // The line lies behind the program's data: once the entry points
      // elsewhere it is no longer that program's line.
      refuse("--line is written only while the type stays B and --start, --track and --sector keep the "
             "program where it is");
    }
  }
  // Nothing has been written up to here, so a single refused option leaves the entry untouched,
  // even if the others were valid.
  if (!ok) return;
  if (!WriteHeaderEdit(image, edit, e, line, &m)) FailEditWith(path, m);
}

// Storage that the three subcommands parse into; image is shared by all of them, the rest belongs
// to one each.
struct EditOptions {
  std::string image;
  std::string file;
  std::optional<std::string> title;
  // The order matters twice: RunSetInfo takes the fields in this order, with the first free sector
  // before the track, and RegisterEditCommands binds its options by these indices.
  InfoOption info[5] = {{"--free", InfoField::FreeSectors, {}},
                        {"--files", InfoField::FileCount, {}},
                        {"--deleted", InfoField::DeletedCount, {}},
                        {"--first-sector", InfoField::FirstFreeSector, {}},
                        {"--first-track", InfoField::FirstFreeTrack, {}}};
  HeaderOptions header;
};

// Lives as long as the program, because the options and callbacks keep references to it and run
// after RegisterEditCommands has returned.
EditOptions Edits;

}  // namespace

// Binds each option to a member of Edits and leaves the work to the callbacks. A subcommand for
// which Subcommand returns null is skipped.
void RegisterEditCommands(CLI::App& app) {
  EditOptions& o = Edits;
  if (CLI::App* cmd = Subcommand(app, "title", "Show the disk title, or set it (at most 8 characters, padded with spaces)")) {
    cmd->add_option("IMAGE", o.image, "a TRD image")->required();
    // Not marked as required: leaving it out keeps the title unset, which selects showing.
    cmd->add_option("TEXT", o.title, "the new title; \"\" stores eight spaces");
    cmd->callback([&o] { RunTitle(o.image, o.title); });
  }

  if (CLI::App* cmd = Subcommand(app, "set-info", "Write fields of the disk-information sector, exactly as given "
                                         "(\"info\" shows what the catalogue implies)")) {
    cmd->add_option("IMAGE", o.image, "a TRD image")->required();
    // Each index must match the flag and field at the same place in EditOptions::info, or a value
    // would go into another field.
    cmd->add_option("--free", o.info[0].text, "free sectors, 0..2544")->type_name("N");
    cmd->add_option("--files", o.info[1].text, "number of files, deleted ones included, 0..128")->type_name("N");
    cmd->add_option("--deleted", o.info[2].text, "deleted files, 0..128")->type_name("N");
    cmd->add_option("--first-sector", o.info[3].text, "first free sector, 0..15")->type_name("N");
    cmd->add_option("--first-track", o.info[4].text, "first free track, 1..160 (160 only with the first free sector 0)")
        ->type_name("N");
    cmd->callback([&o] { RunSetInfo(o.image, o.info); });
  }

  if (CLI::App* cmd = Subcommand(app, "header", "Show or edit one catalogue entry, and a BASIC program's autostart line")) {
    cmd->add_option("IMAGE", o.image, "a TRD image")->required();
    cmd->add_option("FILE", o.file,
                    "the entry, as name.T (name without trailing spaces, a dot, the type letter; the first match) "
                    "or #N (catalogue index from 0, deleted entries included)")
        ->required();
    // Refers into the static Edits, so the bindings below stay valid after this block ends.
    HeaderOptions& h = o.header;
    cmd->add_option("--name", h.name, "at most 8 characters, padded with spaces")->type_name("N");
    cmd->add_option("--type", h.type, "the type letter, one character")->type_name("T");
    cmd->add_option("--start", h.start, "0..65535")->type_name("N");
    cmd->add_option("--length", h.length, "0..65535")->type_name("N");
    cmd->add_option("--sectors", h.sectors, "sector count, 1..255")->type_name("N");
    cmd->add_option("--track", h.track, "first track, 1..159")->type_name("N");
    cmd->add_option("--sector", h.sector, "first sector, 0..15")->type_name("N");
    cmd->add_option("--line", h.line,
                    "autostart line 0..9999, or - for none (written as 0); only for a BASIC program that has one, "
                    "and only while it stays where it is")
        ->type_name("N|-");
    cmd->callback([&o] { RunHeader(o.image, o.file, o.header); });
  }
}

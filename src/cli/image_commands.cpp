// The image subcommands of pelmora-cli: new, ls, info, add, extract, rm,
// undelete, squeeze, clean and check, over the same cores as the program.
// Results go to standard output, every failure to standard error with the
// program's own message text, and CliExitCode becomes 1.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/archive_paths.h"
#include "cli/image_batch.h"
#include "cli/subcommands.h"
#include "cli/tape_commands.h"
#include "fileops/beside_core.h"
#include "fileops/copy_core.h"
#include "fileops/delete_core.h"
#include "fileops/extract_core.h"
#include "fileops/hostpaths_core.h"
#include "fileops/newimage_core.h"
#include "fileops/pad_core.h"
#include "fileops/squeeze_core.h"
#include "fileops/write_source_core.h"
#include "formats/catalogue.h"
#include "formats/dosname.h"
#include "formats/hobeta.h"
#include "formats/scl.h"
#include "formats/trd.h"
#include "platform/dospath.h"
#include "platform/filereplace.h"

// "1 file", "2 files".
static std::string CountOf(int n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// While one image of many is read for JSON Lines, its first failure is kept
// here for the image's error object too (each thread reads its own image).
static thread_local std::string* CapturedFailure = nullptr;

static void Fail(const std::string& line) {
  CliFail(line);
  if (CapturedFailure && CapturedFailure->empty()) *CapturedFailure = line;
}

// An image of many that could not be taken from the command line (an SCL
// archive that cannot be laid out, an archive member that cannot be read)
// fails alone: said here, and the image is not read.
static bool FailedOnTheCommandLine(const std::string& path) {
  const std::string error = ArchiveSourceError(path);
  if (error.empty()) return false;
  Fail(Printable(error));
  return true;
}

// The message as the program words it, with the file an unexpected
// transfer failure happened on.
static std::string MessageLine(const CoreMessage& m) {
  if (m.kind == MessageKind::None) return "the operation was refused";
  std::string line = Printable(MessageText(m));
  if (!m.reason.empty()) line += " (" + Printable(m.reason) + ")";
  if (m.kind == MessageKind::IoError) {
    if (!m.first.empty()) line += " on \"" + Printable(m.first) + "\"";
    line += ": " + HostErrorWords(m.error);
    if (!m.second.empty())
      line += "; the new image is kept whole in \"" + Printable(m.second) +
              "\", and the next command that changes the image finishes the write";
  }
  return line;
}

// "FILE: what happened": the subject given, else the host file the
// message is about.
static void FailWith(const std::string& subject, const CoreMessage& m) {
  std::string file = subject;
  if (file.empty() && (m.kind == MessageKind::CantOpenFile || m.kind == MessageKind::IoError)) file = m.first;
  Fail(file.empty() ? MessageLine(m) : Printable(file) + ": " + MessageLine(m));
}

// An extraction whose target's disk filled up: said as the program says
// it for a new image (the core has erased the partial target).
static void FailExtract(const std::string& imagePath, const std::string& target, const CoreMessage& m) {
  if (m.kind == MessageKind::IoError && m.error == ErrDiskFull && m.first == target) {
    Fail(Printable(target) + ": There isn't enough room to write the file; nothing of it is left.");
    return;
  }
  if (m.kind == MessageKind::RemoveReadOnly) {
    FailWith(target, m);
    return;
  }
  FailWith(m.kind == MessageKind::BadAllocation ? imagePath : "", m);
}

static std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A byte string as JSON text: each byte is the code point of the same
// number, so that ensure_ascii writes it as \u00XX.
std::string LatinToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// nlohmann writes \b \f \n \r \t and lower-case \u escapes; every escaped
// character becomes \u00XX so that one rule covers all bytes outside 32..126.
std::string UniformEscapes(const std::string& dumped) {
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < dumped.size(); ++i) {
    const char c = dumped[i];
    if (!inString) {
      out += c;
      if (c == '"') inString = true;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= dumped.size()) {
      out += c;
      continue;
    }
    const char n = dumped[++i];
    switch (n) {
      case 'b': out += "\\u0008"; break;
      case 'f': out += "\\u000C"; break;
      case 'n': out += "\\u000A"; break;
      case 'r': out += "\\u000D"; break;
      case 't': out += "\\u0009"; break;
      case 'u':
        out += "\\u";
        for (int k = 0; k < 4 && i + 1 < dumped.size(); ++k) {
          char h = dumped[++i];
          if (h >= 'a' && h <= 'f') h = static_cast<char>(h - 'a' + 'A');
          out += h;
        }
        break;
      default:
        out += '\\';
        out += n;
        break;
    }
  }
  return out;
}

static void PrintJson(const nlohmann::json& value) {
  std::cout << UniformEscapes(value.dump(2, ' ', true)) << '\n';
}

std::string HostPathText(const std::string& path) {
  // A path that is UTF-8 text stays as it is; one that is not is taken
  // byte by byte, as names from images are.
  const nlohmann::json text(path);
  const bool utf8 = text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) ==
                    text.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
  return utf8 ? path : LatinToUtf8(path);
}

// One image's JSON value on a line of its own: {"image": path, key: value},
// or {"image": path, "error": message} when the image failed. The run
// gives the value as JSON text.
using JsonImageRun = bool (*)(const std::string& path, std::string& valueText);

static void AppendJsonBytes(std::string& out, std::string_view bytes);

// A host path as a JSON string, as HostPathText's dump writes it; a path of
// printable ASCII (most are) is written directly.
static void AppendJsonPath(std::string& out, const std::string& path) {
  if (std::all_of(path.begin(), path.end(), [](unsigned char c) { return c >= 32 && c <= 126; }))
    return AppendJsonBytes(out, path);
  out += UniformEscapes(nlohmann::json(HostPathText(path)).dump(-1, ' ', true));
}

static void PrintJsonLines(const std::vector<std::string>& paths, const char* key, JsonImageRun run) {
  ForEachImageInOrder(paths.size(), [&paths, key, run](size_t i) {
    // Kept from image to image: their room is made once per thread.
    thread_local std::string failure, value, line;
    const std::string& path = paths[i];
    failure.clear();
    value.clear();
    CapturedFailure = &failure;
    const bool ok = !FailedOnTheCommandLine(path) && run(path, value);
    CapturedFailure = nullptr;
    if (!ok)
      value = UniformEscapes(
          nlohmann::json(LatinToUtf8(failure.empty() ? "the image cannot be read" : failure)).dump(-1, ' ', true));
    // Written by hand so that "image" comes first, as a reader expects.
    line.assign("{\"image\":");
    AppendJsonPath(line, path);
    line += ",\"";
    line += ok ? key : "error";
    line += "\":";
    line += value;
    line += "}\n";
    CliOut().write(line.data(), static_cast<std::streamsize>(line.size()));
  });
}

// Several images in text: each under a line naming it, a blank line between.
static void PrintEach(const std::vector<std::string>& paths, void (*run)(const std::string&)) {
  ForEachImageInOrder(paths.size(), [&paths, run](size_t i) {
    if (paths.size() > 1) CliOut() << (i ? "\n" : "") << Printable(paths[i]) << ":\n";
    if (!FailedOnTheCommandLine(paths[i])) run(paths[i]);
  });
}

bool CliFinishCutWrite(const std::string& path) {
  const RecoveryReport r = FinishPendingRecovery(path);
  if (const std::string text = RecoveryReportText(Printable(path), r); !text.empty()) CliErr() << text << '\n';
  // The user sees why the image holds more than this command wrote.
  if (r.result == RecoveryResult::Finished)
    CliErr() << Printable(path) << ": the cut " << (r.operation.empty() ? "write" : r.operation)
              << " of it was finished first\n";
  if (r.result != RecoveryResult::Failed) return true;
  CliExitCode = 1;
  return false;
}

void CliNotePendingWrite(const std::string& path) {
  if (const std::string text = PendingRecoveryText(Printable(path), FindPendingRecovery(path)); !text.empty())
    CliErr() << text << '\n';
}

// While a command reads many images, the journal names of their
// directories, each read once; the threads reading them share it.
static JournalCensus* CliCensus = nullptr;

// Runs a command over many images with one census.
template <typename Run>
static void WithCensus(const std::vector<std::string>& paths, Run run) {
  JournalCensus census;
  if (paths.size() > 1) CliCensus = &census;
  run();
  CliCensus = nullptr;
}

// The pending write of an image open for reading, from the census when
// there is one.
static PendingRecovery PendingWriteOf(const std::string& path, const HostFile& image) {
  return CliCensus ? FindPendingRecoveryNoted(*CliCensus, path, image) : FindPendingRecovery(path);
}

// Opens an image for reading and reads its head, reporting why not (as
// OpenImage does) and telling of a cut write of it.
static bool OpenTrdHead(const std::string& path, HostFile& image, TrdHead& head) {
  if (!image.Open(path, HostFile::Mode::ReadOnly)) {
    CliNotePendingWrite(path);
    FailWith(path, CoreMessage{MessageKind::CantOpenFile, path});
    return false;
  }
  if (const std::string text = PendingRecoveryText(Printable(path), PendingWriteOf(path, image)); !text.empty())
    CliErr() << text << '\n';
  if (image.OpenedAs().size == TrdImageSize && !ReadTrdHead(image, head)) {
    CoreMessage m;
    ReportIoError(&m, image.Error(), path);
    FailWith({}, m);
    return false;
  }
  if (CheckTrdHead(image, &head)) return true;
  image.Close();
  FailWith(path, CoreMessage{MessageKind::WrongTrd});
  return false;
}

// Opens the image, reporting why not. A command that writes finishes a
// cut-off write of the image first; one that reads only tells of it.
static bool OpenImage(const std::string& path, bool forWriting, HostFile& image) {
  if (forWriting && !CliFinishCutWrite(path)) return false;
  if (!forWriting) CliNotePendingWrite(path);
  CoreMessage m;
  if (OpenTrdImage(path, forWriting, image, &m)) return true;
  FailWith(path, m);
  return false;
}

static bool ReadImageCatalogue(HostFile& image, Catalogue& catalogue) {
  if (ReadCatalogue(image, catalogue)) return true;
  CoreMessage m;
  ReportIoError(&m, image.Error(), image.Path());
  FailWith({}, m);
  return false;
}

// Catalogue indices of the named files, in the order named; false after
// reporting every name that matches nothing.
static bool ResolveFiles(const Catalogue& catalogue, const std::string& imagePath,
                         const std::vector<std::string>& names, std::vector<int>& indices) {
  bool ok = true;
  for (const std::string& name : names) {
    const int index = FindCatalogueEntry(catalogue, name);
    if (index < 0) {
      Fail(Printable(imagePath) + ": no file \"" + Printable(name) +
           "\" (name a file as name.T or as #N, N its catalogue index from 0)");
      ok = false;
    } else {
      indices.push_back(index);
    }
  }
  return ok;
}

// A file is there when it opens for writing or refuses only for lack of
// access (read-only files and directories).
static bool PathExists(const std::string& path) {
  int error = ErrNone;
  return HostFileExists(path, &error) || error == ErrAccessDenied;
}

// A file --force must not replace: one the user may not write, or one with
// no write bit at all (read-only for the superuser too).
static bool ReadOnlyTarget(const std::string& path) {
  return IsRegularHostFile(path) && !HostFileWritable(path);
}

// ---- new ----

static void AddSources(HostFile& image, WriteBatch& batch, const std::vector<std::string>& sources);

// A failed write of a new image, as the program words it.
static void FailNewImage(const std::string& path, const ReplaceOutcome& outcome) {
  if (outcome.error == ErrDiskFull && !outcome.replaced) {
    FailWith(path, CoreMessage{MessageKind::NoRoomToMakeTrd});
  } else if (outcome.refused || (!outcome.replaced && (outcome.error == ErrFileNotFound ||
                                                       outcome.error == ErrPathNotFound ||
                                                       outcome.error == ErrAccessDenied))) {
    FailWith({}, CoreMessage{MessageKind::CantOpenFile, path});
  } else {
    CoreMessage m;
    ReportIoError(&m, outcome.error, outcome.failedPath);
    FailWith({}, m);
  }
}

// With sources, the image is made in memory with them added as add adds
// them, and written once: it is then absent or whole whatever happens.
static void RunNew(const std::string& path, const std::string& title, bool force,
                   const std::vector<std::string>& sources) {
  if (title.size() > 8) {
    Fail("the title \"" + Printable(title) + "\" has " + std::to_string(title.size()) +
         " characters; at most 8 fit");
    return;
  }
  if (IsHostDirectory(path)) {
    FailWith({}, CoreMessage{MessageKind::CantOpenFile, path});
    return;
  }
  if (!force && PathExists(path)) {
    Fail(Printable(path) + ": the file exists; give --force to replace it with a " +
         (sources.empty() ? "blank image" : "new one"));
    return;
  }
  if (ReadOnlyTarget(path)) {
    FailWith(path, CoreMessage{MessageKind::RemoveReadOnly});
    return;
  }
  if (force && !CliFinishCutWrite(path)) return;
  // A source that is the image replaced would be read as it was, where an
  // add after new would find it blank.
  for (const std::string& source : sources) {
    if (PathExists(path) && SameHostFile(source, path)) {
      Fail(Printable(source) + ": the image being made cannot be one of its sources; nothing written");
      return;
    }
  }
  // The image replaces an existing file whole, or appears whole; a blank
  // one is made as one with no sources.
  ReplaceOutcome outcome;
  CoreMessage m;
  const NewImageResult made = MakeImageFromSources(
      path, title, [&sources](HostFile& image, WriteBatch& batch) { AddSources(image, batch, sources); }, &m,
      &outcome);
  if (made == NewImageResult::NotBuilt) FailWith({}, m);
  if (made == NewImageResult::NotWritten) FailNewImage(path, outcome);
}

// ---- ls ----

// A BASIC program's autostart line as the panel shows it (1 to 9999); none
// for every other file and a program without one.
static bool ShownAutostart(const ListedFile& f) {
  return f.entry.type == 'B' && !f.autostartUnknown && f.autostartLine >= 1 && f.autostartLine <= 9999;
}

static bool ReadListing(const std::string& path, std::vector<ListedFile>& files) {
  HostFile image;
  TrdHead head;
  if (!OpenTrdHead(path, image, head)) return false;
  if (ReadImageListing(image, head.catalogue, files)) return true;
  CoreMessage m;
  ReportIoError(&m, image.Error(), path);
  FailWith({}, m);
  return false;
}

static bool ListJson(const std::string& path, nlohmann::json& list) {
  std::vector<ListedFile> files;
  if (!ReadListing(path, files)) return false;
  list = nlohmann::json::array();
  for (const ListedFile& f : files) {
    const std::string name(f.entry.name.begin(), f.entry.name.end());
    list.push_back({{"index", f.index},
                    {"name", LatinToUtf8(TrimRight(name))},
                    {"type", LatinToUtf8(std::string(1, static_cast<char>(f.entry.type)))},
                    {"start", f.start},
                    {"length", f.length},
                    {"sectors", f.entry.sectorCount},
                    {"track", f.entry.firstTrack},
                    {"sector", f.entry.firstSector},
                    {"deleted", f.deleted}});
    list.back()["autostart"] = ShownAutostart(f) ? nlohmann::json(f.autostartLine) : nlohmann::json(nullptr);
  }
  return true;
}

// A tape's listing as one line of JSON text: what the tape form of ls
// prints, taken in; its failure is reported as ls reports it.
static bool TapeJsonText(const std::string& path, std::string& text) {
  std::ostringstream out, err;
  // Whether this tape failed, whatever the images before it did.
  const int exitBefore = CliExitCode;
  CliExitCode = 0;
  {
    ScopedCliCapture taken(out, err);
    RunTapeLs(path, true);
  }
  const bool failed = CliExitCode != 0;
  CliExitCode = exitBefore;
  CliErr() << err.str();
  if (failed || out.str().empty()) {
    std::string line = err.str();
    line = line.substr(0, line.find('\n'));
    CliExitCode = 1;
    if (CapturedFailure && CapturedFailure->empty())
      *CapturedFailure = line.empty() ? "the tape cannot be read" : line;
    return false;
  }
  text = UniformEscapes(nlohmann::json::parse(out.str()).dump(-1, ' ', true));
  return true;
}

// A byte string as a JSON string, as UniformEscapes writes the dump of its
// LatinToUtf8 form: the bytes 32..126 as they are (quote and backslash
// escaped), every other one as \u00XX.
static void AppendJsonBytes(std::string& out, std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '"';
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else {
      out += "\\u00";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  out += '"';
}

// The listing as one line of JSON text, the keys in the order the
// single-image form dumps them; written by hand, as a collection of ten
// thousand images is listed in one call.
static bool ListJsonText(const std::string& path, std::string& text) {
  if (IsTapePath(path)) return TapeJsonText(path, text);
  std::vector<ListedFile> files;
  if (!ReadListing(path, files)) return false;
  // Each entry is put together in a buffer of its own: a name of 8 bytes
  // escaped and the numbers take at most about 230 bytes.
  text.assign(1, '[');
  text.reserve(2 + 190 * files.size());
  char entry[320];
  for (const ListedFile& f : files) {
    char* at = entry;
    auto put = [&at](std::string_view piece) {
      std::memcpy(at, piece.data(), piece.size());
      at += piece.size();
    };
    auto number = [&at, &put](std::string_view key, long value) {
      put(key);
      at = std::to_chars(at, at + 24, value).ptr;
    };
    if (text.size() > 1) put(",");
    put("{\"autostart\":");
    if (ShownAutostart(f))
      number("", f.autostartLine);
    else
      put("null");
    put(f.deleted ? ",\"deleted\":true" : ",\"deleted\":false");
    number(",\"index\":", f.index);
    number(",\"length\":", f.length);
    put(",\"name\":");
    std::string_view name(reinterpret_cast<const char*>(f.entry.name.data()), f.entry.name.size());
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string escaped;
    AppendJsonBytes(escaped, name);
    put(escaped);
    number(",\"sector\":", f.entry.firstSector);
    number(",\"sectors\":", f.entry.sectorCount);
    number(",\"start\":", f.start);
    number(",\"track\":", f.entry.firstTrack);
    put(",\"type\":");
    escaped.clear();
    AppendJsonBytes(escaped, std::string_view(reinterpret_cast<const char*>(&f.entry.type), 1));
    put(escaped);
    put("}");
    text.append(entry, at);
  }
  text += ']';
  return true;
}

static void RunLs(const std::string& path) {
  if (IsTapePath(path)) {
    RunTapeLs(path, false);
    return;
  }
  std::vector<ListedFile> files;
  if (!ReadListing(path, files)) return;
  // Escaped bytes make a name wider than its 8 bytes: the columns take the
  // widest shown name and type, so every row stays in line.
  size_t nameWidth = 8, typeWidth = 4;
  for (const ListedFile& f : files) {
    nameWidth = std::max(nameWidth, Printable(std::string(f.entry.name.begin(), f.entry.name.end())).size());
    typeWidth = std::max(typeWidth, Printable(std::string(1, static_cast<char>(f.entry.type))).size());
  }
  auto pad = [](std::string text, size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
  };
  CliOut() << TrimRight("  #  " + pad("Name", nameWidth) + "  " + pad("Type", typeWidth) +
                         "  Start  Length  Sectors  Track  Sector  Autostart")
            << '\n';
  for (const ListedFile& f : files) {
    const std::string name = Printable(std::string(f.entry.name.begin(), f.entry.name.end()));
    const std::string type = Printable(std::string(1, static_cast<char>(f.entry.type)));
    std::string line;
    if (f.entry.type == 'B') line = ShownAutostart(f) ? std::to_string(f.autostartLine) : "-";
    if (f.deleted) line += line.empty() ? "deleted" : "  deleted";
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "  %5u  %6u  %7u  %5u  %6u  ", static_cast<unsigned>(f.start),
                  static_cast<unsigned>(f.length), static_cast<unsigned>(f.entry.sectorCount),
                  static_cast<unsigned>(f.entry.firstTrack), static_cast<unsigned>(f.entry.firstSector));
    char index[8];
    std::snprintf(index, sizeof index, "%3d  ", f.index);
    CliOut() << TrimRight(index + pad(name, nameWidth) + "  " + pad(type, typeWidth) + numbers + line) << '\n';
  }
}

// ---- info ----

static bool ReadInfo(const std::string& path, DiskInfoSector& info, CatalogueScan& scan) {
  HostFile image;
  TrdHead head;
  if (!OpenTrdHead(path, image, head)) return false;
  info = DecodeDiskInfo(head.info);
  ScanCatalogue(head.catalogue, scan);
  return true;
}

static bool InfoJson(const std::string& path, nlohmann::json& value) {
  DiskInfoSector info;
  CatalogueScan scan;
  if (!ReadInfo(path, info, scan)) return false;
  const std::string title = TrimRight(std::string(info.title.begin(), info.title.end()));
  value = {{"title", LatinToUtf8(title)},
               {"free_sectors", info.freeSectors},
               {"file_count", info.fileCount},
               {"deleted_count", info.deletedCount},
               {"first_free_track", info.firstFreeTrack},
               {"first_free_sector", info.firstFreeSector},
               {"disk_type", info.diskType},
               {"trdos_id", info.trDosId},
               {"catalogue",
                {{"free_sectors", scan.freeSectors},
                 {"file_count", scan.fileCount},
                 {"deleted_count", scan.deletedCount},
                 {"first_free_track", scan.firstFreeTrack},
                 {"first_free_sector", scan.firstFreeSector}}}};
  return true;
}

static void RunInfo(const std::string& path) {
  DiskInfoSector info;
  CatalogueScan scan;
  if (!ReadInfo(path, info, scan)) return;
  const std::string title = TrimRight(std::string(info.title.begin(), info.title.end()));
  char text[512];
  std::snprintf(text, sizeof text,
                "Title:              %s\n"
                "Free sectors:       %-6u [%d]\n"
                "Number of files:    %-6u [%d]\n"
                "Deleted files:      %-6u [%d]\n"
                "First free track:   %-6u [%d]\n"
                "First free sector:  %-6u [%d]\n"
                "Disk type:          0x%02X\n"
                "TR-DOS id:          0x%02X\n"
                "(in brackets: what the catalogue implies)\n",
                Printable(title).c_str(), static_cast<unsigned>(info.freeSectors), scan.freeSectors,
                static_cast<unsigned>(info.fileCount), scan.fileCount, static_cast<unsigned>(info.deletedCount),
                scan.deletedCount, static_cast<unsigned>(info.firstFreeTrack), scan.firstFreeTrack,
                static_cast<unsigned>(info.firstFreeSector), scan.firstFreeSector,
                static_cast<unsigned>(info.diskType), static_cast<unsigned>(info.trDosId));
  CliOut() << text;
}

// ---- add ----

static std::string JoinNames(const std::vector<std::string>& names) {
  if (names.empty()) return "(none)";
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + Printable(n);
  return out;
}

// Writes the sources into the image in the order given, each whole or not
// at all, telling which went in when not all did.
static void AddSources(HostFile& image, WriteBatch& batch, const std::vector<std::string>& sources) {
  std::vector<std::string> written, notWritten, partly;
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string& source = sources[i];
    if (const std::string error = ArchiveSourceError(source); !error.empty()) {
      Fail(Printable(error));
      notWritten.push_back(source);
      continue;
    }
    if (SourceKindOf(source) == SourceKind::None) {
      Fail(Printable(source) + ": not a HoBeta (.$?), SCL (.scl), TRD (.trd) or tape (.tap, .tzx) file name; "
           "passed over");
      notWritten.push_back(source);
      continue;
    }
    CoreMessage m;
    std::vector<CoreMessage> refused;
    const int entriesBefore = batch.entryCount;
    const SourceOutcome outcome = AddSource(source, image, batch, &m, &refused);
    if (outcome == SourceOutcome::Written) {
      written.push_back(source);
      continue;
    }
    if (refused.empty()) FailWith(source, m);
    for (const CoreMessage& r : refused) FailWith(source, r);
    if (!refused.empty() && outcome == SourceOutcome::Skipped && batch.entryCount > entriesBefore) {
      // A tape whose other files went in.
      partly.push_back(source);
      continue;
    }
    if (outcome == SourceOutcome::Skipped) {
      notWritten.push_back(source);
      continue;
    }
    notWritten.insert(notWritten.end(), sources.begin() + static_cast<long>(i), sources.end());
    break;
  }
  if (!notWritten.empty() || !partly.empty()) {
    std::cerr << "written: " << JoinNames(written) << '\n';
    if (!partly.empty()) std::cerr << "written but for the files named above: " << JoinNames(partly) << '\n';
    std::cerr << "not written: " << JoinNames(notWritten) << '\n';
  }
}

// The image opened for writing and its batch of appended files begun.
static bool OpenImageForBatch(const std::string& path, HostFile& image, WriteBatch& batch) {
  if (!OpenImage(path, true, image)) return false;
  if (StartWriteBatch(image, batch)) return true;
  CoreMessage m;
  ReportIoError(&m, image.Error(), path);
  FailWith({}, m);
  return false;
}

static void RunAdd(const std::string& path, const std::vector<std::string>& sources) {
  HostFile image;
  WriteBatch batch;
  if (OpenImageForBatch(path, image, batch)) AddSources(image, batch, sources);
}

// ---- copy ----

// Files of one image appended to another (or to itself), in the order
// named. The whole batch is measured first: when it does not fit, nothing
// is written.
static void RunCopy(const std::string& sourcePath, const std::string& destPath,
                    const std::vector<std::string>& names) {
  HostFile source;
  if (!OpenImage(sourcePath, false, source)) return;
  Catalogue catalogue;
  if (!ReadImageCatalogue(source, catalogue)) return;
  std::vector<int> indices;
  if (!ResolveFiles(catalogue, sourcePath, names, indices)) return;
  int sectors = 0;
  bool ok = true;
  for (size_t k = 0; k < indices.size(); ++k) {
    const CatalogueEntry e = EntryAt(catalogue, indices[k]);
    if (IsDeleted(e)) {
      Fail(Printable(names[k]) + ": \"" + Printable(EntryLabel(e)) + "\" is deleted; undelete it first");
      ok = false;
    } else if (!RunInsideImage(e)) {
      FailWith(sourcePath, CoreMessage{MessageKind::BadAllocation, EntryLabel(e)});
      ok = false;
    }
    sectors += e.sectorCount;
  }
  if (!ok) return;
  HostFile dest;
  WriteBatch batch;
  if (!OpenImageForBatch(destPath, dest, batch)) return;
  if (sectors > batch.freeSectors) {
    FailWith(destPath, CoreMessage{MessageKind::NoRoomToCopy});
    std::cerr << "the files need " << sectors << " sectors, " << batch.freeSectors << " are free; nothing copied\n";
    return;
  }
  if (static_cast<int>(indices.size()) > BatchEntriesLeft(batch)) {
    FailWith(destPath, CoreMessage{MessageKind::DirectoryFull});
    std::cerr << indices.size() << " catalogue entries needed, " << BatchEntriesLeft(batch)
              << " free; nothing copied\n";
    return;
  }
  const int before = batch.entryCount;
  CoreMessage m;
  if (CopyImageEntries(source, catalogue, indices, dest, batch, &m)) return;
  // The files before the one that failed are in.
  const size_t done = std::min(static_cast<size_t>(batch.entryCount - before), names.size() - 1);
  const auto at = names.begin() + static_cast<long>(done);
  FailWith(names[done], m);
  std::cerr << "copied: " << JoinNames(std::vector<std::string>(names.begin(), at)) << '\n';
  std::cerr << "not copied: " << JoinNames(std::vector<std::string>(at, names.end())) << '\n';
}

// ---- extract ----

// An SCL archive or HoBeta file is written beside its name and put in its
// place once whole, so that a full disk or a kill leaves an old file as it
// was (and no part of a new one).
static bool ExtractBeside(const HostFile& image, const std::string& target, CoreMessage* m,
                          const std::function<bool(const std::string&, CoreMessage*)>& write) {
  // The work file is another file: the image itself is refused here.
  if (SameHostFile(image.Path(), target)) return Report(m, MessageKind::CopyItself);
  if (ReadOnlyTarget(target)) return Report(m, MessageKind::RemoveReadOnly, target);
  HostFile work;
  std::string workPath;
  int error = ErrNone;
  if (!CreateBeside(target, work, workPath, &error)) return ReportIoError(m, error, target);
  work.Close();
  if (!write(workPath, m)) {
    EraseHostFile(workPath, nullptr);
    if (m && m->first == workPath) m->first = target;
    return false;
  }
  if (!PutPathInPlace(workPath, target, false, &error)) return ReportIoError(m, error, target);
  return true;
}

static void RunExtract(const std::string& path, const std::string& sclPath, const std::string& hobetaDir,
                       const std::string& tapPath, const std::vector<std::string>& names, bool force, bool append) {
  if (int(!sclPath.empty()) + int(!hobetaDir.empty()) + int(!tapPath.empty()) != 1) {
    Fail("extract: give one of --scl OUT.scl, --hobeta DIR or --tap OUT.tap");
    CliExitCode = 2;  // a usage error
    return;
  }
  if (append && tapPath.empty()) {
    Fail("extract: --append goes with --tap only");
    CliExitCode = 2;
    return;
  }
  if (!tapPath.empty()) {
    RunExtractTap(path, tapPath, names, force, append);
    return;
  }
  HostFile image;
  if (!OpenImage(path, false, image)) return;
  Catalogue catalogue;
  if (!ReadImageCatalogue(image, catalogue)) return;
  std::vector<int> indices;
  if (!ResolveFiles(catalogue, path, names, indices)) return;

  if (!sclPath.empty()) {
    // The files go in catalogue order, each once, as a panel selection would.
    if (names.empty()) {
      for (int i = 0; i < CatalogueEnd(catalogue); ++i)
        if (!IsDeleted(EntryAt(catalogue, i))) indices.push_back(i);
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (!force && PathExists(sclPath)) {
      Fail(Printable(sclPath) + ": the file exists; give --force to replace it");
      return;
    }
    CoreMessage m;
    const bool written = ExtractBeside(image, sclPath, &m, [&](const std::string& work, CoreMessage* into) {
      return ExtractToScl(image, indices, work, into);
    });
    if (!written) FailExtract(path, sclPath, m);
    return;
  }

  if (!IsHostDirectory(hobetaDir)) {
    Fail(Printable(hobetaDir) + ": Directory not found.");
    return;
  }
  // No files named: every live file, in catalogue order, each named by its
  // index in the messages.
  std::vector<std::string> named = names;
  if (names.empty()) {
    for (int i = 0; i < CatalogueEnd(catalogue); ++i) {
      if (IsDeleted(EntryAt(catalogue, i))) continue;
      indices.push_back(i);
      named.push_back("#" + std::to_string(i));
    }
  }
  std::set<int> done;
  std::set<std::string> targets;
  for (size_t k = 0; k < indices.size(); ++k) {
    const int index = indices[k];
    if (!done.insert(index).second) continue;
    const CatalogueEntry e = EntryAt(catalogue, index);
    const std::string label = Printable(EntryLabel(e));
    const std::string base = LowerCaseLetters(DefaultDosName(e));
    if (base.empty()) {
      Fail(Printable(named[k]) + ": the name of \"" + label + "\" has no character allowed in DOS names");
      continue;
    }
    if (!ValidateDosName(base, nullptr)) {
      Fail(Printable(named[k]) + ": \"" + base + "\" is a device name that DOS reserves");
      continue;
    }
    const std::string target = JoinHostPath(hobetaDir, HoBetaFileName(base, e.type));
    if (!targets.insert(target).second) {
      Fail(Printable(named[k]) + ": " + Printable(target) + " was already written by this command");
      continue;
    }
    if (!force && PathExists(target)) {
      Fail(Printable(target) + ": the file exists; give --force to replace it");
      continue;
    }
    CoreMessage m;
    const bool written = ExtractBeside(image, target, &m, [&](const std::string& work, CoreMessage* into) {
      return ExtractToHoBeta(image, index, work, into);
    });
    if (!written) FailExtract(path, target, m);
  }
}

// ---- rm, undelete ----

static void RunRm(const std::string& path, const std::vector<std::string>& names) {
  HostFile image;
  if (!OpenImage(path, true, image)) return;
  Catalogue catalogue;
  if (!ReadImageCatalogue(image, catalogue)) return;
  std::vector<int> indices;
  if (!ResolveFiles(catalogue, path, names, indices)) return;
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  bool ok = true;
  for (int index : indices) {
    if (IsDeleted(EntryAt(catalogue, index))) {
      Fail(Printable(path) + ": \"" + Printable(EntryLabel(EntryAt(catalogue, index))) + "\" (#" +
           std::to_string(index) + ") is already deleted");
      ok = false;
    }
  }
  if (!ok) return;
  CoreMessage m;
  if (!DeleteImageEntries(image, indices, &m)) FailWith(path, m);
}

static void RunUndelete(const std::string& path, const std::string& indexText, const std::string& character) {
  std::string digits = indexText;
  if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
  if (digits.empty() || digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    Fail("undelete: INDEX must be a catalogue index from 0, not \"" + Printable(indexText) + "\"");
    return;
  }
  const int index = std::stoi(digits);
  if (character.size() != 1 || character[0] < 32 || character[0] > 126) {
    Fail("undelete: CHAR must be one printable character, not \"" + Printable(character) + "\"");
    return;
  }
  HostFile image;
  if (!OpenImage(path, true, image)) return;
  Catalogue catalogue;
  if (!ReadImageCatalogue(image, catalogue)) return;
  if (index >= CatalogueEnd(catalogue)) {
    Fail(Printable(path) + ": there is no catalogue entry #" + std::to_string(index));
    return;
  }
  const CatalogueEntry e = EntryAt(catalogue, index);
  if (!IsDeleted(e)) {
    Fail(Printable(path) + ": \"" + Printable(EntryLabel(e)) + "\" (#" + std::to_string(index) +
         ") is not deleted");
    return;
  }
  CoreMessage m;
  if (!UndeleteImageEntry(image, index, static_cast<uint8_t>(character[0]), &m)) FailWith(path, m);
}

// ---- squeeze, clean ----

static void RunSqueeze(const std::string& path) {
  if (!CliFinishCutWrite(path)) return;
  CoreMessage m;
  if (!CheckSqueeze(path, &m)) {
    if (m.kind == MessageKind::DiskSqueezed) {
      CliError() << Printable(path) << ": " << MessageLine(m) << '\n';  // nothing to do: not a failure
      return;
    }
    FailWith(m.kind == MessageKind::CantOpenFile || m.kind == MessageKind::IoError ? "" : path, m);
    return;
  }
  if (!SqueezeImage(path, &m)) {
    if (m.kind == MessageKind::DiskSqueezed) {
      CliError() << Printable(path) << ": " << MessageLine(m) << '\n';
      return;
    }
    FailWith(m.kind == MessageKind::CantOpenFile || m.kind == MessageKind::IoError ? "" : path, m);
  }
}

static void RunClean(const std::string& path) {
  if (!CliFinishCutWrite(path)) return;
  CoreMessage m;
  if (!CleanImage(path, &m)) FailWith(m.kind == MessageKind::CantOpenFile ? "" : path, m);
}

// ---- recover ----

static void RunRecover(const std::string& path) {
  const RecoveryReport r = FinishPendingRecovery(path);
  switch (r.result) {
    case RecoveryResult::Nothing:
      std::cout << Printable(path) << ": no cut write to finish\n";
      return;
    case RecoveryResult::Finished:
      std::cout << Printable(path) << ": the cut " << (r.operation.empty() ? "write" : r.operation)
                << " is finished\n";
      return;
    default:
      Fail(RecoveryReportText(Printable(path), r));
      return;
  }
}

// ---- pad ----

static void RunPad(const std::string& path) {
  if (!CliFinishCutWrite(path)) return;
  std::string reason;
  switch (PadImage(path, &reason)) {
    case PadResult::Padded:
      std::cout << path << ": padded to " << TrdImageSize << " bytes\n";
      return;
    case PadResult::ReadOnly:
      FailWith(path, CoreMessage{MessageKind::RemoveReadOnly});
      return;
    case PadResult::CantOpen:
      FailWith(path, CoreMessage{MessageKind::CantOpenFile, path});
      return;
    case PadResult::NotShortened:
      Fail(path + ": not a shortened image (" + reason + "); nothing changed");
      return;
    case PadResult::IoError:
      Fail(path + ": " + reason + "; the file is as it was or whole");
      return;
  }
}

// ---- check ----

static bool CheckOneFile(const std::string& path, std::string& verdict) {
  const SourceKind kind = SourceKindOf(path);
  if (kind == SourceKind::None) {
    verdict = "not a TRD (.trd), SCL (.scl), HoBeta (.$?) or tape (.tap, .tzx) file name";
    return false;
  }
  if (kind == SourceKind::Tape) return CheckTapeFile(path, verdict);
  HostFile file;
  // Open refuses a directory as every file that is not a regular one.
  if (!file.Open(path, HostFile::Mode::ReadOnly)) {
    verdict = MessageText(CoreMessage{MessageKind::CantOpenFile, path});
    return false;
  }
  std::string reason;
  switch (kind) {
    case SourceKind::Trd: {
      const PendingRecovery pending = PendingWriteOf(path, file);
      if (pending.kind == PendingKind::Pending) {
        verdict = PendingRecoveryText(Printable(path), pending);
        return false;
      }
      if (pending.kind == PendingKind::Untrusted) CliErr() << PendingRecoveryText(Printable(path), pending) << '\n';
      const uint64_t size = file.OpenedAs().size;
      if (size < TrdImageSize && IsShortenedImage(file, nullptr)) {
        verdict = "shortened image, " + std::to_string(size) + " bytes; `pelmora-cli pad` makes it usable";
        return false;
      }
      TrdHead head;
      const bool read = size == TrdImageSize && ReadTrdHead(file, head);
      if (!CheckTrdHead(file, read || size != TrdImageSize ? &head : nullptr, &reason)) {
        verdict = "Wrong format of the TRD file. (" + reason + ")";
        return false;
      }
      const Catalogue& catalogue = head.catalogue;
      CatalogueScan scan;
      ScanCatalogue(catalogue, scan);
      const int end = CatalogueEnd(catalogue);
      for (int i = 0; i < end; ++i) {
        const CatalogueEntry e = EntryAt(catalogue, i);
        if (!IsDeleted(e) && IsBadAllocation(e)) {
          verdict = "FAT of the TRD error. (file #" + std::to_string(i) + " \"" + Printable(EntryLabel(e)) +
                    "\" does not lie on the disk)";
          return false;
        }
      }
      std::vector<std::string> problems;
      CoreMessage m;
      if (!CheckOverlaps(catalogue, false, &m)) {
        problems.push_back(Printable(MessageText(m)));
      } else if (scan.deletedCount > 0 && !CheckOverlaps(catalogue, true, &m)) {
        problems.push_back(Printable(MessageText(m)) + " (a deleted file shares them: it cannot be undeleted "
                           "safely and clean refuses the image)");
      }
      const Sector& info = head.info;
      if (const int owner = EntryInFreeSpace(catalogue, info); owner >= 0) {
        const DiskInfoSector d = DecodeDiskInfo(info);
        problems.push_back("the disk-information sector puts the first free sector at track " +
                           std::to_string(d.firstFreeTrack) + ", sector " + std::to_string(d.firstFreeSector) +
                           ", inside file #" + std::to_string(owner) + " \"" +
                           Printable(EntryLabel(EntryAt(catalogue, owner))) + "\": an add would write over it");
      }
      InfoDisagreements differ;
      const int count = CompareDiskInfo(catalogue, info, differ);
      if (count > 0) {
        std::string fields;
        for (int i = 0; i < count; ++i)
          fields += std::string(i ? "; " : "") + differ[i].field + " is " + std::to_string(differ[i].stored) +
                    ", the catalogue implies " + std::to_string(differ[i].implied);
        problems.push_back("the disk-information sector disagrees with the catalogue: " + fields);
      }
      if (!problems.empty()) {
        verdict.clear();
        for (const std::string& p : problems) verdict += (verdict.empty() ? "" : "; and ") + p;
        return false;
      }
      verdict = "TRD image, " + CountOf(scan.fileCount - scan.deletedCount, "file") + ", " +
                std::to_string(scan.deletedCount) + " deleted";
      return true;
    }
    case SourceKind::Scl: {
      if (!CheckSclFile(file, &reason)) {
        verdict = "Wrong format of the SCL file. (" + reason + ")";
        return false;
      }
      std::array<SclEntry, SclMaxFiles> records;
      int count = 0;
      ReadSclRecords(file, count, records);
      int sectors = 0;
      for (int i = 0; i < count; ++i) {
        if (records[i][13] == 0) {
          verdict = "Wrong format of the SCL file. (file " + std::to_string(i + 1) +
                    " has no sectors; the archive cannot be written into an image)";
          return false;
        }
        sectors += records[i][13];
      }
      verdict = "SCL archive, " + CountOf(count, "file") + ", " + CountOf(sectors, "sector");
      return true;
    }
    case SourceKind::HoBeta: {
      if (!CheckHoBetaFile(file, &reason)) {
        verdict = "Wrong format of the HoBeta file. (" + reason + ")";
        return false;
      }
      HoBetaHeader header;
      file.ReadAt(0, header.data(), header.size());
      if (HoBetaSectorCount(header) == 0) {
        verdict = "Wrong format of the HoBeta file. (the header says 0 sectors; it cannot be written into an image)";
        return false;
      }
      CatalogueEntry e;
      std::copy(header.begin(), header.begin() + 8, e.name.begin());
      e.type = header[8];
      verdict = "HoBeta file \"" + Printable(EntryLabel(e)) + "\", " + std::to_string(HoBetaSectorCount(header)) +
                " sectors";
      return true;
    }
    case SourceKind::Tape:
    case SourceKind::None: break;
  }
  return false;
}

static void RunCheck(const std::vector<std::string>& paths) {
  WithCensus(paths, [&paths] {
    ForEachImageInOrder(paths.size(), [&paths](size_t i) {
      const std::string& path = paths[i];
      if (const std::string error = ArchiveSourceError(path); !error.empty()) {
        Fail(Printable(error));
        return;
      }
      std::string verdict;
      if (CheckOneFile(path, verdict))
        CliOut() << Printable(path) << ": ok: " << verdict << '\n';
      else
        Fail(Printable(path) + ": " + verdict);
    });
  });
}

// ---- registration ----

struct ImageCommandOptions {
  std::string image;
  std::string title;
  bool force = false;
  bool json = false;
  std::vector<std::string> files;
  std::string target;
  std::string scl;
  std::string hobeta;
  std::string tap;
  bool append = false;
  std::string index;
  std::string character;
};

static ImageCommandOptions CliImageOptions;

void RegisterImageCommands(CLI::App& app) {
  ImageCommandOptions& o = CliImageOptions;
  const char* fileHelp =
      "catalogue entries, each as name.T (name without trailing spaces, a dot, the type letter; "
      "the first match) or #N (catalogue index from 0; quote it in a shell)";

  if (CLI::App* cmd = Subcommand(app, "new", "Create a blank TRD image (655,360 bytes, an empty catalogue), or one "
                                    "holding the files of --from sources, written once")) {
    cmd->add_option("IMAGE", o.image, "the image file to create")->required();
    cmd->add_option("--title", o.title, "disk title, at most 8 characters (default: 8 spaces)")->type_name("T");
    cmd->add_flag("--force", o.force, "replace an existing file");
    cmd->add_option("--from", o.files, "sources written into the new image as add writes them (.$? HoBeta, .scl "
                                       "SCL, .trd TRD, .tap or .tzx tape), each whole or not at all; the image "
                                       "is made in memory and written once, so it is absent or whole whatever "
                                       "happens")
        ->type_name("SOURCE...");
    cmd->callback([&o] { RunNew(o.image, o.title, o.force, o.files); });
  }

  if (CLI::App* cmd = Subcommand(app, "ls", "List the catalogue, deleted entries included, in catalogue order")) {
    cmd->add_option("IMAGE", o.files, "TRD images, or tapes (.tap, .tzx): their files in tape order")->required();
    cmd->add_flag("--json", o.json, "an array of objects: index, name, type, start, length, sectors, "
                                    "track, sector, deleted, autostart; for a tape: index, name, type, tape_type, start, "
                                    "length, autostart, program_length, block, header_block, flag, has_data, "
                                    "checksum_ok; for several images or tapes one line each, "
                                    "{\"image\": path, \"files\": [...]} or {\"image\": path, \"error\": text}");
    cmd->callback([&o] {
      if (!o.json) return WithCensus(o.files, [&o] { PrintEach(o.files, RunLs); });
      if (o.files.size() > 1) return WithCensus(o.files, [&o] { PrintJsonLines(o.files, "files", ListJsonText); });
      if (FailedOnTheCommandLine(o.files[0])) return;
      if (IsTapePath(o.files[0])) return RunTapeLs(o.files[0], true);
      if (nlohmann::json list; ListJson(o.files[0], list)) PrintJson(list);
    });
  }

  if (CLI::App* cmd = Subcommand(app, "info", "Show the disk-information sector beside what the catalogue implies")) {
    cmd->add_option("IMAGE", o.files, "TRD images")->required();
    cmd->add_flag("--json", o.json, "print an object instead of text; for several images one line per "
                                    "image, {\"image\": path, \"info\": {...}} or {\"image\": path, \"error\": text}");
    cmd->callback([&o] {
      if (!o.json) return WithCensus(o.files, [&o] { PrintEach(o.files, RunInfo); });
      if (o.files.size() > 1)
        return WithCensus(o.files, [&o] {
          PrintJsonLines(o.files, "info", [](const std::string& path, std::string& text) {
            nlohmann::json value;
            if (!InfoJson(path, value)) return false;
            text = UniformEscapes(value.dump(-1, ' ', true));
            return true;
          });
        });
      if (FailedOnTheCommandLine(o.files[0])) return;
      if (nlohmann::json value; InfoJson(o.files[0], value)) PrintJson(value);
    });
  }

  if (CLI::App* cmd = Subcommand(app, "add", "Write HoBeta files, SCL archives, TRD images and tapes into an image; "
                                    "each source goes in whole or not at all (a tape: each of its files), "
                                    "names are not compared")) {
    cmd->add_option("IMAGE", o.image, "the TRD image to write into")->required();
    cmd->add_option("SOURCE", o.files, "files by extension: .$? HoBeta, .scl SCL, .trd TRD (its live files), "
                                       ".tap or .tzx tape (its files)")
        ->required();
    cmd->callback([&o] { RunAdd(o.image, o.files); });
  }

  if (CLI::App* cmd = Subcommand(app, "copy", "Copy files from one image to another (or into itself), appended in the "
                                     "order named; names are not compared, and when the files do not all fit "
                                     "(sectors or catalogue entries) nothing is written")) {
    cmd->add_option("SOURCE", o.image, "the TRD image to copy from")->required();
    cmd->add_option("DEST", o.target, "the TRD image to copy into")->required();
    cmd->add_option("FILE", o.files, fileHelp)->required();
    cmd->callback([&o] { RunCopy(o.image, o.target, o.files); });
  }

  if (CLI::App* cmd = Subcommand(app, "extract", "Extract files into one SCL archive, into HoBeta files or onto "
                                        "a tape (one TAP file)")) {
    cmd->add_option("IMAGE", o.image, "a TRD image")->required();
    cmd->add_option("FILE", o.files, std::string(fileHelp) + "; none means every live file");
    auto* scl = cmd->add_option("--scl", o.scl, "write one SCL archive")->type_name("OUT.scl");
    auto* hob = cmd->add_option("--hobeta", o.hobeta, "write each file as a HoBeta file in DIR, named like prog.$b")
                    ->type_name("DIR");
    auto* tap = cmd->add_option("--tap", o.tap, "write the files as one TAP file: B as a Program, C as Bytes, "
                                                "D as an array, other types as Bytes")
                    ->type_name("OUT.tap");
    scl->excludes(hob);
    hob->excludes(scl);
    tap->excludes(scl);
    tap->excludes(hob);
    cmd->add_flag("--force", o.force, "replace existing target files");
    cmd->add_flag("--append", o.append, "with --tap: add the files after those of an existing TAP file");
    cmd->callback([&o] { RunExtract(o.image, o.scl, o.hobeta, o.tap, o.files, o.force, o.append); });
  }

  if (CLI::App* cmd = Subcommand(app, "rm", "Mark files deleted (their space is kept until a squeeze)")) {
    cmd->add_option("IMAGE", o.image, "a TRD image")->required();
    cmd->add_option("FILE", o.files, fileHelp)->required();
    cmd->callback([&o] { RunRm(o.image, o.files); });
  }

  if (CLI::App* cmd = Subcommand(app, "undelete", "Restore a deleted entry under a new first character")) {
    cmd->add_option("IMAGE", o.image, "a TRD image")->required();
    cmd->add_option("INDEX", o.index, "catalogue index of the deleted entry, from 0")->required();
    cmd->add_option("CHAR", o.character, "the entry's new first character")->required();
    cmd->callback([&o] { RunUndelete(o.image, o.index, o.character); });
  }

  if (CLI::App* cmd = Subcommand(app, "squeeze", "Pack the live files from track 1 on, in catalogue order, "
                                        "dropping deleted entries")) {
    cmd->add_option("IMAGE", o.image, "a TRD image")->required();
    cmd->callback([&o] { RunSqueeze(o.image); });
  }

  if (CLI::App* cmd = Subcommand(app, "clean", "Zero the catalogue after its end and every sector no entry uses")) {
    cmd->add_option("IMAGE", o.image, "a TRD image")->required();
    cmd->callback([&o] { RunClean(o.image); });
  }

  if (CLI::App* cmd = Subcommand(app, "recover", "Finish a write of an image that was cut (by a kill, a crash or a "
                                        "failing disk) from its recovery file; an image changed since is left "
                                        "as it is and the recovery file set aside")) {
    cmd->add_option("IMAGE", o.image, "a TRD image")->required();
    cmd->callback([&o] { RunRecover(o.image); });
  }

  if (CLI::App* cmd = Subcommand(app, "pad", "Extend a shortened image (only its used tracks stored) to 655,360 bytes with "
                                    "zeros, after checking its disk-information sector; never shortens")) {
    cmd->add_option("IMAGE", o.image, "a shortened TRD image")->required();
    cmd->callback([&o] { RunPad(o.image); });
  }

  if (CLI::App* cmd = Subcommand(app, "check", "Tell whether files are valid TRD, SCL, HoBeta or tape files (by "
                                      "extension), and why not; a tape's bad checksums, truncated blocks and "
                                      "unknown TZX blocks by block number")) {
    cmd->add_option("FILE", o.files, "files to check")->required();
    cmd->callback([&o] { RunCheck(o.files); });
  }
}

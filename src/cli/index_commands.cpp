// The index subcommands of pelmora-cli: index records every TR-DOS and
// tape file below some directories (archives' members too) in an SQLite
// database, search and dupes answer from it.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/subcommands.h"
#include "index/database_core.h"
#include "platform/process.h"

namespace {

// Runs the index, search and dupes subcommands over one SQLite index. RegisterIndexCommands binds
// the options of whichever commands are built to one shared IndexOptions, and parsing the command
// line then calls the matching Run function. Each of these opens the index first, does its one
// query or walk, and prints the result; a failure goes to CliFail and ends the command. A found
// file is printed as a text line or as a JSON object. The JSON has two makers, the library for
// dupes and hand-written text for search, and both must keep the same keys, order and layout.
struct IndexOptions {
  std::string db;
  std::vector<std::string> directories;
  // Filled by search alone. Its byType and byLength flags tell a value that was given from a field
  // left at its default.
  IndexQuery query;
  bool json = false;
};

// Names and types hold bytes as code points: shown as \xNN outside 32..126.
std::string IndexShown(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned c = static_cast<unsigned char>(text[i]);
    // A two-byte UTF-8 pair is folded back into one number, so the byte 0x80, held as C2 80, gives
    // (2 << 6) | 0 = 0x80 and shows as \x80, not as \xC2\x80. The test on i + 1 keeps a lead byte
    // at the very end from reading past the text; it is then shown as itself.
    if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
    if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else {
      // Two bytes decode to 0x7FF at most, so the longest text is \x7FF: five characters and the
      // end mark, which fit in eight.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void RunIndexCommand(const IndexOptions& o) {
  IndexDb db;
  std::string error;
  // CliFail returns nothing, so returning its call both reports the failure and leaves. The index
  // path leads the message, as CliFail expects.
  if (!OpenIndex(o.db, true, db, error)) return CliFail(o.db + ": " + error);
  if (db.upgradedFrom)
    std::cout << "index upgraded from version " << db.upgradedFrom << " to version " << db.version << '\n';
  // Progress goes to standard error, so that stream is the one tested: redirected to a file, it
  // gets no carriage returns.
  const bool terminal = isatty(2);
  // Starting the clock here means that a run shorter than 200 ms shows no count, and a longer one
  // redraws it at most five times a second.
  auto last = std::chrono::steady_clock::now();
  bool progressShown = false;
  auto progress = [&](int count) {
    if (!terminal) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(200)) return;
    last = now;
    std::cerr << "\r" << count << " images and archives read" << std::flush;
    progressShown = true;
  };
  // Must run before anything else is printed, or the text would land behind the count on the same
  // row. The carriage return goes to the row's start and ESC [K erases the rest. With no count on
  // show it writes nothing, so calling it again does no harm.
  auto clearProgress = [&] {
    if (progressShown) std::cerr << "\r\x1b[K" << std::flush;
    progressShown = false;
  };
  auto report = [&](const IndexChange& c) {
    clearProgress();
    switch (c.kind) {
      case IndexChange::Added: std::cout << "added " << ShownHostText(c.path) << '\n'; break;
      case IndexChange::Changed: std::cout << "changed " << ShownHostText(c.path) << '\n'; break;
      case IndexChange::Removed: std::cout << "removed " << ShownHostText(c.path) << '\n'; break;
      // An unreadable container is told on standard error, and this callback leaves the exit code
      // as it is. The run ends as failed only when RunIndex returns false.
      case IndexChange::Unreadable: CliError() << ShownHostText(c.path) << ": " << ShownHostText(c.error) << '\n'; break;
    }
  };
  IndexRunSummary s;
  // Reading and hashing the containers is spread over the processors this
  // process may run on; the database is written by one thread.
  const int workers = std::clamp(UsableProcessors(), 1, 8);
  const bool ok = RunIndex(db, o.directories, report, progress, s, error, workers);
  // Comes before the test of ok, so that the error and the summary both start on a clear row.
  clearProgress();
  if (!ok) return CliFail(o.db + ": " + error);
  std::cout << s.added << " added, " << s.changed << " changed, " << s.removed << " removed, " << s.unchanged
            << " unchanged, " << s.unreadable << " unreadable; " << s.files << " files recorded\n";
}

// The keys in the order a reader expects them.
using OrderedJson = nlohmann::ordered_json;

// Used by dupes; AppendFileJson writes the same object for search, so a key added or moved here
// must be changed there too. Absent values become null and not 0 or an empty text: an autostart
// line of 0 differs from having none.
OrderedJson FileJson(const IndexedFile& f) {
  OrderedJson j;
  j["image"] = HostPathText(f.image);
  j["member"] = f.hasMember ? OrderedJson(f.member) : OrderedJson(nullptr);
  j["name"] = f.name;
  j["type"] = f.type;
  j["start"] = f.start;
  j["length"] = f.length;
  j["autostart"] = f.hasAutostart ? OrderedJson(f.autostart) : OrderedJson(nullptr);
  j["sectors"] = f.sectors;
  j["sha1"] = f.hasSha1 ? OrderedJson(f.sha1) : OrderedJson(nullptr);
  return j;
}

void AppendNumber(std::string& out, int value) {
  // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room.
  // to_chars writes no end mark, hence the append up to its end pointer.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// `where` is the file's container as the line shows it.
void AppendFileLine(std::string& out, const std::string& where, const IndexedFile& f) {
  out += where;
  out += ": ";
  out += IndexShown(f.name);
  out += '.';
  out += IndexShown(f.type);
  out += "  start ";
  AppendNumber(out, f.start);
  out += ", length ";
  AppendNumber(out, f.length);
  out += ", ";
  AppendNumber(out, f.sectors);
  out += f.sectors == 1 ? " sector" : " sectors";
  if (f.hasAutostart) {
    out += ", line ";
    AppendNumber(out, f.autostart);
  }
  if (f.hasSha1) {
    out += "  ";
    out += f.sha1;
  }
}

std::string FileLine(const IndexedFile& f) {
  std::string line;
  // A file inside an archive is shown as the archive's path, a slash and the member's name.
  AppendFileLine(line, ShownHostText(f.hasMember ? f.image + "/" + f.member : f.image), f);
  return line;
}

void PrintJsonValue(const OrderedJson& value) {
  // Indent 2, ASCII only, and invalid UTF-8 replaced: with the library's default handler dump
  // would throw on such text.
  std::cout << UniformEscapes(value.dump(2, ' ', true, nlohmann::json::error_handler_t::replace)) << '\n';
}

// A text as PrintJsonValue writes it: plain printable ASCII as it stands,
// anything else escaped by the JSON library.
void AppendJsonText(std::string& out, const std::string& text) {
  // The quote and the backslash need escapes, so they leave this short path. A byte above 127
  // fails the range test whether char is signed (it is negative) or unsigned (it is over 126).
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126 && c != '"' && c != '\\'; })) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // The same ASCII and replacement settings as in PrintJsonValue keep both outputs alike; -1 asks
  // for no line breaks.
  out += UniformEscapes(OrderedJson(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
}

// One file as FileJson gives it, in the layout of PrintJsonValue's array.
void AppendFileJson(std::string& out, const std::string& imageJson, const IndexedFile& f) {
  // The spaces stand for an object one level deep in an array dumped with indent 2. No comma or
  // line end follows the closing brace, since only RunSearch knows whether another file comes.
  out += "  {\n    \"image\": ";
  out += imageJson;
  out += ",\n    \"member\": ";
  if (f.hasMember) AppendJsonText(out, f.member);
  else out += "null";
  out += ",\n    \"name\": ";
  AppendJsonText(out, f.name);
  out += ",\n    \"type\": ";
  AppendJsonText(out, f.type);
  out += ",\n    \"start\": ";
  AppendNumber(out, f.start);
  out += ",\n    \"length\": ";
  AppendNumber(out, f.length);
  out += ",\n    \"autostart\": ";
  if (f.hasAutostart) AppendNumber(out, f.autostart);
  else out += "null";
  out += ",\n    \"sectors\": ";
  AppendNumber(out, f.sectors);
  out += ",\n    \"sha1\": ";
  if (f.hasSha1) AppendJsonText(out, f.sha1);
  else out += "null";
  out += "\n  }";
}

void RunSearch(const IndexOptions& o) {
  IndexDb db;
  std::string error;
  if (!OpenIndex(o.db, false, db, error)) return CliFail(o.db + ": " + error);
  std::vector<IndexedFile> files;
  if (!SearchIndex(db, o.query, files, error)) return CliFail(o.db + ": " + error);
  // The closing bracket is written along with the last file, so an empty result would never get
  // one from the loop.
  if (o.json && files.empty()) {
    std::cout << "[]\n";
    return;
  }
  // Written a block at a time, by hand: a search may list a great many
  // files. A container's text is made once for its files.
  std::string out = o.json ? "[\n" : "";
  std::string lastImage, lastMember, where;
  for (size_t i = 0; i < files.size(); ++i) {
    const IndexedFile& f = files[i];
    // In JSON, `where` holds the image alone, so a new member of the same archive does not remake
    // it; in a text line it holds the member too. The i == 0 test is needed because lastImage
    // starts empty. Files of one container that are not neighbours still print correctly, only
    // with more remaking.
    if (i == 0 || f.image != lastImage || (!o.json && f.member != lastMember)) {
      lastImage = f.image;
      lastMember = f.member;
      if (o.json) {
        where.clear();
        AppendJsonText(where, HostPathText(f.image));
      } else {
        where = ShownHostText(f.hasMember ? f.image + "/" + f.member : f.image);
      }
    }
    if (o.json) {
      AppendFileJson(out, where, f);
      // With three files the first two are followed by a comma and the third by the closing
      // bracket.
      out += i + 1 < files.size() ? ",\n" : "\n]\n";
    } else {
      AppendFileLine(out, where, f);
      out += '\n';
    }
    // Past 65536 bytes the block is written out and the buffer emptied, so memory for the text
    // stays bounded however many files match.
    if (out.size() >= 1 << 16) {
      std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  }
  // Writes what is left below the block size; a text search without matches writes nothing at all.
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
}

void RunDupes(const IndexOptions& o) {
  IndexDb db;
  std::string error;
  if (!OpenIndex(o.db, false, db, error)) return CliFail(o.db + ": " + error);
  std::vector<DupeGroup> groups;
  if (!FindDupes(db, groups, error)) return CliFail(o.db + ": " + error);
  if (o.json) {
    // The whole array is built before printing, unlike in RunSearch. No groups gives an empty
    // array.
    OrderedJson list = OrderedJson::array();
    for (const DupeGroup& g : groups) {
      OrderedJson members = OrderedJson::array();
      for (const IndexedFile& f : g.files) members.push_back(FileJson(f));
      OrderedJson group;
      group["sha1"] = g.sha1;
      group["files"] = members;
      list.push_back(group);
    }
    return PrintJsonValue(list);
  }
  for (const DupeGroup& g : groups) {
    std::cout << g.sha1 << '\n';
    for (const IndexedFile& f : g.files) std::cout << "  " << FileLine(f) << '\n';
  }
}

}  // namespace

void RegisterIndexCommands(CLI::App& app) {
  // The callbacks run in app.parse, after this function has returned, so each holds a copy of the
  // shared pointer to keep the options alive.
  auto o = std::make_shared<IndexOptions>();
  if (CLI::App* cmd = Subcommand(app, "index", "Record every file of every TRD image, SCL archive, HoBeta file and "
                                      "tape below the directories, and of those in archives, in an SQLite index; "
                                      "a second run reads again only what changed and removes what is gone")) {
    cmd->add_option("--db", o->db, "the index file (made when missing)")->required()->type_name("FILE");
    cmd->add_option("DIR", o->directories, "directories to walk")->required();
    cmd->callback([o] { RunIndexCommand(*o); });
  }
  if (CLI::App* cmd = Subcommand(app, "search", "Files in the index by name mask, type, length or SHA-1")) {
    cmd->add_option("--db", o->db, "the index file")->required()->type_name("FILE");
    cmd->add_option("--name", o->query.names, "masks with * and ?, separated by commas or spaces: elite*.C, *.B")
        ->type_name("MASK");
    cmd->add_option("--type", o->query.type, "the type letter")->type_name("T")->each([o](const std::string&) {
      o->query.byType = true;
    });
    // The each callback runs when a value is given, so "--length 0" searches for empty files while
    // no --length means any length.
    cmd->add_option("--length", o->query.length, "the length in bytes")->type_name("N")->each([o](const std::string&) {
      o->query.byLength = true;
    });
    cmd->add_option("--sha1", o->query.sha1, "the SHA-1 of the file's data")->type_name("H");
    cmd->add_flag("--deleted", o->query.deleted, "deleted entries too");
    cmd->add_flag("--json", o->json, "an array of objects: image, member, name, type, start, length, "
                                     "autostart, sectors, sha1");
    cmd->callback([o] { RunSearch(*o); });
  }
  if (CLI::App* cmd = Subcommand(app, "dupes", "Files whose data is held in more than one image or archive")) {
    cmd->add_option("--db", o->db, "the index file")->required()->type_name("FILE");
    cmd->add_flag("--json", o->json, "an array of {sha1, files: [objects as search gives them]}");
    cmd->callback([o] { RunDupes(*o); });
  }
}

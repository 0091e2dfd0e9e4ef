#include "cli/archive_paths.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "fileops/sclimage_core.h"
#include "fileops/write_source_core.h"
#include "platform/archive.h"
#include "platform/hostfile.h"
#include "platform/stagedfile.h"

namespace {

// Every file staged for this run, kept open until the process ends, and
// the path the user gave for each.
struct Staged {
  StagedFile file;
  std::string given;
};
std::vector<std::unique_ptr<Staged>>& StagedFiles() {
  static std::vector<std::unique_ptr<Staged>> files;
  return files;
}

// Output lines name a staged file by the path the user gave.
class GivenPathBuf : public std::streambuf {
 public:
  explicit GivenPathBuf(std::streambuf* out) : out_(out) {}
  ~GivenPathBuf() override { Flush(); }

 protected:
  int overflow(int c) override {
    if (c == EOF) return 0;
    line_.push_back(static_cast<char>(c));
    if (c == '\n') Flush();
    return c;
  }
  int sync() override {
    Flush();
    return out_->pubsync();
  }

 private:
  void Flush() {
    if (line_.empty()) return;
    for (const auto& s : StagedFiles()) {
      const std::string& path = s->file.Path();
      if (path.empty()) continue;
      for (size_t at = line_.find(path); at != std::string::npos; at = line_.find(path, at + s->given.size())) {
        // "/proc/self/fd/3" must not match the start of "/proc/self/fd/31".
        const size_t end = at + path.size();
        if (end < line_.size() && line_[end] >= '0' && line_[end] <= '9') continue;
        line_.replace(at, path.size(), s->given);
      }
    }
    out_->sputn(line_.data(), static_cast<std::streamsize>(line_.size()));
    line_.clear();
  }
  std::streambuf* out_;
  std::string line_;
};

void RestoreGivenPaths() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  static GivenPathBuf out(std::cout.rdbuf()), err(std::cerr.rdbuf());
  std::cout.rdbuf(&out);
  std::cerr.rdbuf(&err);
}

const std::string& Stage(StagedFile&& file, const std::string& given) {
  RestoreGivenPaths();
  auto s = std::make_unique<Staged>();
  s->file = std::move(file);
  s->given = given;
  StagedFiles().push_back(std::move(s));
  return StagedFiles().back()->file.Path();
}

// The stored path of the member whose placed path is `wanted`, or empty.
std::string StoredMemberPath(const std::vector<ArchiveMember>& members, const std::string& wanted) {
  for (const ArchiveMember& m : members)
    if (!m.directory && PlacedMemberPath(m.path) == wanted) return m.path;
  return {};
}

// A path through an archive: the archive on the host and the member path
// in it; false for a path that goes through none.
bool SplitArchivePath(const std::string& given, std::string& archive, std::string& member) {
  for (size_t cut = given.find('/'); cut != std::string::npos; cut = given.find('/', cut + 1)) {
    const std::string head = given.substr(0, cut);
    if (!head.empty() && IsArchiveName(head) && IsRegularHostFile(head)) {
      archive = head;
      member = PlacedMemberPath(given.substr(cut + 1));
      return !member.empty();
    }
  }
  return false;
}

// Unpacks the member the path names (through at most one nested archive)
// into memory; the staged path, or an error text.
bool StageMemberPath(const std::string& given, std::string& path, std::string& error) {
  std::string archive, member;
  if (!SplitArchivePath(given, archive, member)) return false;
  std::string source = archive;
  for (int depth = 0; depth < 2; ++depth) {
    std::vector<ArchiveMember> members;
    ArchiveStatus status = ListArchive(source, members);
    if (status != ArchiveStatus::Ok) {
      error = given + ": " + ArchiveStatusText(status);
      return true;
    }
    std::string stored = StoredMemberPath(members, member);
    size_t limit = ArchiveMemberLimit;
    std::string rest;
    if (stored.empty() && depth == 0) {
      // A nested archive: the longest leading part of the member path
      // that names one.
      for (size_t cut = member.find('/'); cut != std::string::npos; cut = member.find('/', cut + 1)) {
        const std::string head = member.substr(0, cut);
        if (IsArchiveName(head) && !StoredMemberPath(members, head).empty()) {
          stored = StoredMemberPath(members, head);
          rest = member.substr(cut + 1);
          limit = ArchiveNestedLimit;
        }
      }
    }
    if (stored.empty()) {
      error = given + ": " + ArchiveStatusText(ArchiveStatus::NotFound);
      return true;
    }
    std::vector<uint8_t> bytes;
    status = ReadArchiveMember(source, stored, limit, bytes);
    if (status != ArchiveStatus::Ok) {
      error = given + ": " + ArchiveStatusText(status);
      return true;
    }
    StagedFile file;
    if (!file.CreateFrom(MemberFileName(stored), bytes)) {
      error = given + ": " + ArchiveStatusText(ArchiveStatus::CantOpen);
      return true;
    }
    const std::string& staged = Stage(std::move(file), rest.empty() ? given : given.substr(0, given.size() - rest.size() - 1));
    if (rest.empty()) {
      path = staged;
      return true;
    }
    source = staged;
    member = rest;
  }
  error = given + ": " + ArchiveStatusText(ArchiveStatus::NotFound);
  return true;
}

bool IsSclName(const std::string& path) {
  const std::string staged = StagedFileName(path);
  return SourceKindOf(staged.empty() ? path : staged) == SourceKind::Scl;
}

// The value is followed on the command line by another word that is no
// option: an IMAGE FILE pair.
bool FollowedByAName(int argc, char** argv, const std::string& value) {
  for (int i = 1; i + 1 < argc; ++i)
    if (value == argv[i]) return argv[i + 1][0] != '-';
  return false;
}

// ImageEach: one of the many images a reading subcommand takes; one that
// cannot be read fails alone and the others are still read.
enum class PathUse { Image, ImageEach, ImageIfPaired, Raw, Refused };

std::map<std::string, std::string>& SourceErrors() {
  static std::map<std::string, std::string> errors;
  return errors;
}
std::string& PathFailure() {
  static std::string failure;
  return failure;
}

std::string Resolved(std::string& value, PathUse use, int argc, char** argv);

// A member that cannot be read is one failing file where a subcommand takes
// many (the others are still checked or written); elsewhere it stops the
// command line, its message kept to be shown as it is.
std::string Resolve(std::string& value, PathUse use, int argc, char** argv) {
  const std::string given = value;
  std::string error = Resolved(value, use, argc, argv);
  if (error.empty()) return {};
  if (use == PathUse::Raw || use == PathUse::ImageEach) {
    SourceErrors()[given] = error;
    value = given;
    return {};
  }
  PathFailure() = error;
  return error;
}

std::string Resolved(std::string& value, PathUse use, int argc, char** argv) {
  const std::string given = value;
  if (use == PathUse::Refused) {
    std::string archive, member;
    if (SplitArchivePath(given, archive, member) || (IsArchiveName(given) && IsRegularHostFile(given)))
      return given + ": an archive is read only; nothing is written into it";
    return {};
  }
  std::string path, error;
  if (StageMemberPath(given, path, error)) {
    if (!error.empty()) return error;
    value = path;
  }
  const bool layOut = use == PathUse::Image || use == PathUse::ImageEach || (use == PathUse::ImageIfPaired && FollowedByAName(argc, argv, given));
  if (!layOut || !IsSclName(value) || !IsRegularHostFile(value)) return {};
  StagedFile image;
  CoreMessage m;
  if (!LaySclOutAsImage(value, image, &m)) {
    std::string text = MessageText(m);
    if (!m.reason.empty()) text += " (" + m.reason + ")";
    return given + ": " + text;
  }
  value = Stage(std::move(image), given);
  return {};
}

PathUse UseOf(const std::string& command, const std::string& option) {
  static const std::set<std::string> readsImages = {"ls", "info"};
  static const std::set<std::string> readsImage = {"extract", "basic", "text", "dump", "chunk-get"};
  if (readsImages.count(command) && option == "IMAGE") return PathUse::ImageEach;
  if (readsImage.count(command) && option == "IMAGE") return PathUse::Image;
  if (command == "copy" && option == "SOURCE") return PathUse::Image;
  if ((command == "disasm" && option == "FILE") || (command == "screen" && option == "INPUT"))
    return PathUse::ImageIfPaired;
  if ((command == "check" && option == "FILE") || (command == "add" && option == "SOURCE") ||
      (command == "new" && option == "--from"))
    return PathUse::Raw;
  return PathUse::Refused;
}

}  // namespace

void AddArchivePaths(CLI::App& app, int argc, char** argv) {
  for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    const std::string command = sub->get_name();
    for (CLI::Option* opt : sub->get_options()) {
      // The sources of new --from are taken as add takes its own.
      const bool sources = command == "new" && opt->get_name() == "--from";
      if (!opt->get_positional() && !sources) continue;
      if (command == "asm" || (command == "chunk-get" && opt->get_name() == "FILE")) continue;
      // find takes its images and then the sequence in one list.
      const bool imagesThenSequence = command == "find" && opt->get_name() == "IMAGE... SEQUENCE";
      if (opt->get_name() != "IMAGE" && opt->get_name() != "SOURCE" && opt->get_name() != "DEST" &&
          opt->get_name() != "FILE" && opt->get_name() != "INPUT" && !sources && !imagesThenSequence)
        continue;
      // A FILE after an image is a catalogue name (name.T or #N), never a path.
      const bool catalogueNames = opt->get_name() == "FILE" && command != "check" && command != "disasm" &&
                                  command != "chunk-put";
      if (catalogueNames) continue;
      const PathUse use = imagesThenSequence ? PathUse::ImageEach : UseOf(command, opt->get_name());
      opt->transform(CLI::Validator(
          [use, argc, argv, imagesThenSequence](std::string& value) {
            if (imagesThenSequence && value == argv[argc - 1]) return std::string{};  // the sequence
            return Resolve(value, use, argc, argv);
          },
          "", "ArchivePath"));
    }
  }
}

namespace {


const char* MemberKindName(const std::string& path) {
  switch (SourceKindOf(MemberFileName(path))) {
    case SourceKind::Trd: return "trd";
    case SourceKind::Scl: return "scl";
    case SourceKind::HoBeta: return "hobeta";
    case SourceKind::Tape: return "tape";
    case SourceKind::None: break;
  }
  return nullptr;
}

}  // namespace

std::string ArchiveSourceError(const std::string& given) {
  const auto it = SourceErrors().find(given);
  return it == SourceErrors().end() ? std::string{} : it->second;
}

const std::string& ArchivePathFailure() { return PathFailure(); }

bool RunArchiveListing(int argc, char** argv, int* code) {
  if (argc < 3 || std::string(argv[1]) != "ls") return false;
  std::string path;
  bool json = false;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--json") json = true;
    else if (word[0] == '-') return false;  // options of ls itself (--help): its own parse
    else if (path.empty()) path = word;
    else return false;
  }
  if (!IsArchiveName(path) || !IsRegularHostFile(path)) return false;
  std::vector<ArchiveMember> members;
  const ArchiveStatus status = ListArchive(path, members);
  if (status != ArchiveStatus::Ok) {
    std::cerr << path << ": " << ArchiveStatusText(status) << '\n';
    *code = 1;
    return true;
  }
  nlohmann::json list = nlohmann::json::array();
  for (const ArchiveMember& m : members) {
    if (m.directory || m.link) continue;
    const char* kind = MemberKindName(m.path);
    if (!kind) continue;
    const std::string placed = PlacedMemberPath(m.path);
    if (json) {
      list.push_back({{"path", placed}, {"kind", kind}, {"size", m.size}, {"encrypted", m.encrypted}});
    } else {
      char size[32];
      std::snprintf(size, sizeof size, "%10lld", static_cast<long long>(m.size));
      std::cout << kind << std::string(8 - std::string(kind).size(), ' ') << size << "  " << ShownHostText(placed)
                << (m.encrypted ? "  (encrypted)" : "") << '\n';
    }
  }
  if (json) std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  *code = 0;
  return true;
}

// A member's name as stored, for a terminal: control codes (C0, DEL and
// the C1 codes UTF-8 spells C2 80..9F) as \xNN, other text (UTF-8 names
// included) as it is.
std::string ShownHostText(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  auto escape = [&](unsigned char c) {
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
  };
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    const bool c1 = c == 0xC2 && i + 1 < path.size() && static_cast<unsigned char>(path[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(path[i + 1]) <= 0x9F;
    if (c < 32 || c == 127) {
      escape(c);
    } else if (c1) {
      escape(c);
      escape(static_cast<unsigned char>(path[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

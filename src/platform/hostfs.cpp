/*
 * Maps a host directory tree onto DOS drive C:, turning DOS paths into host paths and back, and
 * finding, describing and stamping directory entries. Paths are resolved one component at a time
 * against what the host has, so a DOS name in any ASCII case reaches the real entry. The directory
 * searches share one scan that reads the directory once for several queries and hands matches to a
 * visitor; FindFirst stores the matches and FindNext steps through them. The drive's root, the
 * examine hook and the process's own current directory are shared by the whole process. Failures
 * are reported as DOS error codes through pointers that may be null.
 */
#include "platform/hostfs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <vector>

#include "platform/cp437.h"
#include "platform/hostfile.h"

namespace {

constexpr int HostDrive = 3;     // C: is the host's root
constexpr int InvalidFunction = 1;  // DOS "invalid function": a call made wrongly
constexpr int NoMoreFiles = 18;      // DOS "no more files"

// Bytes outside A to Z pass unchanged, so the letters of a UTF-8 name beyond ASCII must match
// exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

void SetError(int* error, int value) {
  if (error) *error = value;
}

// A drive other than C: the floppies exist but hold nothing.
int DriveError(int drive) { return drive == 1 || drive == 2 ? ErrNotReady : ErrInvalidDrive; }

// The slash is added only where it is missing: "/" and "a" give "/a", "/a" and "b" give "/a/b".
std::string JoinHost(const std::string& directory, std::string_view name) {
  std::string out = directory;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// Where drive C: lies on the host: "/", or a directory of its own that a
// test sets (absolute, resolved, without a trailing slash).
std::string HostRootPath = "/";

// The character after the root must be a slash, else a sibling would pass: with the root "/srv/c",
// "/srv/c/x" is under it and "/srv/cd/x" is not.
bool UnderHostRoot(std::string_view hostPath) {
  if (HostRootPath == "/") return true;
  return hostPath == HostRootPath ||
         (hostPath.size() > HostRootPath.size() && hostPath.starts_with(HostRootPath) &&
          hostPath[HostRootPath.size()] == '/');
}

// "/a/b" -> "/a"; the root stays.
void DropLastComponent(std::string& hostPath) {
  // Stopping here is what keeps ".." from climbing out of the drive when the path lies under its
  // root.
  if (hostPath == HostRootPath) return;
  size_t at = hostPath.rfind('/');
  if (at == std::string::npos || at == 0) {
    hostPath.assign(1, '/');
    return;
  }
  hostPath.resize(at);
}

bool ReadHostCwd(std::string& out) {
  // With a null buffer the C library allocates one of the size needed, so the result must be freed
  // here.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return false;
  out = cwd;
  std::free(cwd);
  return true;
}

// The process's current directory. When it has been removed, the nearest
// existing ancestor of where it was becomes current instead, so the drive
// always has a readable current directory.
bool CurrentHostDirectory(std::string& out) {
  if (ReadHostCwd(out)) return true;
  std::string where;
  char link[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/cwd", link, sizeof link - 1);
  if (n > 0) {
    where.assign(link, static_cast<size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    // Linux appends this mark to the link of a removed directory; it has to go before the path can
    // be tried.
    if (where.size() > deleted.size() && where.ends_with(deleted)) where.resize(where.size() - deleted.size());
  }
  if (where.empty() || where[0] != '/') where.assign(1, '/');
  for (;;) {
    if (::chdir(where.c_str()) == 0 && ReadHostCwd(out)) return true;
    if (where == "/") return false;
    DropLastComponent(where);
  }
}

// Finds a name in a host directory: the name itself when it exists, else
// the entry equal to it but for ASCII case (the smallest in byte order
// when several are).
bool LookUpName(const std::string& directory, std::string_view name, std::string& real) {
  struct stat st;
  // lstat looks at the name itself, so a dangling link still counts as existing. Trying the exact
  // name first keeps "README" and "readme" apart when a directory holds both.
  if (::lstat(JoinHost(directory, name).c_str(), &st) == 0) {
    real = name;
    return true;
  }
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // The order of readdir is arbitrary, so the smallest match is kept to make the choice
    // repeatable: for "README", "Readme" wins over "readme" because 'R' sorts before 'r'.
    if (EqualsIgnoreCase(entry, name) && (!found || entry < real)) {
      real = entry;
      found = true;
    }
  }
  ::closedir(dir);
  return found;
}

std::string_view WithoutTrailingDots(std::string_view name) {
  std::string_view cut = name;
  while (!cut.empty() && cut.back() == '.') cut.remove_suffix(1);
  // A name made of dots alone is returned whole, so the result is empty only for an empty name.
  return cut.empty() ? name : cut;
}

// A component as the host has it; DOS ignores trailing dots, so "TOOLS."
// names the directory tools.
bool LookUpComponent(const std::string& directory, std::string_view name, std::string& real) {
  // The name is tried as given first, so a host entry that really ends in a dot can still be
  // reached.
  if (LookUpName(directory, name, real)) return true;
  std::string_view cut = WithoutTrailingDots(name);
  return cut.size() != name.size() && LookUpName(directory, cut, real);
}

// Where a DOS path starts on the host ("/" or the current directory), and
// the rest after its drive and root.
bool StartOfPath(std::string_view path, std::string& base, std::string_view& rest, int& error) {
  rest = path;
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    // Clearing bit 0x20 makes the letter upper case, and subtracting 64 numbers it from A = 1: 'c'
    // is 0x63, becomes 0x43 (67) and gives 3.
    int drive = (path[0] & ~0x20) - 64;
    if (drive != HostDrive) {
      error = DriveError(drive);
      return false;
    }
    // "C:NAME" without a separator stays relative to the current directory, while "C:\NAME" goes
    // on to start at the drive's root.
    rest = path.substr(2);
  }
  if (!rest.empty() && IsSeparator(rest[0])) {
    base = HostRootPath;
    return true;
  }
  // Only reads the directory and never moves the process: a relative path fails here when the
  // current directory is gone, where CurrentHostDirectory would change to an ancestor.
  if (!ReadHostCwd(base)) {
    error = ErrPathNotFound;
    return false;
  }
  return true;
}

// Runs of separators, and those at either end, yield no empty parts. The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> SplitComponents(std::string_view rest) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    if (j > i) parts.push_back(rest.substr(i, j - i));
    i = j;
  }
  return parts;
}

// Who is asking whether a file is writable.
struct Writer {
  uid_t uid = 0;
  std::vector<gid_t> groups;
  // Told by the caller, since a file's permission bits do not show it.
  bool readOnlyFileSystem = false;
};

Writer CurrentWriter(bool readOnlyFileSystem) {
  Writer w;
  w.uid = ::geteuid();
  // The supplementary list need not contain the effective group, so that one is added by itself.
  w.groups.push_back(::getegid());
  int n = ::getgroups(0, nullptr);
  if (n > 0) {
    std::vector<gid_t> more(static_cast<size_t>(n));
    // The first call only asked for the count; the second may return fewer or fail, so its own
    // result decides how many are taken.
    n = ::getgroups(n, more.data());
    if (n > 0) w.groups.insert(w.groups.end(), more.begin(), more.begin() + n);
  }
  w.readOnlyFileSystem = readOnlyFileSystem;
  return w;
}

// The superuser may write anything, so for it a file without any write bit
// is the one marked read-only.
bool WritableBy(const struct stat& st, const Writer& w) {
  if (w.readOnlyFileSystem) return false;
  if (w.uid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  // The first class that fits decides alone, as in the system's own check: with mode 0466 the
  // owner is refused although group and others may write.
  if (st.st_uid == w.uid) return (st.st_mode & S_IWUSR) != 0;
  if (std::find(w.groups.begin(), w.groups.end(), st.st_gid) != w.groups.end())
    return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

uint8_t AttributesOf(std::string_view name, const struct stat& st, const Writer& w) {
  // Hidden comes from a leading dot, and directories are never marked read-only. A ".profile" with
  // mode 0444 gets archive, hidden and read-only.
  uint8_t attr = S_ISDIR(st.st_mode) ? AttrDirectory : AttrArchive;
  if (!name.empty() && name[0] == '.' && !IsDotEntry(name)) attr |= AttrHidden;
  if (!S_ISDIR(st.st_mode) && !WritableBy(st, w)) attr |= AttrReadOnly;
  return attr;
}

uint64_t FileSizeOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode) || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

void SplitAtLastDot(std::string_view name, std::string_view& base, std::string_view& ext) {
  // "." and ".." are all base, with no extension. "a.tar.gz" splits into "a.tar" and "gz", and
  // ".profile" into an empty base and "profile".
  size_t dot = IsDotEntry(name) ? std::string_view::npos : name.rfind('.');
  base = name.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool MatchPart(std::string_view name, std::string_view pattern) {
  size_t j = 0;
  for (char p : pattern) {
    // A star takes the rest of the name, and whatever follows it in the pattern is ignored: "A*B"
    // matches "AX".
    if (p == '*') return true;
    if (p == '?') {
      if (j < name.size()) ++j;  // past the end "?" matches nothing
      continue;
    }
    if (j >= name.size() || AsciiLower(name[j]) != AsciiLower(p)) return false;
    ++j;
  }
  return j == name.size();
}

bool FreeSpaceAt(const std::string& hostPath, uint64_t& bytes, int* error) {
  struct statvfs fs;
  if (::statvfs(hostPath.c_str(), &fs) != 0) {
    SetError(error, errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : HostErrorFromErrno(errno));
    return false;
  }
  // Counts the blocks open to ordinary users, not those reserved for the superuser. The cast comes
  // first so that the product is formed in 64 bits.
  bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  SetError(error, ErrNone);
  return true;
}

void (*BeforeExamine)(std::string_view name) = nullptr;

// The searches of one directory, in a single read of it. A name is
// examined (stat) only when some search wants its name and kind; visit is
// called once for each search that finds it.
bool ScanDirectory(const std::string& hostDirectory, std::span<const FindQuery> queries, const DirectoryVisitor& visit,
                   bool deferExamination, int* error) {
  DIR* dir = ::opendir(hostDirectory.c_str());
  if (!dir) {
    SetError(error, errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : HostErrorFromErrno(errno));
    return false;
  }
  const int fd = ::dirfd(dir);
  struct stat here, root;
  // Device and inode are compared, not paths, so the root is recognised also when it is scanned as
  // "." or through a link.
  const bool atRoot = ::fstat(fd, &here) == 0 && ::stat(HostRootPath.c_str(), &root) == 0 && here.st_dev == root.st_dev &&
                      here.st_ino == root.st_ino;
  struct statvfs fs;
  const bool readOnlyFileSystem = ::fstatvfs(fd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
  const Writer writer = CurrentWriter(readOnlyFileSystem);

  size_t foundCount = 0;
  std::vector<bool> wants(queries.size());
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    const bool dotEntry = IsDotEntry(name);
    if (dotEntry && atRoot) continue;  // a root has neither "." nor ".."
    const bool hidden = !dotEntry && name[0] == '.';
    // The entry's type, where the directory tells it, spares a stat of
    // every entry that no search can want.
    const unsigned char type = e->d_type;
    // Links and entries of unknown type stay in, because only a stat can tell what they are.
    if (type != DT_DIR && type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;
    bool any = false;
    for (size_t i = 0; i < queries.size(); ++i) {
      const FindQuery& query = queries[i];
      // Only the hidden and directory bits narrow a search; read-only files are found whatever was
      // asked. A link or unknown type can pass here without its kind being known, and is checked
      // again after the stat.
      wants[i] = !(hidden && !(query.attributes & AttrHidden)) &&
                 !(type == DT_DIR && !(query.attributes & AttrDirectory)) &&
                 !(type == DT_REG && query.directoriesOnly) && MatchWildcard(name, query.pattern);
      any = any || wants[i];
    }
    if (!any) continue;
    if (deferExamination && (type == DT_REG || type == DT_DIR)) {
      // The kind is known from the directory; the rest waits until asked.
      uint8_t attr = type == DT_DIR ? AttrDirectory : AttrArchive;
      if (hidden) attr |= AttrHidden;
      // Only the file system's part of read-only is known yet. ExamineHostEntry adds the file's
      // permission bits later and keeps this bit.
      if (type == DT_REG && readOnlyFileSystem) attr |= AttrReadOnly;
      const FoundName found{name, attr, 0, 0, false};
      for (size_t i = 0; i < queries.size(); ++i) {
        if (!wants[i]) continue;
        visit(i, found);
        ++foundCount;
      }
      continue;
    }
    struct stat st;
    // A name gone since the directory was read, or a dangling link.
    if (BeforeExamine) BeforeExamine(name);
    // Links are followed, so a link to a directory is listed as a directory. Going through the
    // open directory's descriptor keeps the lookup in the directory being read.
    if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
    const bool isDirectory = S_ISDIR(st.st_mode);
    // Devices, pipes and sockets are no files to work with: opening a
    // pipe would wait for a writer.
    if (!isDirectory && !S_ISREG(st.st_mode)) continue;
    const FoundName found{name, AttributesOf(name, st, writer), FileSizeOf(st), PackFatTime(st.st_mtime), true};
    for (size_t i = 0; i < queries.size(); ++i) {
      if (!wants[i]) continue;
      // Repeats the kind test with the real kind: a link to a directory got through above even for
      // a search that did not ask for directories.
      if (isDirectory ? !(queries[i].attributes & AttrDirectory) : queries[i].directoriesOnly) continue;
      visit(i, found);
      ++foundCount;
    }
  }
  ::closedir(dir);
  // Finding nothing is not a failure of the scan: it returns true with NoMoreFiles. False means
  // the directory could not be opened.
  SetError(error, foundCount > 0 ? ErrNone : NoMoreFiles);
  return true;
}

// The searches' records, each search's in its own list.
bool ScanIntoRecords(const std::string& hostDirectory, std::span<const FindQuery> queries,
                     std::span<std::vector<FindRecord>* const> found, int* error) {
  return ScanDirectory(
      hostDirectory, queries,
      [&](size_t query, const FoundName& f) {
        FindRecord r;
        r.hostName = f.hostName;
        r.name = DisplayName(r.hostName, &r.shortened, &r.nameUni);
        r.attr = f.attr;
        r.size = f.size;
        r.time = f.time;
        // Indexed by query number, so there must be a list for each query. Records are appended,
        // and what a list already held stays.
        found[query]->push_back(std::move(r));
      },
      false, error);
}

}  // namespace

bool OnReadOnlyFileSystem(const std::string& hostPath) {
  struct statvfs fs;
  // A path that cannot be queried counts as writable.
  return ::statvfs(hostPath.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

void SetHostRoot(const std::string& hostDirectory) {
  char* resolved = hostDirectory.empty() ? nullptr : ::realpath(hostDirectory.c_str(), nullptr);
  // An empty or unresolvable directory falls back to the whole host. realpath gives the absolute
  // form without a trailing slash that UnderHostRoot and DropLastComponent compare against.
  HostRootPath = resolved ? resolved : "/";
  std::free(resolved);
}

const std::string& HostRoot() { return HostRootPath; }

int CurrentDrive() { return HostDrive; }

bool DriveLetterKnown(int drive) { return drive >= 1 && drive <= HostDrive; }

int FloppyDriveCount() { return 2; }

bool GetDriveDirectory(int drive, std::string& dosPath, int* error) {
  // Drive 0 stands for the current drive, as in DriveFreeSpace.
  if (drive == 0) drive = CurrentDrive();
  if (drive != HostDrive) {
    SetError(error, DriveError(drive));
    return false;
  }
  std::string host;
  // This may change the process's current directory, when the old one has been removed.
  if (!CurrentHostDirectory(host)) {
    SetError(error, ErrPathNotFound);
    return false;
  }
  dosPath = HostToDosPath(host);
  SetError(error, ErrNone);
  return true;
}

bool ChangeDirectory(const std::string& dosPath, int* error) {
  std::string host;
  int err = ErrNone;
  if (!ResolveDosPath(dosPath, host, &err)) {
    SetError(error, err);
    return false;
  }
  // Resolving accepts a last component that does not exist, so a missing directory is only noticed
  // by the chdir.
  return ChangeDirectoryHost(host, error);
}

bool ChangeDirectoryHost(const std::string& hostPath, int* error) {
  if (hostPath.empty() || ::chdir(hostPath.c_str()) != 0) {
    // No system call ran for an empty path, so errno is set by hand to give "path not found"
    // instead of a stale value.
    if (hostPath.empty()) errno = ENOENT;
    SetError(error, errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : HostErrorFromErrno(errno));
    return false;
  }
  SetError(error, ErrNone);
  return true;
}

// A missing last component is no error, so that paths of files yet to be created resolve. With a
// host directory "/Tools", "c:\tools\new.txt" gives "/Tools/new.txt", while "c:\none\new.txt"
// fails. hostPath is written only on success.
bool ResolveDosPath(const std::string& dosPath, std::string& hostPath, int* error) {
  if (dosPath.empty()) {
    SetError(error, ErrPathNotFound);
    return false;
  }
  std::string path;
  std::string_view rest;
  int err = ErrNone;
  if (!StartOfPath(dosPath, path, rest, err)) {
    SetError(error, err);
    return false;
  }
  std::vector<std::string_view> parts = SplitComponents(rest);
  std::string real;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      // ".." cuts the text of the path and does not follow the host's links: after a link to a
      // directory it returns to the directory holding the link.
      DropLastComponent(path);
      continue;
    }
    bool last = i + 1 == parts.size();
    if (LookUpComponent(path, part, real)) {
      path = JoinHost(path, real);
      if (!last && !IsHostDirectory(path)) {
        SetError(error, ErrPathNotFound);
        return false;
      }
    } else if (last) {
      // A new name keeps the case it was given but loses trailing dots, so "NEW." is created as
      // "NEW".
      path = JoinHost(path, WithoutTrailingDots(part));
    } else {
      SetError(error, ErrPathNotFound);
      return false;
    }
  }
  hostPath = path;
  SetError(error, ErrNone);
  return true;
}

std::string HostToDosPath(const std::string& hostPath) {
  if (hostPath.empty()) return {};
  std::string path = "/";
  // A relative path is taken from the current directory, or from "/" when that cannot be read.
  if (hostPath[0] != '/' && !ReadHostCwd(path)) path.assign(1, '/');
  for (std::string_view part : SplitComponents(hostPath)) {
    if (part == ".") continue;
    if (part == "..") {
      DropLastComponent(path);
      continue;
    }
    path = JoinHost(path, part);
  }
  // Below the root the path is the drive's; anything outside it is shown
  // as the root itself.
  std::string_view inDrive = "/";
  if (HostRootPath != "/") {
    // The root itself must leave inDrive at "/", because cutting it off would leave nothing. With
    // the root "/srv/c", "/srv/c/GAMES" gives "C:\GAMES", and both "/srv/c" and "/srv" give "C:\".
    if (UnderHostRoot(path) && path.size() > HostRootPath.size())
      inDrive = std::string_view(path).substr(HostRootPath.size());
  } else {
    inDrive = path;
  }
  std::string dos = "C:";
  for (char c : inDrive) dos += c == '/' ? '\\' : c;
  return dos;
}

bool DriveFreeSpace(int drive, uint64_t& bytes, int* error) {
  if (drive == 0) drive = CurrentDrive();
  if (drive != HostDrive) {
    SetError(error, DriveError(drive));
    return false;
  }
  // Measures the file system that holds the current directory, which need not be the one holding
  // the drive's root.
  return FreeSpaceAt(".", bytes, error);
}

bool DirectoryFreeSpace(const std::string& dosPath, uint64_t& bytes, int* error) {
  std::string host;
  if (!ResolveDosPath(dosPath, host, error)) return false;
  return FreeSpaceAt(host, bytes, error);
}

// Fits a name into 8.3 columns, with "~" where something was cut. Different files can get the same
// result ("longfilename1.txt" and "longfilename2.txt" both give "longfil~.txt"), so it serves for
// display and cannot lead back to the file.
std::string DisplayName(const std::string& hostName, bool* shortened, std::u16string* uni) {
  if (IsDotEntry(hostName)) {
    if (shortened) *shortened = false;
    if (uni) uni->clear();
    return hostName;
  }
  const ShownText text = DecodeHostText(hostName);
  const std::string& all = text.ch;
  if (all.empty()) {
    if (shortened) *shortened = false;
    if (uni) uni->clear();
    return {};
  }
  // The columns of the result, as positions in the decoded text (npos for
  // a character the shortening puts in: "~", "_", ".").
  std::string shown;
  std::vector<size_t> from;
  // take and put are the only ways to add a column; they keep shown and from equally long, which
  // the loop filling uni relies on.
  auto take = [&](size_t at, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      shown.push_back(all[at + k]);
      from.push_back(at + k);
    }
  };
  auto put = [&](char c) {
    shown.push_back(c);
    from.push_back(std::string::npos);
  };
  bool cut = false;
  if (all[0] == '.') {
    // A hidden name is padded as a whole, so it may use all 12 columns.
    if (all.size() <= 12) {
      take(0, all.size());
    } else {
      take(0, 11);
      put('~');
      cut = true;
    }
  } else {
    size_t dot = all.rfind('.');
    const size_t baseLength = dot == std::string::npos ? all.size() : dot;
    const size_t extLength = dot == std::string::npos ? 0 : all.size() - dot - 1;
    const bool baseHasDot = all.find('.') < baseLength;
    // Measured at the last dot. An earlier dot in the base forces the long way even when the
    // lengths fit.
    if (baseLength <= 8 && extLength <= 3 && !baseHasDot) {
      take(0, all.size());
    } else {
      // The padded form splits at the first dot, so the base keeps none.
      cut = true;
      const bool cutBase = baseLength > 8 || baseHasDot;
      // Seven characters leave the eighth column for "~". "longfilename.html" becomes
      // "longfil~.ht~"; "a.b.c" has the base "a.b" and becomes "a_b~.c".
      const size_t keepBase = cutBase ? std::min<size_t>(baseLength, 7) : baseLength;
      for (size_t k = 0; k < keepBase; ++k) {
        if (all[k] == '.')
          put('_');
        else
          take(k, 1);
      }
      if (cutBase) put('~');
      if (dot != std::string::npos) {
        put('.');
        if (extLength > 3) {
          take(dot + 1, 2);
          put('~');
        } else {
          take(dot + 1, extLength);
        }
      }
    }
  }
  if (shortened) *shortened = cut;
  if (uni) {
    uni->clear();
    if (!text.uni.empty())
      for (size_t at : from) uni->push_back(at == std::string::npos ? u'\0' : text.uni[at]);
  }
  return shown;
}

bool MatchWildcard(std::string_view name, std::string_view pattern) {
  std::string_view nameBase, nameExt, patternBase, patternExt;
  SplitAtLastDot(name, nameBase, nameExt);
  // The pattern's dot is looked for without the exception for "." and "..". "*.*" matches every
  // name, since a star accepts an empty extension too, but "*" alone matches only names without
  // one.
  size_t dot = pattern.rfind('.');
  patternBase = pattern.substr(0, dot);
  patternExt = dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
  return MatchPart(nameBase, patternBase) && MatchPart(nameExt, patternExt);
}

bool SearchDirectory(const std::string& pattern, uint8_t attributes, bool directoriesOnly,
                     std::vector<FindRecord>& found, int* error) {
  // Split off a directory part: up to the last separator, or the drive.
  size_t cut = pattern.find_last_of("\\/");
  // "C:*.TXT" has no separator, so the cut falls on the colon and leaves "C:" and "*.TXT".
  if (cut == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  std::string hostDirectory = ".";
  std::string_view namePattern = pattern;
  if (cut != std::string::npos) {
    namePattern.remove_prefix(cut + 1);
    int err = ErrNone;
    // The separator stays with the directory part; without it the pattern "\*.TXT" would leave an
    // empty path instead of the root.
    if (!ResolveDosPath(pattern.substr(0, cut + 1), hostDirectory, &err)) {
      SetError(error, err);
      return false;
    }
  }
  const FindQuery query{namePattern, attributes, directoriesOnly};
  std::vector<FindRecord>* out = &found;
  return ScanIntoRecords(hostDirectory, std::span(&query, 1), std::span(&out, 1), error);
}

bool SearchCurrentDirectory(std::span<const FindQuery> queries, std::span<std::vector<FindRecord>> found,
                            int* error) {
  std::vector<std::vector<FindRecord>*> outs;
  for (std::vector<FindRecord>& f : found) outs.push_back(&f);
  // Checked before anything is read, because the scan indexes the lists by query number. Spare
  // lists are allowed and stay untouched.
  if (outs.size() < queries.size()) {
    SetError(error, InvalidFunction);
    return false;
  }
  return ScanIntoRecords(".", queries, outs, error);
}

void SetBeforeExamineHook(void (*hook)(std::string_view name)) { BeforeExamine = hook; }

bool ScanCurrentDirectory(std::span<const FindQuery> queries, const DirectoryVisitor& visit, bool deferExamination,
                          int* error) {
  return ScanDirectory(".", queries, visit, deferExamination, error);
}

// Completes an entry that a deferred scan reported without size and time. On false, for a name
// that is gone or is neither file nor directory, found is left as it was.
bool ExamineHostEntry(const std::string& hostDirectory, FoundName& found) {
  // Who asks does not change while the program runs; a read-only file
  // system was told by the listing.
  static const Writer writer = CurrentWriter(false);
  struct stat st;
  if (BeforeExamine) BeforeExamine(found.hostName);
  if (::stat(JoinHost(hostDirectory, found.hostName).c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  // The writer above knows nothing of the file system, so a read-only bit the listing set is
  // carried over.
  found.attr = static_cast<uint8_t>(AttributesOf(found.hostName, st, writer) | (found.attr & AttrReadOnly));
  found.size = FileSizeOf(st);
  found.time = PackFatTime(st.st_mtime);
  found.examined = true;
  return true;
}

bool FindFirst(const std::string& pattern, uint8_t attributes, FindSearch& search, FindRecord& record) {
  // Cleared first because the search appends. All matches are collected here, so files created or
  // erased between calls to FindNext do not disturb the sequence.
  search.records.clear();
  search.next = 0;
  search.error = ErrNone;
  if (!SearchDirectory(pattern, attributes, false, search.records, &search.error)) return false;
  return FindNext(search, record);
}

bool FindNext(FindSearch& search, FindRecord& record) {
  if (search.next >= search.records.size()) {
    // An error already stored is kept, so a search that matched nothing goes on reporting the
    // scan's own code.
    if (search.error == ErrNone) search.error = NoMoreFiles;
    return false;
  }
  record = search.records[search.next++];
  search.error = ErrNone;
  return true;
}

bool StampCurrentDirectory(DirectoryStamp& stamp) {
  struct stat st;
  if (::stat(".", &st) != 0) return false;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.changedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp.changedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  // Settled means the last change lies more than two whole seconds back: a directory changed at
  // second 100 is settled from second 103. A change time in the future is not settled until the
  // clock has passed it.
  stamp.settled = static_cast<int64_t>(st.st_mtim.tv_sec) + 2 < static_cast<int64_t>(::time(nullptr));
  return true;
}

bool GetFileAttributes(const std::string& hostPath, uint8_t& attr, int* error) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) {
    SetError(error, HostErrorFromErrno(errno));
    return false;
  }
  struct statvfs fs;
  bool readOnlyFileSystem = ::statvfs(hostPath.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
  size_t slash = hostPath.find_last_of('/');
  std::string_view name = hostPath;
  // Only the last component counts for the hidden bit: "/home/.cfg/a" is not hidden.
  if (slash != std::string::npos) name.remove_prefix(slash + 1);
  attr = AttributesOf(name, st, CurrentWriter(readOnlyFileSystem));
  SetError(error, ErrNone);
  return true;
}

bool SetFileAttributes(const std::string& hostPath, uint8_t attr, int* error) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) {
    SetError(error, HostErrorFromErrno(errno));
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  // Of the DOS attributes only read-only has an effect here; the others are ignored. Setting it
  // removes all three write bits, clearing it restores only the owner's: 0664 becomes 0444 and
  // then 0644.
  mode_t wanted = (attr & AttrReadOnly) ? mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)
                                        : mode | S_IWUSR;
  // With nothing to change chmod is not called, so a file of another owner that already has the
  // wanted state gives no error.
  if (wanted != mode && ::chmod(hostPath.c_str(), wanted) != 0) {
    SetError(error, HostErrorFromErrno(errno));
    return false;
  }
  SetError(error, ErrNone);
  return true;
}

// Packs local time with the date in the high 16 bits, so later times compare greater as plain
// numbers. 2024-03-05 14:30:10 gives the date 44<<9 | 3<<5 | 5 = 0x5865 and the time 14<<11 |
// 30<<5 | 5 = 0x73C5, together 0x586573C5.
uint32_t PackFatTime(int64_t unixSeconds) {
  constexpr uint32_t Earliest = ((0u << 9) | (1u << 5) | 1u) << 16;  // 1980-01-01 00:00:00
  constexpr uint32_t Latest = (((127u << 9) | (12u << 5) | 31u) << 16) | (23u << 11) | (59u << 5) | 29u;
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm;
  // The conversion fails when the year does not fit, so the sign tells which end of the range to
  // use.
  if (!::localtime_r(&t, &tm)) return unixSeconds < 0 ? Earliest : Latest;
  int year = tm.tm_year + 1900;
  if (year < 1980) return Earliest;
  // The year has seven bits counted from 1980, so 1980 + 127 = 2107 is the last one that fits.
  if (year > 2107) return Latest;
  uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(tm.tm_mon + 1) << 5) |
                  static_cast<uint32_t>(tm.tm_mday);
  // Stored in steps of two seconds, so odd seconds round down. A leap second of 60 is held to 59,
  // since 60 / 2 = 30 would lie beyond the largest valid value, 29.
  uint32_t seconds = static_cast<uint32_t>(std::min(tm.tm_sec, 59)) / 2;
  uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) | (static_cast<uint32_t>(tm.tm_min) << 5) | seconds;
  return (date << 16) | time;
}

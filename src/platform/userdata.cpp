/*
 * Works out where a user's private data directory lives, tests whether it can be used, and fills
 * it on a first start. FillUserDataDirectory makes the parents, clears leftovers of dead
 * processes, copies into a work directory named after its own process ID, then renames that into
 * place. The order matters: nothing appears under the final name until each copied file and the
 * work directory itself are flushed. Errors travel up through the `error` pointer as host error
 * numbers, and the first one stops the work.
 */
#include "platform/userdata.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <vector>

#include "platform/hostfile.h"

namespace {

const char* const HelpFile = "Pelmora.hlp";
const char* const WorkPrefix = ".pelmora-new-";

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".".
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// mkdir -p for the directories above the user's data directory, private to
// the user as the XDG base directories are.
bool MakeParents(const std::string& path, int* error) {
  // The search starts at 1 to skip the root slash: "/home/u/x" makes "/home", then "/home/u", and
  // the last part is made after the loop. Directories already there keep their mode.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = HostErrorFromErrno(errno);
      return false;
    }
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = HostErrorFromErrno(errno);
    return false;
  }
  return true;
}

// The regular files of a directory, by name.
std::vector<std::string> RegularFiles(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    struct stat st;
    // lstat does not follow links, so a link is neither copied nor, during removal, unlinked.
    if (::lstat((directory + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes a work directory: only its regular files, then the directory,
// and only when it is a directory of this user's (not a link).
void RemoveWorkDirectory(const std::string& directory) {
  struct stat st;
  if (::lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
  for (const std::string& name : RegularFiles(directory)) ::unlink((directory + "/" + name).c_str());
  ::rmdir(directory.c_str());
}

// Work directories of first starts that were killed: their process is gone.
void RemoveStaleWorkDirectories(const std::string& parent) {
  DIR* dir = ::opendir(parent.c_str());
  if (!dir) return;
  // Paths are collected first and removed after the scan, so the directory does not change while
  // readdir walks it.
  std::vector<std::string> stale;
  const std::string prefix = WorkPrefix;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    // Zero and negative numbers would address process groups in kill. ".pelmora-new-12x" is passed
    // over because the digits must reach the end of the name.
    if (pid <= 0 || *end != '\0') continue;
    // Signal 0 only probes. ESRCH alone proves the process gone; EPERM means it runs under another
    // user.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(parent + "/" + name);
  }
  ::closedir(dir);
  for (const std::string& path : stale) RemoveWorkDirectory(path);
}

// Copies one file whole and flushes it.
bool CopyFlushed(const std::string& from, const std::string& to, int* error) {
  HostFile in, out;
  if (!in.Open(from, HostFile::Mode::ReadOnly)) {
    *error = in.Error();
    return false;
  }
  if (!out.CreateNew(to)) {
    *error = out.Error();
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const size_t got = in.Read(buffer.data(), buffer.size());
    // A count of zero means either the end of the file or a failed read; the error number tells
    // them apart.
    if (got == 0) {
      if (in.Error() != 0) {
        *error = in.Error();
        return false;
      }
      break;
    }
    if (out.Write(buffer.data(), got) != got) {
      *error = out.Error() != 0 ? out.Error() : 39;  // a short write: the disk is full
      return false;
    }
  }
  if (!out.Sync()) {
    *error = out.Error() != 0 ? out.Error() : 29;
    return false;
  }
  return true;
}

bool BuildWorkDirectory(const std::string& from, const std::string& work, int* error) {
  for (const std::string& name : RegularFiles(from)) {
    if (name == HelpFile) continue;
    if (!CopyFlushed(from + "/" + name, work + "/" + name, error)) return false;
  }
  // Flushing the directory makes the new names durable before the caller renames it.
  if (!SyncHostDirectory(work)) {
    *error = 29;
    return false;
  }
  return true;
}

}  // namespace

std::string UserDataHostDirectory() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
      home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
      home = pw->pw_dir;
    }
    if (home.empty()) return {};
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    base = (home == "/" ? std::string() : home) + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // "/data//" ends as "/data/pelmora"; a base of "/" gives "/pelmora", not "//pelmora".
  return (base == "/" ? std::string() : base) + "/pelmora";
}

bool UsableUserDataDirectory(const std::string& directory) {
  struct stat st;
  return !directory.empty() && ::lstat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::getuid();
}

bool FillUserDataDirectory(const std::string& from, const std::string& to, int* error) {
  *error = 0;
  struct stat st;
  // Anything already at `to` counts as present and is left untouched; ownership and type are
  // tested separately by UsableUserDataDirectory.
  if (::lstat(to.c_str(), &st) == 0) return true;
  if (errno != ENOENT) {
    *error = HostErrorFromErrno(errno);
    return false;
  }
  const std::string parent = Parent(to);
  if (!MakeParents(parent, error)) return false;
  RemoveStaleWorkDirectories(parent);
  const std::string work = parent + "/" + WorkPrefix + std::to_string(::getpid());
  // A leftover bearing this process's own ID survives the stale sweep, since that ID is alive, and
  // would make mkdir fail.
  RemoveWorkDirectory(work);
  if (::mkdir(work.c_str(), 0700) != 0) {
    *error = HostErrorFromErrno(errno);
    return false;
  }
  if (!BuildWorkDirectory(from, work, error)) {
    RemoveWorkDirectory(work);
    return false;
  }
  int renameError = 0;
  if (!RenameHostFile(work, to, &renameError)) {
    RemoveWorkDirectory(work);
    // Another start of the program made it meanwhile: that one is used.
    if (UsableUserDataDirectory(to)) return true;
    *error = renameError;
    return false;
  }
  // The rename has already happened, so the outcome of this flush does not change the result.
  SyncHostDirectory(parent);
  return true;
}

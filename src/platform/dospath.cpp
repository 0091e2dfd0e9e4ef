#include "platform/dospath.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/hostfs.h"
#include "platform/process.h"

int LastFileError = 0;
std::string TempFileName;
HostFile TempFile;

std::string PadName(const std::string& name) {
  std::string padded;
  if (!name.empty() && name[0] == '.') {
    padded = name;
  } else {
    size_t dot = name.find('.');
    padded = name.substr(0, dot);
    if (padded.size() < 9) padded.resize(9, ' ');
    if (dot != std::string::npos) padded += name.substr(dot + 1);
  }
  padded.resize(12, ' ');
  return padded;
}

std::u16string PadNameOverlay(const std::string& name, const std::u16string& uni) {
  if (uni.empty()) return {};
  std::u16string padded;
  if (!name.empty() && name[0] == '.') {
    padded = uni;
  } else {
    size_t dot = name.find('.');
    padded = uni.substr(0, dot);
    if (padded.size() < 9) padded.resize(9, u'\0');
    if (dot != std::string::npos) padded += uni.substr(dot + 1);
  }
  padded.resize(12, u'\0');
  return padded;
}

std::string UnpadName(const std::string& padded) {
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  if (padded.empty()) return {};
  if (padded[0] == '.') return trimmed(padded);
  // Host names may hold spaces of their own, so the columns decide, not
  // the first space.
  std::string base = trimmed(padded.substr(0, 9));
  std::string ext = padded.size() > 9 ? trimmed(padded.substr(9)) : std::string{};
  return base + "." + ext;
}

std::string LowerCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

std::string UpperCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

std::string AddBackslash(const std::string& path) {
  if (path.empty() || path.back() == '\\') return path;
  return path + '\\';
}

std::string RemoveBackslash(const std::string& path) {
  if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':')
    return path.substr(0, path.size() - 1);
  return path;
}

bool FileExists(const std::string& path) {
  std::string host;
  int error = 0;
  if (!ResolveDosPath(path, host, &error)) {
    LastFileError = error;
    return false;
  }
  return FileExistsHost(host);
}

bool FileExistsHost(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) {
    int error = HostErrorFromErrno(errno);
    // A missing directory on the way is "path not found", as DOS says.
    if (error == ErrFileNotFound) {
      size_t slash = hostPath.find_last_of('/');
      if (slash != std::string::npos && !IsHostDirectory(slash == 0 ? "/" : hostPath.substr(0, slash)))
        error = ErrPathNotFound;
    }
    LastFileError = error;
    return false;
  }
  // Only regular files are opened: opening a device can have effects of
  // its own, and a pipe is no file to read.
  if (!S_ISREG(st.st_mode)) {
    LastFileError = ErrAccessDenied;
    return false;
  }
  int error = 0;
  bool ok = HostFileExists(hostPath, &error);
  // The superuser can open anything for writing; a file marked read-only
  // still counts as read-only.
  uint8_t attr = 0;
  if (ok && GetFileAttributes(hostPath, attr, nullptr) && (attr & AttrReadOnly)) {
    ok = false;
    error = ErrAccessDenied;
  }
  LastFileError = error;
  return ok;
}

bool IsSpecialHostFile(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool CreateTempFile() { return CreateTempFileIn(WorkHostDirectory()); }

bool CreateTempFileIn(const std::string& hostDirectory) {
  TempFile.Close();
  std::string directory = hostDirectory;
  if (directory.empty() || directory.back() != '/') directory += '/';
  struct stat st;
  for (unsigned n = 0; n < 100000; ++n) {
    std::string path = directory + "$TE" + std::to_string(n) + ".TMP";
    // Any entry of that name, readable or not, is taken.
    if (::lstat(path.c_str(), &st) == 0) continue;
    if (errno != ENOENT) return false;
    if (TempFile.CreateNew(path)) {
      TempFileName = path;
      return true;
    }
    if (::lstat(path.c_str(), &st) != 0) return false;  // not a race lost: no room to create
  }
  return false;
}

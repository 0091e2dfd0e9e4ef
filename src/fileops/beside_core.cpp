#include "fileops/beside_core.h"

#include <sys/stat.h>

#include "fileops/hostpaths_core.h"
#include "platform/dospath.h"

std::string BesideWorkPath(const std::string& targetHost) {
  return JoinHostPath(HostDirectoryOf(targetHost), ".pelmora-" + HostBaseName(targetHost) + ".part");
}

bool IsUnwritableFile(const std::string& targetHost) {
  struct stat st;
  return ::stat(targetHost.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !FileExistsHost(targetHost));
}

bool CreateBeside(const std::string& targetHost, HostFile& work, std::string& workPath, int* error) {
  workPath = BesideWorkPath(targetHost);
  struct stat st;
  // Only a regular file of exactly that name is ours to remove.
  if (::lstat(workPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) EraseHostFile(workPath, nullptr);
  if (!work.CreateNew(workPath)) {
    if (error) *error = work.Error();
    return false;
  }
  if (error) *error = ErrNone;
  return true;
}

bool PutBesideInPlace(HostFile& work, const std::string& workPath, const std::string& targetHost,
                      bool readOnly, int* error) {
  if (!work.Sync()) {
    if (error) *error = work.Error();
    DiscardBeside(work, workPath);
    return false;
  }
  work.Close();
  struct stat st;
  mode_t mode = 0;
  if (::stat(targetHost.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (readOnly) mode &= ~static_cast<mode_t>(0222);
  ::chmod(workPath.c_str(), mode);
  if (!RenameHostFile(workPath, targetHost, error)) {
    EraseHostFile(workPath, nullptr);
    return false;
  }
  return true;
}

void DiscardBeside(HostFile& work, const std::string& workPath) {
  work.Close();
  EraseHostFile(workPath, nullptr);
}

bool PutPathInPlace(const std::string& workPath, const std::string& targetHost, bool readOnly,
                    int* error) {
  HostFile work;
  if (!work.Open(workPath, HostFile::Mode::ReadWrite)) {
    if (error) *error = work.Error();
    EraseHostFile(workPath, nullptr);
    return false;
  }
  return PutBesideInPlace(work, workPath, targetHost, readOnly, error);
}

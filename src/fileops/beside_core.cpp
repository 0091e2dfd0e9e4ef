/*
 * Carries a replacement from work file to target by handing the steps to the replace functions of
 * the platform layer. A caller creates the work file, fills it, and then either puts it in place
 * or discards it. Both of the latter close the handle before the path is touched.
 */
#include "fileops/beside_core.h"

#include <sys/stat.h>

#include "fileops/hostpaths_core.h"
#include "platform/dospath.h"
#include "platform/filereplace.h"

std::string BesideWorkPath(const std::string& targetHost) { return ReplaceWorkPath(targetHost); }

// A missing target gives false, since nothing stands in the way of a new file. The stat follows
// links, so a link is judged by what it points to.
bool IsUnwritableFile(const std::string& targetHost) {
  struct stat st;
  return ::stat(targetHost.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !FileExistsHost(targetHost));
}

bool CreateBeside(const std::string& targetHost, HostFile& work, std::string& workPath, int* error) {
  return CreateReplaceWork(targetHost, work, workPath, error);
}

bool PutBesideInPlace(HostFile& work, const std::string& workPath, const std::string& targetHost,
                      bool readOnly, int* error) {
  work.Close();
  ReplaceOutcome outcome;
  const bool ok = PutReplaceWorkInPlace(workPath, targetHost, readOnly, &outcome);
  if (error) *error = ok ? ErrNone : outcome.error;
  return ok;
}

void DiscardBeside(HostFile& work, const std::string& workPath) {
  work.Close();
  EraseHostFile(workPath, nullptr);
}

bool PutPathInPlace(const std::string& workPath, const std::string& targetHost, bool readOnly,
                    int* error) {
  ReplaceOutcome outcome;
  const bool ok = PutReplaceWorkInPlace(workPath, targetHost, readOnly, &outcome);
  if (error) *error = ok ? ErrNone : outcome.error;
  return ok;
}

#include "platform/filereplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

long UserOverride = -1;

constexpr size_t SectorBytes = 256;
constexpr char JournalMagic[8] = {'P', 'E', 'L', 'M', 'J', 'R', 'N', 'L'};
constexpr uint32_t JournalVersion = 1;
// magic 8, version 4, sector size 4, device 8, inode 8, size 8, old hash 8,
// new hash 8, operation 16, header hash 8 (over the rest of the header and
// the sector table); then one hash per sector of the old contents, then the
// new contents.
constexpr size_t JournalHeaderSize = 80;
constexpr size_t OperationField = 16;

uint64_t Fnv(const uint8_t* p, size_t n, uint64_t hash = 0xcbf29ce484222325ull) {
  for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}
uint64_t Get64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

size_t SectorCount(size_t size) { return (size + SectorBytes - 1) / SectorBytes; }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The journal's name for a file: by device and inode, so every name of the
// file in the same directory finds it.
std::string JournalLeaf(const struct stat& st) {
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
         std::to_string(static_cast<unsigned long long>(st.st_ino)) + ".journal";
}
std::string BesideJournal(const std::string& real, const struct stat& st) {
  return Join(DirectoryOf(real), ".pelmora-" + JournalLeaf(st));
}
std::string StateDirectoryPath();
bool UsableStateDirectory(const std::string& dir);
// The journal in the state directory; the directory is made only when a
// journal is to be written there (make), never to look.
std::string StateJournal(const struct stat& st, bool make = true) {
  std::string dir = make ? PrivateStateDirectory() : StateDirectoryPath();
  if (!make && !UsableStateDirectory(dir)) dir.clear();
  return dir.empty() ? std::string{} : Join(dir, JournalLeaf(st));
}

// A file this user made: a regular file (not a link), owned by the user
// running the command, writable by nobody else. The check is made on the
// opened file, which must be the one the name showed.
enum class Trust { Missing, Trusted, Untrusted };
Trust TrustOf(const std::string& path, int* fdOut = nullptr) {
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT ? Trust::Missing : Trust::Untrusted;
  if (!S_ISREG(named.st_mode)) return Trust::Untrusted;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Trust::Untrusted;
  struct stat st;
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == named.st_dev &&
                  st.st_ino == named.st_ino && static_cast<long>(st.st_uid) == HostEffectiveUser() &&
                  (st.st_mode & 022) == 0;
  if (!ok || !fdOut) {
    ::close(fd);
    return ok ? Trust::Trusted : Trust::Untrusted;
  }
  *fdOut = fd;
  return Trust::Trusted;
}

bool ReadWholeFd(int fd, std::vector<uint8_t>& bytes) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size > (1 << 26)) return false;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct Journal {
  uint64_t device = 0, inode = 0, size = 0, oldHash = 0, newHash = 0;
  std::string operation;
  std::vector<uint64_t> sectorHashes;
  std::vector<uint8_t> contents;
};

std::vector<uint8_t> EncodeJournal(const struct stat& st, std::span<const uint8_t> old,
                                   std::span<const uint8_t> contents, std::string_view operation) {
  const size_t sectors = SectorCount(old.size());
  std::vector<uint8_t> b(JournalHeaderSize + 8 * sectors + contents.size(), 0);
  std::copy(std::begin(JournalMagic), std::end(JournalMagic), b.begin());
  Put32(b, 8, JournalVersion);
  Put32(b, 12, SectorBytes);
  Put64(b, 16, static_cast<uint64_t>(st.st_dev));
  Put64(b, 24, static_cast<uint64_t>(st.st_ino));
  Put64(b, 32, old.size());
  Put64(b, 40, Fnv(old.data(), old.size()));
  Put64(b, 48, Fnv(contents.data(), contents.size()));
  std::copy_n(operation.begin(), std::min(operation.size(), OperationField), b.begin() + 56);
  for (size_t s = 0; s < sectors; ++s) {
    const size_t at = s * SectorBytes;
    Put64(b, JournalHeaderSize + 8 * s, Fnv(old.data() + at, std::min(SectorBytes, old.size() - at)));
  }
  std::copy(contents.begin(), contents.end(), b.begin() + JournalHeaderSize + 8 * sectors);
  // The header's own hash covers everything before the contents but itself.
  uint64_t h = Fnv(b.data(), 72);
  h = Fnv(b.data() + JournalHeaderSize, 8 * sectors, h);
  Put64(b, 72, h);
  return b;
}

// False for a journal that is not whole: one cut before it was flushed,
// so the file it belongs to was never touched.
bool DecodeJournal(const std::vector<uint8_t>& b, Journal& j) {
  if (b.size() < JournalHeaderSize || !std::equal(std::begin(JournalMagic), std::end(JournalMagic), b.begin()))
    return false;
  if (Get32(b, 8) != JournalVersion || Get32(b, 12) != SectorBytes) return false;
  j.device = Get64(b, 16);
  j.inode = Get64(b, 24);
  j.size = Get64(b, 32);
  j.oldHash = Get64(b, 40);
  j.newHash = Get64(b, 48);
  if (j.size > (1u << 26)) return false;
  const size_t sectors = SectorCount(j.size);
  if (b.size() != JournalHeaderSize + 8 * sectors + j.size) return false;
  uint64_t h = Fnv(b.data(), 72);
  h = Fnv(b.data() + JournalHeaderSize, 8 * sectors, h);
  if (h != Get64(b, 72)) return false;
  j.operation.assign(reinterpret_cast<const char*>(b.data() + 56), OperationField);
  j.operation.erase(std::find(j.operation.begin(), j.operation.end(), '\0'), j.operation.end());
  j.sectorHashes.resize(sectors);
  for (size_t s = 0; s < sectors; ++s) j.sectorHashes[s] = Get64(b, JournalHeaderSize + 8 * s);
  j.contents.assign(b.begin() + static_cast<long>(JournalHeaderSize + 8 * sectors), b.end());
  return Fnv(j.contents.data(), j.contents.size()) == j.newHash;
}

bool Fail(ReplaceOutcome* o, int error, const std::string& path) {
  if (o) {
    o->error = error ? error : ErrWriteFault;
    o->failedPath = path;
  }
  return false;
}

bool Refuse(ReplaceOutcome* o, int error, const std::string& path) {
  if (o) o->refused = true;
  return Fail(o, error, path);
}

int WriteError(const HostFile& f) { return f.Error() ? f.Error() : ErrWriteFault; }

// Writes the new contents in place under a journal; the sizes are equal.
bool ReplaceInPlace(const std::string& real, const struct stat& st, std::span<const uint8_t> contents,
                    std::string_view operation, ReplaceOutcome* o) {
  if (static_cast<uint64_t>(st.st_size) != contents.size()) return Refuse(o, ErrAccessDenied, real);
  HostFile file;
  if (!file.Open(real, HostFile::Mode::ReadWrite)) return Fail(o, file.Error(), real);
  std::vector<uint8_t> old(contents.size());
  if (!old.empty() && !file.ReadAt(0, old.data(), old.size())) return Fail(o, file.Error(), real);
  const std::vector<uint8_t> journal = EncodeJournal(st, old, contents, operation);

  std::string journalPath = BesideJournal(real, st);
  HostFile j;
  if (!j.CreateNew(journalPath)) {
    if (j.Error() != ErrAccessDenied) return Fail(o, j.Error(), journalPath);
    journalPath = StateJournal(st);
    if (journalPath.empty()) return Refuse(o, ErrAccessDenied, real);
    if (!j.CreateNew(journalPath)) return Fail(o, j.Error(), journalPath);
  }
  // Writable by nobody else whatever the umask: only such a journal is used.
  ::chmod(journalPath.c_str(), 0600);
  // The journal is whole on the disk, its name too, before the file is touched.
  if (j.Write(journal.data(), journal.size()) != journal.size() || !j.Sync()) {
    const int error = WriteError(j);
    j.Close();
    EraseHostFile(journalPath, nullptr);
    return Fail(o, error, journalPath);
  }
  j.Close();
  if (!SyncHostDirectory(DirectoryOf(journalPath))) {
    EraseHostFile(journalPath, nullptr);
    return Fail(o, ErrWriteFault, DirectoryOf(journalPath));
  }
  if (!file.WriteAt(0, contents.data(), contents.size()) || !file.Sync()) {
    if (o) {
      o->journalKept = true;
      o->journal = journalPath;
    }
    return Fail(o, WriteError(file), real);
  }
  if (o) o->replaced = true;
  // A journal left here finds the file all new and is erased by the next run.
  EraseHostFile(journalPath, nullptr);
  return true;
}

// Gives the work file the old file's mode and owner (or a new file's
// mode). False when the owner cannot be kept.
bool GiveOldAttributes(const std::string& workPath, const struct stat* old, bool readOnly) {
  mode_t mode;
  if (old) {
    mode = old->st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (readOnly) mode &= ~static_cast<mode_t>(0222);
  if (old) {
    struct stat now;
    if (::stat(workPath.c_str(), &now) != 0) return false;
    if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
        ::chown(workPath.c_str(), old->st_uid, old->st_gid) != 0)
      return false;
  }
  return ::chmod(workPath.c_str(), mode) == 0;
}

enum class BesideStep { Done, Failed, InPlace };

// The flushed work file takes the file's place, and the directory is
// flushed. InPlace (the work file kept, for the caller to read or erase)
// when the old file's owner cannot be given to it.
BesideStep RenameOver(const std::string& workPath, const std::string& real, const struct stat* old, bool readOnly,
                      ReplaceOutcome* o) {
  if (!GiveOldAttributes(workPath, old, readOnly)) {
    if (old) return BesideStep::InPlace;
    EraseHostFile(workPath, nullptr);
    Fail(o, ErrAccessDenied, workPath);
    return BesideStep::Failed;
  }
  int error = ErrNone;
  if (!RenameHostFile(workPath, real, &error)) {
    EraseHostFile(workPath, nullptr);
    Fail(o, error, real);
    return BesideStep::Failed;
  }
  if (o) o->replaced = true;
  if (!SyncHostDirectory(DirectoryOf(real))) {
    Fail(o, ErrWriteFault, DirectoryOf(real));
    return BesideStep::Failed;
  }
  return BesideStep::Done;
}

// What the target is now: false when it is there but no regular file.
bool TargetState(const std::string& real, struct stat& st, bool& exists) {
  exists = ::stat(real.c_str(), &st) == 0;
  return !exists || S_ISREG(st.st_mode);
}

bool PendingFor(const std::string& real) { return FindPendingRecovery(real).kind == PendingKind::Pending; }

}  // namespace

void SetHostUserForTests(long uid) { UserOverride = uid; }
long HostEffectiveUser() { return UserOverride >= 0 ? UserOverride : static_cast<long>(::geteuid()); }

// A link another user put in a sticky directory anyone may write (/tmp):
// followed, it would let that user choose which file a command replaces,
// so it is not, as the kernel's protected links rule has it.
static bool UntrustedStickyLink(const std::string& path) {
  struct stat link, dir;
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  if (::stat(DirectoryOf(path).c_str(), &dir) != 0) return true;
  if ((dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & S_IWOTH) == 0) return false;
  return static_cast<long>(link.st_uid) != HostEffectiveUser() && link.st_uid != dir.st_uid;
}

std::string ReplaceTargetPath(const std::string& path) {
  // The link itself is then the target: a rename over another user's
  // file in a sticky directory fails, and nothing is written.
  if (UntrustedStickyLink(path)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  if (::realpath(DirectoryOf(path).c_str(), resolved) != nullptr) return Join(resolved, NameOf(path));
  return path;
}

std::string ReplaceWorkPath(const std::string& path) {
  const std::string real = ReplaceTargetPath(path);
  return Join(DirectoryOf(real), ".pelmora-" + NameOf(real) + ".part");
}

// Creates the work file beside the real file `real` (its path resolved),
// removing one a killed run left when it is trusted.
static bool CreateWorkBeside(const std::string& real, HostFile& work, std::string& workPath, int* error) {
  workPath = Join(DirectoryOf(real), ".pelmora-" + NameOf(real) + ".part");
  if (TrustOf(workPath) == Trust::Trusted) EraseHostFile(workPath, nullptr);
  const bool made = work.CreateNew(workPath);
  if (error) *error = made ? ErrNone : work.Error();
  // The user's alone whatever the umask, so that the next run trusts (and
  // removes) one a killed run left.
  if (made) ::chmod(workPath.c_str(), 0600);
  return made;
}

bool CreateReplaceWork(const std::string& path, HostFile& work, std::string& workPath, int* error) {
  // A cut write of the file is finished first (the caller's new contents
  // do not come from it), which also removes a work file a killed run left.
  FinishPendingRecovery(path);
  return CreateWorkBeside(ReplaceTargetPath(path), work, workPath, error);
}

bool ReplaceHostFileContents(const std::string& path, std::span<const uint8_t> contents, std::string_view operation,
                             ReplaceOutcome* o, bool readOnly) {
  return ReplaceHostFileContentsToSize(path, contents, static_cast<uint32_t>(contents.size()), operation, o,
                                       readOnly);
}

// Writes the contents into the new work file around the runs taken, and
// the runs by copies: each byte once, in the order of the file. False with
// the failing step in the outcome.
static bool WriteWorkAround(HostFile& work, std::span<const uint8_t> contents, std::span<const HostCopy> taken,
                            ReplaceOutcome* o) {
  std::vector<const HostCopy*> runs;
  for (const HostCopy& run : taken) runs.push_back(&run);
  std::sort(runs.begin(), runs.end(), [](const HostCopy* a, const HostCopy* b) { return a->to < b->to; });
  size_t at = 0;
  auto upTo = [&](size_t end) {
    end = std::min(end, contents.size());
    if (end > at && !work.WriteAt(static_cast<uint32_t>(at), contents.data() + at, end - at))
      return Fail(o, WriteError(work), work.Path());
    at = std::max(at, end);
    return true;
  };
  for (const HostCopy* run : runs) {
    if (!upTo(run->to)) return false;
    bool sourceFailed = false;
    int sourceError = ErrNone;
    if (!work.CopyIn(*run, &sourceFailed, &sourceError))
      return sourceFailed ? Fail(o, sourceError, run->sourcePath) : Fail(o, WriteError(work), work.Path());
    at = std::max(at, static_cast<size_t>(run->to) + run->count);
  }
  return upTo(contents.size());
}

bool ReplaceHostFileContentsToSize(const std::string& path, std::span<const uint8_t> contents, uint32_t size,
                                   std::string_view operation, ReplaceOutcome* o, bool readOnly,
                                   std::span<const HostCopy> taken) {
  if (o) *o = ReplaceOutcome{};
  if (UntrustedStickyLink(path)) return Refuse(o, ErrAccessDenied, path);
  const std::string real = ReplaceTargetPath(path);
  struct stat st;
  bool exists = false;
  if (!TargetState(real, st, exists)) return Refuse(o, ErrAccessDenied, real);
  // A cut copy not yet finished would be rolled over by this one.
  if (exists && PendingFor(real)) return Refuse(o, ErrAccessDenied, real);
  if (!exists || st.st_nlink == 1) {
    HostFile work;
    std::string workPath;
    int error = ErrNone;
    // No cut write waits (it would have been refused above), so the work
    // file is made beside the resolved file at once.
    if (CreateWorkBeside(real, work, workPath, &error)) {
      // Positioned writes (the work file is new, and its position unasked)
      // and copies, then the length that takes in the zeros.
      if (!WriteWorkAround(work, contents, taken, o)) {
        work.Close();
        EraseHostFile(workPath, nullptr);
        return false;
      }
      if ((size > contents.size() && !work.Truncate(size)) || !work.Sync()) {
        error = WriteError(work);
        work.Close();
        EraseHostFile(workPath, nullptr);
        return Fail(o, error, workPath);
      }
      work.Close();
      const BesideStep step = RenameOver(workPath, real, exists ? &st : nullptr, readOnly, o);
      if (step != BesideStep::InPlace) return step == BesideStep::Done;
      EraseHostFile(workPath, nullptr);
    } else if (error != ErrAccessDenied || !exists) {
      return Fail(o, error, workPath);
    }
  }
  if (size <= contents.size() && taken.empty()) return ReplaceInPlace(real, st, contents, operation, o);
  // In place the journal holds the new contents whole: the zeros and the
  // runs are brought in first.
  std::vector<uint8_t> whole(contents.begin(), contents.end());
  whole.resize(std::max<size_t>(size, contents.size()));
  for (const HostCopy& run : taken) {
    int error = ErrNone;
    if (static_cast<size_t>(run.to) + run.count > whole.size()) whole.resize(static_cast<size_t>(run.to) + run.count);
    if (!ReadHostCopy(run, whole.data() + run.to, &error)) return Fail(o, error, run.sourcePath);
  }
  return ReplaceInPlace(real, st, whole, operation, o);
}

bool PutReplaceWorkInPlace(const std::string& workPath, const std::string& path, bool readOnly,
                           ReplaceOutcome* o) {
  if (o) *o = ReplaceOutcome{};
  if (UntrustedStickyLink(path)) {
    EraseHostFile(workPath, nullptr);
    return Refuse(o, ErrAccessDenied, path);
  }
  const std::string real = ReplaceTargetPath(path);
  struct stat st;
  bool exists = ::stat(real.c_str(), &st) == 0;
  HostFile work;
  if (!work.Open(workPath, HostFile::Mode::ReadWrite)) {
    EraseHostFile(workPath, nullptr);
    return Fail(o, work.Error(), workPath);
  }
  if (!work.Sync()) {
    const int error = WriteError(work);
    work.Close();
    EraseHostFile(workPath, nullptr);
    return Fail(o, error, workPath);
  }
  if (!TargetState(real, st, exists) || (exists && PendingFor(real))) {
    work.Close();
    EraseHostFile(workPath, nullptr);
    return Refuse(o, ErrAccessDenied, real);
  }
  if (!exists || st.st_nlink == 1) {
    work.Close();
    const BesideStep step = RenameOver(workPath, real, exists ? &st : nullptr, readOnly, o);
    if (step != BesideStep::InPlace) return step == BesideStep::Done;
    if (!work.Open(workPath, HostFile::Mode::ReadOnly)) return Fail(o, work.Error(), workPath);
  }
  // Other links keep seeing the file: its new contents go in place.
  std::vector<uint8_t> contents(work.Size());
  const bool read = contents.empty() || work.ReadAt(0, contents.data(), contents.size());
  const int readError = work.Error();
  work.Close();
  EraseHostFile(workPath, nullptr);
  if (!read) return Fail(o, readError, workPath);
  return ReplaceInPlace(real, st, contents, "copy", o);
}

namespace {

std::string StateDirectoryPath() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return Join(state, "pelmora");
  if (const char* home = std::getenv("HOME"); home && *home == '/') return Join(home, ".local/state/pelmora");
  return {};
}

// A directory the user alone owns and may write.
bool UsableStateDirectory(const std::string& dir) {
  struct stat st;
  return !dir.empty() && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         static_cast<long>(st.st_uid) == HostEffectiveUser() && (st.st_mode & 022) == 0;
}

}  // namespace

std::string PrivateStateDirectory() {
  const std::string dir = StateDirectoryPath();
  if (dir.empty()) return {};
  // Each missing directory on the way is made private.
  for (size_t at = 1; at != std::string::npos;) {
    at = dir.find('/', at + 1);
    const std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return {};
  }
  return UsableStateDirectory(dir) ? dir : std::string{};
}

namespace {

// The journals that may belong to a file: beside it, then in the state
// directory.
std::vector<std::string> JournalCandidates(const std::string& real, const struct stat& st) {
  std::vector<std::string> paths = {BesideJournal(real, st)};
  if (const std::string state = StateJournal(st, false); !state.empty()) paths.push_back(state);
  return paths;
}

// Reads a trusted journal; false when it is not whole.
bool ReadJournal(int fd, Journal& j) {
  std::vector<uint8_t> bytes;
  const bool ok = ReadWholeFd(fd, bytes) && DecodeJournal(bytes, j);
  ::close(fd);
  return ok;
}

// Whether every sector of the file is its old or its new contents, as an
// in-place copy cut anywhere leaves it.
bool OldOrNewEverywhere(const std::vector<uint8_t>& now, const Journal& j) {
  for (size_t s = 0; s < j.sectorHashes.size(); ++s) {
    const size_t at = s * SectorBytes, n = std::min(SectorBytes, now.size() - at);
    if (std::equal(now.begin() + static_cast<long>(at), now.begin() + static_cast<long>(at + n),
                   j.contents.begin() + static_cast<long>(at)))
      continue;
    if (Fnv(now.data() + at, n) != j.sectorHashes[s]) return false;
  }
  return true;
}

std::string SetAsideName(const std::string& journal) {
  std::string name = journal + ".set-aside";
  for (int n = 1; n < 100 && ::access(name.c_str(), F_OK) == 0; ++n)
    name = journal + ".set-aside." + std::to_string(n);
  return name;
}

}  // namespace

PendingRecovery FindPendingRecovery(const std::string& path) {
  const std::string real = ReplaceTargetPath(path);
  struct stat st;
  if (::stat(real.c_str(), &st) != 0) return {};
  for (const std::string& candidate : JournalCandidates(real, st)) {
    int fd = -1;
    const Trust trust = TrustOf(candidate, &fd);
    if (trust == Trust::Missing) continue;
    if (trust == Trust::Untrusted) return {PendingKind::Untrusted, candidate, {}};
    Journal j;
    if (ReadJournal(fd, j)) return {PendingKind::Pending, candidate, j.operation};
  }
  return {};
}

namespace {

bool NameEndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool Holds(const std::vector<std::string>& sorted, const std::string& name) {
  return std::binary_search(sorted.begin(), sorted.end(), name);
}

// The journal names in a directory, and the names a link or an unknown type
// may hide (a link's journal sits beside its target). False when it cannot
// be read.
bool ListJournalNames(const std::string& dir, bool beside, std::vector<std::string>& journals,
                      std::vector<std::string>* unplain) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (NameEndsWith(name, ".journal") && (!beside || name.starts_with(".pelmora-"))) journals.emplace_back(name);
    if (unplain && e->d_type != DT_REG && e->d_type != DT_DIR) unplain->emplace_back(name);
  }
  ::closedir(d);
  std::sort(journals.begin(), journals.end());
  if (unplain) std::sort(unplain->begin(), unplain->end());
  return true;
}

}  // namespace

namespace {

// The census's entry for a directory, read and added when missing. Two
// threads may read the same directory at once; the first entry added is
// the one kept.
const JournalCensus::Directory& CensusDirectory(JournalCensus& census, const std::string& directory) {
  {
    std::shared_lock<std::shared_mutex> look(census.lock);
    if (const auto at = census.directories.find(directory); at != census.directories.end()) return at->second;
  }
  JournalCensus::Directory read;
  read.listed = ListJournalNames(directory, true, read.journals, &read.unplain);
  std::unique_lock<std::shared_mutex> add(census.lock);
  return census.directories.try_emplace(directory, std::move(read)).first->second;
}

// Whether the state directory was read (or there is none to read), its
// journal names in census.stateJournals from then on.
bool CensusStateListed(JournalCensus& census) {
  {
    std::shared_lock<std::shared_mutex> look(census.lock);
    if (census.stateRead) return census.stateListed;
  }
  // As StateJournal looks: only a directory the user alone owns and may write.
  const std::string state = StateDirectoryPath();
  std::vector<std::string> journals;
  const bool listed = !UsableStateDirectory(state) || ListJournalNames(state, false, journals, nullptr);
  std::unique_lock<std::shared_mutex> add(census.lock);
  if (!census.stateRead) {
    census.stateRead = true;
    census.stateListed = listed;
    census.stateJournals = std::move(journals);
  }
  return census.stateListed;
}

// Whether the census shows the file has no journal: its directory and the
// state directory were read, hold none of its device and inode, and its
// name is no link.
bool CensusShowsNone(JournalCensus& census, const std::string& path, const std::string& leaf,
                     const HostFile& file) {
  const JournalCensus::Directory& dir = CensusDirectory(census, DirectoryOf(path));
  // A name that is a link finds its journal beside its target, elsewhere.
  if (!CensusStateListed(census) || !dir.listed || Holds(dir.unplain, leaf)) return false;
  if (dir.journals.empty() && census.stateJournals.empty()) return true;
  struct stat st{};
  st.st_dev = static_cast<dev_t>(file.OpenedAs().device);
  st.st_ino = static_cast<ino_t>(file.OpenedAs().inode);
  const std::string journal = JournalLeaf(st);
  return !Holds(dir.journals, ".pelmora-" + journal) && !Holds(census.stateJournals, journal);
}

}  // namespace

PendingRecovery FindPendingRecoveryNoted(JournalCensus& census, const std::string& path, const HostFile& file) {
  const std::string leaf = NameOf(path);
  if (!file.IsOpen() || leaf.empty() || leaf == "." || leaf == "..") return FindPendingRecovery(path);
  if (CensusShowsNone(census, path, leaf, file)) return {};
  return FindPendingRecovery(path);
}

RecoveryReport FinishPendingRecovery(const std::string& path) {
  RecoveryReport report;
  const std::string real = ReplaceTargetPath(path);
  struct stat st;
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return report;
  // A work file a killed run left beside the file never touched it.
  const std::string work = ReplaceWorkPath(real);
  if (TrustOf(work) == Trust::Trusted) EraseHostFile(work, nullptr);
  for (const std::string& candidate : JournalCandidates(real, st)) {
    int fd = -1;
    const Trust trust = TrustOf(candidate, &fd);
    if (trust == Trust::Missing) continue;
    report.journal = candidate;
    if (trust == Trust::Untrusted) {
      report.result = RecoveryResult::Ignored;
      return report;
    }
    Journal j;
    if (!ReadJournal(fd, j)) {  // cut before the file was touched
      EraseHostFile(candidate, nullptr);
      report.journal.clear();
      continue;
    }
    report.operation = j.operation;
    HostFile file;
    std::vector<uint8_t> now(j.size);
    const bool matches = j.device == static_cast<uint64_t>(st.st_dev) && j.inode == static_cast<uint64_t>(st.st_ino) &&
                         j.size == static_cast<uint64_t>(st.st_size);
    if (!file.Open(real, HostFile::Mode::ReadWrite)) {
      report.result = RecoveryResult::Failed;
      report.error = file.Error();
      return report;
    }
    if (matches && !now.empty() && !file.ReadAt(0, now.data(), now.size())) {
      report.result = RecoveryResult::Failed;
      report.error = file.Error();
      return report;
    }
    if (!matches || !OldOrNewEverywhere(now, j)) {
      // The file changed since the copy was cut: it stays as it is.
      report.setAside = SetAsideName(candidate);
      int error = ErrNone;
      if (!RenameHostFile(candidate, report.setAside, &error)) {
        report.result = RecoveryResult::Failed;
        report.error = error;
        return report;
      }
      report.result = RecoveryResult::SetAside;
      return report;
    }
    if (now != j.contents && (!file.WriteAt(0, j.contents.data(), j.contents.size()) || !file.Sync())) {
      report.result = RecoveryResult::Failed;
      report.error = WriteError(file);
      return report;
    }
    EraseHostFile(candidate, nullptr);
    report.result = RecoveryResult::Finished;
    return report;
  }
  return report;
}

std::string RecoveryReportText(const std::string& shown, const RecoveryReport& r) {
  switch (r.result) {
    case RecoveryResult::Nothing:
    case RecoveryResult::Finished: return {};
    case RecoveryResult::SetAside:
      return shown + ": changed since a " + (r.operation.empty() ? std::string("write") : r.operation) +
             " of it was cut; left as it is, and its recovery file set aside as \"" + r.setAside + "\"";
    case RecoveryResult::Ignored:
      return shown + ": the recovery file \"" + r.journal +
             "\" is not this user's own (or others may write it); ignored";
    case RecoveryResult::Failed:
      return shown + ": a cut " + (r.operation.empty() ? std::string("write") : r.operation) +
             " could not be finished from \"" + r.journal + "\" (" + HostErrorWords(r.error) + "); nothing changed";
  }
  return {};
}

std::string PendingRecoveryText(const std::string& shown, const PendingRecovery& p) {
  switch (p.kind) {
    case PendingKind::None: return {};
    case PendingKind::Pending:
      return "a " + (p.operation.empty() ? std::string("write") : p.operation) + " of " + shown +
             " was cut; `pelmora-cli recover " + shown + "` (or any command that changes it) finishes it";
    case PendingKind::Untrusted:
      return shown + ": the recovery file \"" + p.journal +
             "\" is not this user's own (or others may write it); ignored";
  }
  return {};
}

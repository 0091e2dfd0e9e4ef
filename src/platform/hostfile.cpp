#include "platform/hostfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

int HostErrorFromErrno(int e) {
  switch (e) {
    case 0: return ErrNone;
    case ENOENT: return ErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ErrPathNotFound;
    case EMFILE:
    case ENFILE: return ErrTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return ErrAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrDiskFull;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return ErrNotReady;
    case EIO: return ErrReadFault;
    default: return ErrAccessDenied;
  }
}

namespace {

struct FaultPlan {
  bool armed = false;
  bool sticky = false;
  bool fired = false;
  unsigned kinds = 0;
  uint32_t failAt = 0;
  uint32_t count = 0;
  int error = ErrNone;
};
FaultPlan Fault;

// Counts one operation of the given kind; true when it is to fail.
bool CountedFault(HostOpKind kind) {
  if (!(Fault.kinds & kind)) return false;
  ++Fault.count;
  if (Fault.failAt == 0) return false;
  if (Fault.count == Fault.failAt || (Fault.sticky && Fault.count > Fault.failAt)) {
    Fault.fired = true;
    return true;
  }
  return false;
}

struct TracePlan {
  bool on = false;
  std::vector<HostOpRecord> records;
};
TracePlan Trace;

// Records one operation while a trace runs; the failing one is recorded
// too, marked as failed.
void Record(HostOpKind kind, const std::string& path, const std::string& to, uint32_t offset, size_t count,
            bool failed) {
  Trace.records.push_back(HostOpRecord{kind, path, to, offset, static_cast<uint32_t>(count), failed});
}

// Counts (and records) one operation; true when it is to fail.
// A directory flush is counted as a flush but recorded as what it is.
inline bool InjectedFault(HostOpKind kind, const std::string& path, const std::string& to = {},
                          uint32_t offset = 0, size_t count = 0) {
  if (!Fault.armed && !Trace.on) [[likely]] return false;
  const HostOpKind counted = kind == HostOpDirFlush ? HostOpFlush : kind;
  const bool fail = Fault.armed && CountedFault(counted);
  if (Trace.on) Record(kind, path, to, offset, count, fail);
  return fail;
}

bool SuperuserAccess = false;

// ::open, except that with SuperuserAccess an open for writing that the
// permission bits refuse succeeds as it would for the superuser: the
// owner's write bit is set for the moment of the open.
int OpenAsAsked(const std::string& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags, mode);
  if (fd >= 0 || !SuperuserAccess || errno != EACCES || (flags & O_ACCMODE) == O_RDONLY) return fd;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) {
    errno = EACCES;
    return -1;
  }
  ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  const int again = ::open(path.c_str(), flags, mode);
  const int saved = errno;
  ::chmod(path.c_str(), st.st_mode & 07777);
  errno = saved;
  return again;
}

}  // namespace

void ArmHostFault(unsigned kinds, uint32_t failAt, int error, bool sticky) {
  Fault = FaultPlan{true, sticky, false, kinds, failAt, 0, error};
}

void DisarmHostFault() { Fault = FaultPlan{}; }

uint32_t HostFaultCount() { return Fault.count; }

void StartHostOpTrace() { Trace = TracePlan{true, {}}; }

std::vector<HostOpRecord> StopHostOpTrace() {
  std::vector<HostOpRecord> records = std::move(Trace.records);
  Trace = TracePlan{};
  return records;
}

bool HostFaultFired() { return Fault.fired; }

void AnswerAccessAsSuperuser(bool on) { SuperuserAccess = on; }

std::string HostErrorWords(int error) {
  const char* words = "unexpected error";
  switch (error) {
    case ErrNone: words = "no error"; break;
    case ErrFileNotFound: words = "file not found"; break;
    case ErrPathNotFound: words = "path not found"; break;
    case ErrTooManyFiles: words = "too many open files"; break;
    case ErrAccessDenied: words = "access denied"; break;
    case ErrInvalidDrive: words = "invalid drive"; break;
    case ErrNotReady: words = "drive not ready"; break;
    case ErrWriteFault: words = "write fault"; break;
    case ErrReadFault: words = "read fault"; break;
    case ErrDiskFull: words = "disk full"; break;
  }
  return words;
}

std::string HostErrorText(int error) { return HostErrorWords(error) + " (error " + std::to_string(error) + ")"; }

HostFile::~HostFile() { Close(); }

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      path_(std::move(other.path_)),
      opened_(other.opened_),
      inMemory_(std::exchange(other.inMemory_, false)),
      memory_(std::move(other.memory_)),
      position_(other.position_),
      filled_(std::exchange(other.filled_, 0)),
      taken_(std::exchange(other.taken_, {})) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    path_ = std::move(other.path_);
    opened_ = other.opened_;
    inMemory_ = std::exchange(other.inMemory_, false);
    memory_ = std::move(other.memory_);
    position_ = other.position_;
    filled_ = std::exchange(other.filled_, 0);
    taken_ = std::exchange(other.taken_, {});
  }
  return *this;
}

void* TakeHostPages(size_t bytes) {
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return pages;
}

void GiveHostPages(void* pages, size_t bytes) { ::munmap(pages, bytes); }

void HostFile::OpenInMemory(const std::string& label, uint32_t size) {
  Close();
  path_ = label;
  error_ = ErrNone;
  inMemory_ = true;
  memory_.resize(size);
  position_ = 0;
  filled_ = 0;
}

// Exact positioned transfers, retried when interrupted and continued when
// short: the DOS error of a failure (a read past the end is a read fault, a
// write that moves nothing a full disk), ErrNone when every byte moved.
static int ReadAllAt(int fd, uint8_t* into, size_t count, uint64_t offset) {
  for (size_t done = 0; done < count;) {
    const ssize_t n = ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return HostErrorFromErrno(errno);
    if (n == 0) return ErrReadFault;  // the file ends before the bytes asked for
    done += static_cast<size_t>(n);
  }
  return ErrNone;
}

static int WriteAllAt(int fd, const uint8_t* from, size_t count, uint64_t offset) {
  for (size_t done = 0; done < count;) {
    const ssize_t n = ::pwrite(fd, from + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EIO ? ErrWriteFault : HostErrorFromErrno(errno);
    if (n == 0) return ErrDiskFull;
    done += static_cast<size_t>(n);
  }
  return ErrNone;
}

void HostFile::MemoryWritten(uint64_t end) {
  if (end > filled_) filled_ = static_cast<uint32_t>(end);
}

uint8_t* HostFile::MemoryToFill(uint32_t offset, size_t count) {
  if (!inMemory_ || static_cast<uint64_t>(offset) + count > memory_.size()) return nullptr;
  MemoryWritten(static_cast<uint64_t>(offset) + count);
  if (!BringTakenIn(offset, count)) return nullptr;
  return memory_.data() + offset;
}

bool HostFile::MemoryTakeLater(HostFile& source, uint32_t from, uint32_t to, size_t count) {
  if (!inMemory_ || source.inMemory_ || source.fd_ < 0 || static_cast<uint64_t>(to) + count > memory_.size())
    return false;
  // A run taken over another is the newer one there.
  if (!BringTakenIn(to, count)) return false;
  const int fd = ::fcntl(source.fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  taken_.push_back({fd, source.path_, from, to, static_cast<uint32_t>(count)});
  MemoryWritten(static_cast<uint64_t>(to) + count);
  return true;
}

bool ReadHostCopy(const HostCopy& run, uint8_t* into, int* error) {
  if (InjectedFault(HostOpRead, run.sourcePath, {}, run.from, run.count)) {
    *error = Fault.error;
    return false;
  }
  // A source cut short since it was measured ends in a read fault.
  *error = ReadAllAt(run.fd, into, run.count, run.from);
  return *error == ErrNone;
}

// Runs taken that meet the range are read into memory and copied no more:
// the range is then read or written as memory. False when a source cannot
// be read (the error is the file's).
bool HostFile::BringTakenIn(uint64_t offset, uint64_t count) {
  for (size_t i = 0; i < taken_.size();) {
    const HostCopy& run = taken_[i];
    if (run.to >= offset + count || offset >= static_cast<uint64_t>(run.to) + run.count) {
      ++i;
      continue;
    }
    if (!ReadHostCopy(run, memory_.data() + run.to, &error_)) return false;
    ::close(run.fd);
    taken_.erase(taken_.begin() + static_cast<long>(i));
  }
  return true;
}

void HostFile::DropTaken() {
  for (const HostCopy& run : taken_) ::close(run.fd);
  taken_.clear();
}

bool HostFile::CopyFrom(HostFile& source, uint32_t from, uint32_t to, size_t count, bool* sourceFailed) {
  *sourceFailed = false;
  if (source.inMemory_ || source.fd_ < 0) return false;
  int sourceError = ErrNone;
  const HostCopy run{source.fd_, source.path_, from, to, static_cast<uint32_t>(count)};
  if (CopyIn(run, sourceFailed, &sourceError)) return true;
  if (*sourceFailed) source.error_ = sourceError;
  return false;
}

bool HostFile::CopyIn(const HostCopy& run, bool* sourceFailed, int* sourceError) {
  *sourceFailed = false;
  if (inMemory_ || fd_ < 0) return false;
  if (InjectedFault(HostOpRead, run.sourcePath, {}, run.from, run.count)) {
    *sourceFailed = true;
    *sourceError = Fault.error;
    return false;
  }
  if (InjectedFault(HostOpWrite, path_, {}, run.to, run.count)) {
    error_ = Fault.error;
    return false;
  }
  // The system copies between the files' caches; where it cannot (another
  // kind of file system, an old kernel, a file system that refuses) the
  // bytes go through a buffer, whose reads and writes tell a failure's
  // file apart.
  loff_t in = run.from, out = run.to;
  size_t left = run.count;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(run.fd, &in, fd_, &out, left, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && left == run.count) break;
    if (n < 0) {
      // Whose fault it was cannot be told from copy_file_range: a full or
      // failing disk is the destination's, anything else the source's.
      const int e = errno;
      if (e == ENOSPC || e == EDQUOT || e == EIO || e == EFBIG || e == EROFS) {
        error_ = e == EIO ? ErrWriteFault : HostErrorFromErrno(e);
      } else {
        *sourceFailed = true;
        *sourceError = HostErrorFromErrno(e);
      }
      return false;
    }
    if (n == 0) {
      *sourceFailed = true;
      *sourceError = ErrReadFault;  // the source ends before the run does
      return false;
    }
    left -= static_cast<size_t>(n);
  }
  if (left == 0) return true;
  std::vector<uint8_t> buffer(std::min<size_t>(left, 64 * 1024));
  for (; left > 0;) {
    const size_t part = std::min(left, buffer.size());
    if ((*sourceError = ReadAllAt(run.fd, buffer.data(), part, static_cast<uint64_t>(in))) != ErrNone) {
      *sourceFailed = true;
      return false;
    }
    if (const int error = WriteAllAt(fd_, buffer.data(), part, static_cast<uint64_t>(out)); error != ErrNone) {
      error_ = error;
      return false;
    }
    in += static_cast<loff_t>(part);
    out += static_cast<loff_t>(part);
    left -= part;
  }
  return true;
}

// Whether the range lies in the file in memory, made so by growing it with
// zeros when asked (a write past the end, as on a host file).
bool HostFile::MemoryRange(uint64_t offset, size_t count, bool grow) {
  const uint64_t end = offset + count;
  if (end <= memory_.size()) return true;
  if (!grow || end > 0xFFFFFFFFu) {
    error_ = grow ? ErrDiskFull : ErrReadFault;
    return false;
  }
  memory_.resize(static_cast<size_t>(end));
  return true;
}

// Opens without waiting: a pipe opened to read would wait for a writer,
// and a device may act when opened. Only a regular file is kept, and one
// for writing only while a write permission bit is set: the superuser,
// whom the system lets write anything, is held to the bits like everyone.
// The descriptor (blocking again when opened for writing), or -1 with the
// DOS error in *error.
static int OpenRegular(const std::string& path, int flags, bool forWriting, int* error, mode_t mode = 0,
                       struct stat* opened = nullptr) {
  const int fd = OpenAsAsked(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    *error = HostErrorFromErrno(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (forWriting && (st.st_mode & 0222) == 0)) {
    ::close(fd);
    *error = ErrAccessDenied;
    return -1;
  }
  // A regular file's reads ignore O_NONBLOCK (open(2)), so a descriptor
  // only read keeps it; one for writing blocks again, as writers expect.
  if (forWriting) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  if (opened) *opened = st;
  *error = ErrNone;
  return fd;
}

bool HostFile::Open(const std::string& path, Mode mode) {
  Close();
  path_ = path;
  if (InjectedFault(HostOpOpen, path)) {
    error_ = Fault.error;
    return false;
  }
  const bool forWriting = mode == Mode::ReadWrite;
  struct stat st;
  fd_ = OpenRegular(path, (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC, forWriting, &error_, 0, &st);
  opened_ = fd_ >= 0 ? Opened{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                              static_cast<uint64_t>(st.st_size)}
                     : Opened{};
  return fd_ >= 0;
}

bool HostFile::Create(const std::string& path) {
  Close();
  path_ = path;
  if (InjectedFault(HostOpOpen, path)) {
    error_ = Fault.error;
    return false;
  }
  // A new file is made as asked; an existing one (or a link's target) is
  // emptied only once it has been found to be a regular file that may be
  // written.
  fd_ = OpenAsAsked(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    error_ = ErrNone;
    return true;
  }
  if (errno != EEXIST) {
    error_ = HostErrorFromErrno(errno);
    return false;
  }
  fd_ = OpenRegular(path, O_RDWR | O_CREAT | O_CLOEXEC, true, &error_, 0666);
  if (fd_ < 0) return false;
  if (::ftruncate(fd_, 0) != 0) {
    error_ = HostErrorFromErrno(errno);
    Close();
    return false;
  }
  return true;
}

bool HostFile::CreateNew(const std::string& path) {
  Close();
  path_ = path;
  if (InjectedFault(HostOpOpen, path)) {
    error_ = Fault.error;
    return false;
  }
  fd_ = OpenAsAsked(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  error_ = fd_ < 0 ? HostErrorFromErrno(errno) : ErrNone;
  return fd_ >= 0;
}

void HostFile::Close() {
  opened_ = Opened{};
  if (inMemory_) {
    inMemory_ = false;
    decltype(memory_)().swap(memory_);
    position_ = 0;
    filled_ = 0;
    DropTaken();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool HostFile::Seek(uint32_t offset) {
  if (inMemory_) {
    position_ = offset;
    return true;
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error_ = HostErrorFromErrno(errno);
    return false;
  }
  return true;
}

uint32_t HostFile::Position() const {
  if (inMemory_) return position_;
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  return p < 0 ? 0 : static_cast<uint32_t>(p);
}

uint32_t HostFile::Size() const {
  if (inMemory_) return static_cast<uint32_t>(memory_.size());
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  // Sizes beyond the 32-bit range are reported as the largest size.
  return st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

bool HostFile::Truncate(uint32_t size) {
  if (inMemory_) {
    if (!BringTakenIn(0, 0x100000000ull)) return false;
    // What is cut off is cleared, so that the file grows again with zeros.
    if (size < memory_.size()) std::memset(memory_.data() + size, 0, memory_.size() - size);
    memory_.resize(size);
    filled_ = std::min(filled_, size);
    return true;
  }
  if (InjectedFault(HostOpWrite, path_, {}, size, 0)) {
    error_ = Fault.error;
    return false;
  }
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    error_ = HostErrorFromErrno(errno);
    return false;
  }
  return true;
}

size_t HostFile::Read(void* buffer, size_t count) {
  if (inMemory_) {
    const size_t n = position_ < memory_.size() ? std::min(count, memory_.size() - position_) : 0;
    if (!BringTakenIn(position_, n)) return 0;
    if (n) std::memcpy(buffer, memory_.data() + position_, n);
    position_ += static_cast<uint32_t>(n);
    return n;
  }
  if (InjectedFault(HostOpRead, path_, {}, Position(), count)) {
    error_ = Fault.error;
    return 0;
  }
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = HostErrorFromErrno(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t HostFile::Write(const void* buffer, size_t count) {
  if (inMemory_) {
    if (!MemoryRange(position_, count, true) || !BringTakenIn(position_, count)) return 0;
    if (count) std::memcpy(memory_.data() + position_, buffer, count);
    position_ += static_cast<uint32_t>(count);
    if (count) MemoryWritten(position_);
    return count;
  }
  if (InjectedFault(HostOpWrite, path_, {}, Position(), count)) {
    error_ = Fault.error;
    return 0;
  }
  auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno == EIO ? ErrWriteFault : HostErrorFromErrno(errno);
      break;
    }
    if (n == 0) {
      error_ = ErrDiskFull;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

// The transfers at an offset are single positioned calls (no seek first):
// an image command makes hundreds of them. They leave the file position
// where it was.
bool HostFile::ReadAt(uint32_t offset, void* buffer, size_t count) {
  if (inMemory_) {
    if (!MemoryRange(offset, count, false) || !BringTakenIn(offset, count)) return false;
    if (count) std::memcpy(buffer, memory_.data() + offset, count);
    return true;
  }
  if (InjectedFault(HostOpRead, path_, {}, offset, count)) {
    error_ = Fault.error;
    return false;
  }
  const int error = ReadAllAt(fd_, static_cast<uint8_t*>(buffer), count, offset);
  if (error != ErrNone) error_ = error;
  return error == ErrNone;
}

bool HostFile::WriteAt(uint32_t offset, const void* buffer, size_t count) {
  if (inMemory_) {
    if (!MemoryRange(offset, count, true) || !BringTakenIn(offset, count)) return false;
    if (count) {
      std::memcpy(memory_.data() + offset, buffer, count);
      MemoryWritten(static_cast<uint64_t>(offset) + count);
    }
    return true;
  }
  if (InjectedFault(HostOpWrite, path_, {}, offset, count)) {
    error_ = Fault.error;
    return false;
  }
  const int error = WriteAllAt(fd_, static_cast<const uint8_t*>(buffer), count, offset);
  if (error != ErrNone) error_ = error;
  return error == ErrNone;
}

bool HostFile::Sync() {
  if (inMemory_) return true;
  if (InjectedFault(HostOpFlush, path_)) {
    error_ = Fault.error;
    return false;
  }
  if (::fsync(fd_) != 0) {
    error_ = HostErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool HostFileExists(const std::string& path, int* error) {
  int err = ErrNone;
  const int fd = OpenRegular(path, O_RDWR | O_CLOEXEC, true, &err);
  if (fd >= 0) ::close(fd);
  if (error) *error = err;
  return err == ErrNone;
}

bool EraseHostFile(const std::string& path, int* error) {
  if (InjectedFault(HostOpErase, path)) {
    if (error) *error = Fault.error;
    return false;
  }
  int r = ::unlink(path.c_str());
  if (error) *error = r == 0 ? ErrNone : HostErrorFromErrno(errno);
  return r == 0;
}

bool RenameHostFile(const std::string& from, const std::string& to, int* error) {
  if (InjectedFault(HostOpRename, from, to)) {
    if (error) *error = Fault.error;
    return false;
  }
  int r = ::rename(from.c_str(), to.c_str());
  if (error) *error = r == 0 ? ErrNone : HostErrorFromErrno(errno);
  return r == 0;
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularHostFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HostFileWritable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 0222) == 0) return false;
  return SuperuserAccess || ::access(path.c_str(), W_OK) == 0;
}

std::string RealHostPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

bool CopyHostPermissions(const std::string& from, const std::string& to) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return false;
  // The owner can only be given by a privileged process; failing that the
  // file stays its creator's, as any new file would.
  [[maybe_unused]] int ignored = ::chown(to.c_str(), st.st_uid, st.st_gid);
  return ::chmod(to.c_str(), st.st_mode & 07777) == 0;
}

bool SyncHostDirectory(const std::string& directory) {
  if (InjectedFault(HostOpDirFlush, directory)) return false;
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

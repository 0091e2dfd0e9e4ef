// Host files: open, create, read and write blocks, seek, size; errors are
// reported as DOS error codes so the rest of the program can test for them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

// DOS error codes the program tells apart.
enum HostError : int {
  ErrNone = 0,
  ErrFileNotFound = 2,
  ErrPathNotFound = 3,
  ErrTooManyFiles = 4,
  ErrAccessDenied = 5,
  ErrInvalidDrive = 15,
  ErrNotReady = 21,
  ErrWriteFault = 29,
  ErrReadFault = 30,
  ErrDiskFull = 101,  // a write that could not be completed
};

int HostErrorFromErrno(int errnoValue);
// The error in words ("file not found"), and with its number as well:
// "file not found (error 2)".
std::string HostErrorWords(int error);
std::string HostErrorText(int error);

// The memory of a file held in memory: zero pages the system makes present
// only where the file is written, so an image that fills a fifth of its
// disk costs a fifth of the pages.
void* TakeHostPages(size_t bytes);
void GiveHostPages(void* pages, size_t bytes);
template <typename T>
struct HostMemoryPages {
  using value_type = T;
  HostMemoryPages() = default;
  template <typename U>
  HostMemoryPages(const HostMemoryPages<U>&) {}
  T* allocate(size_t count) { return static_cast<T*>(TakeHostPages(count * sizeof(T))); }
  void deallocate(T* pages, size_t count) { GiveHostPages(pages, count * sizeof(T)); }
  // The pages come zeroed, and the file keeps what lies past its end zero:
  // a byte made without a value is left as it is.
  template <typename U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  bool operator==(const HostMemoryPages&) const { return true; }
};

// A run of a host file's bytes that a file in memory is to hold (see
// HostFile::MemoryTakeLater): copied when the file is put on a disk.
struct HostCopy {
  int fd = -1;              // the source, open for reading (owned by the file in memory)
  std::string sourcePath;   // for faults, the trace and messages
  uint32_t from = 0, to = 0, count = 0;
};

// One open host file. Paths are real host paths (absolute or relative to
// the process's current directory). Closing happens on destruction.
class HostFile {
 public:
  enum class Mode { ReadOnly, ReadWrite };
  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;

  bool Open(const std::string& path, Mode mode);
  // Creates the file, or truncates an existing one, for reading and writing.
  bool Create(const std::string& path);
  // Creates the file only when no file of that name exists.
  bool CreateNew(const std::string& path);
  // A file held in this process's memory alone, for an image laid out
  // before any of it reaches a disk: `size` zero bytes, read, written, grown
  // and cut as a host file is. Its transfers are no host operations: they
  // cannot fail, and neither fault injection nor the trace sees them (but
  // for the reads of a run taken later that they bring in first).
  // Path() is the label given.
  void OpenInMemory(const std::string& label, uint32_t size);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || inMemory_; }
  bool InMemory() const { return inMemory_; }
  // The bytes of a file in memory (empty for a host file).
  std::span<uint8_t> MemoryBytes() { return {memory_.data(), memory_.size()}; }
  // The bytes up to the end of the last one written: the rest of the file
  // is zero, so a caller that puts it on a disk writes only these.
  std::span<const uint8_t> MemoryFilled() const { return {memory_.data(), filled_}; }
  // Where a caller fills the range of a file in memory straight from a
  // source (counted as written), or null for a host file or a range that
  // does not lie inside the file.
  uint8_t* MemoryToFill(uint32_t offset, size_t count);
  // The range of a file in memory from `to` is to hold the source's `count`
  // bytes from `from`: they are copied when the file is put on a disk (by
  // the system, never through this process's memory), and the range reads
  // and is written as if they were there already. Counted as written. False,
  // with nothing changed, for a file not in memory, a source that is no open
  // host file, or a range outside the file.
  bool MemoryTakeLater(HostFile& source, uint32_t from, uint32_t to, size_t count);
  // The runs still to be copied, in the order they were taken.
  const std::vector<HostCopy>& MemoryTaken() const { return taken_; }
  // Copies a run into this host file at its place: a read of the source and
  // a write of this file, as fault injection and the trace see them. False
  // on failure, with *sourceFailed telling whose error it was (the source's
  // in *sourceError, else this file's Error()).
  bool CopyIn(const HostCopy& run, bool* sourceFailed, int* sourceError);
  // The same from another open host file: false on failure, the error
  // given to whichever file it was (*sourceFailed telling which).
  bool CopyFrom(HostFile& source, uint32_t from, uint32_t to, size_t count, bool* sourceFailed);

  bool Seek(uint32_t offset);
  uint32_t Position() const;
  uint32_t Size() const;
  bool Truncate(uint32_t size);
  // Block transfers at the current position; the count actually moved is
  // returned (a short count means end of file, a full disk or an error).
  size_t Read(void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);
  // Exact transfers at an offset, leaving the position as it was: false
  // unless every byte moved.
  bool ReadAt(uint32_t offset, void* buffer, size_t count);
  bool WriteAt(uint32_t offset, const void* buffer, size_t count);
  bool Sync();

  int Error() const { return error_; }
  const std::string& Path() const { return path_; }
  // The file's device, inode and size as Open found them (all 0 for a file
  // made by Create or CreateNew): what a reader that looks once needs.
  struct Opened {
    uint64_t device = 0, inode = 0, size = 0;
  };
  const Opened& OpenedAs() const { return opened_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
  Opened opened_;
  bool inMemory_ = false;
  std::vector<uint8_t, HostMemoryPages<uint8_t>> memory_;
  uint32_t position_ = 0;  // in memory only
  uint32_t filled_ = 0;    // in memory only: the end of the bytes written
  std::vector<HostCopy> taken_;  // in memory only: runs copied when written
  bool MemoryRange(uint64_t offset, size_t count, bool grow);
  void MemoryWritten(uint64_t end);
  bool BringTakenIn(uint64_t offset, uint64_t count);
  void DropTaken();
};

// Reads a run's bytes from its source into `into` (a read of the source, as
// fault injection and the trace see it); false with the error in *error.
bool ReadHostCopy(const HostCopy& run, uint8_t* into, int* error);

// Tries to open the file for reading and writing; the error of the attempt
// (0, 2, 3 or 5 for a read-only file or a directory) goes to *error.
bool HostFileExists(const std::string& path, int* error);
bool EraseHostFile(const std::string& path, int* error);
bool RenameHostFile(const std::string& from, const std::string& to, int* error);
bool IsHostDirectory(const std::string& path);
// Whether the path names a regular file (links followed); FIFOs, devices
// and directories are never read as images, archives or sources.
bool IsRegularHostFile(const std::string& path);
// Whether this process may write the file: a regular file with a write
// permission bit set, on a file system mounted for writing, that the
// process may open for writing. The superuser is held to the permission
// bits like anyone else, so a file made read-only is read-only for all.
bool HostFileWritable(const std::string& path);
// The path with every symbolic link and "." or ".." resolved; empty when
// the file does not exist.
std::string RealHostPath(const std::string& path);
// Gives `to` the permission bits (and, where allowed, the owner) of `from`.
bool CopyHostPermissions(const std::string& from, const std::string& to);
// Flushes a directory's entries to the disk, so that a rename in it lasts.
bool SyncHostDirectory(const std::string& directory);

// Fault injection, for tests. Once armed, the host file operations of the
// chosen kinds are counted, and the failAt-th of them (1-based) fails with
// the given error code as a real failure would: an open returns false, a
// read or write moves no bytes, a flush or rename returns false. With
// sticky set, every later operation of those kinds fails too (a full
// disk). failAt 0 only counts. Unarmed, each operation pays one test of a
// flag.
enum HostOpKind : unsigned {
  HostOpOpen = 1,     // Open, Create, CreateNew
  HostOpRead = 2,     // Read, ReadAt
  HostOpWrite = 4,    // Write, WriteAt, Truncate
  HostOpFlush = 8,    // Sync, SyncHostDirectory
  HostOpRename = 16,  // RenameHostFile
  HostOpErase = 32,   // EraseHostFile
  HostOpAll = 63,
  // Only in a trace: a directory flush, which faults count as HostOpFlush.
  HostOpDirFlush = 64,
};
void ArmHostFault(unsigned kinds, uint32_t failAt, int error, bool sticky = false);
void DisarmHostFault();
// Operations of the armed kinds seen since arming, failed ones included.
uint32_t HostFaultCount();
// True once the armed failure has been delivered.
bool HostFaultFired();

// The order of operations, for tests: between start and stop every host
// file operation is recorded with its path (a rename's target in `to`) and,
// for reads and writes, the offset and byte count (a truncate's new size
// in `offset`). Operations an armed fault fails are recorded, marked.
struct HostOpRecord {
  HostOpKind kind;
  std::string path;
  std::string to;
  uint32_t offset = 0;
  uint32_t count = 0;
  bool failed = false;
};
void StartHostOpTrace();
std::vector<HostOpRecord> StopHostOpTrace();

// For tests: the system's permission check answers as it does for the
// superuser, who may open any file for writing whatever its permission
// bits (here for files the process owns), so that a run by any user shows
// what a superuser's run would.
void AnswerAccessAsSuperuser(bool on);

class ScopedSuperuserAccess {
 public:
  ScopedSuperuserAccess() { AnswerAccessAsSuperuser(true); }
  ~ScopedSuperuserAccess() { AnswerAccessAsSuperuser(false); }
  ScopedSuperuserAccess(const ScopedSuperuserAccess&) = delete;
  ScopedSuperuserAccess& operator=(const ScopedSuperuserAccess&) = delete;
};

// Arms on construction, disarms on destruction.
class ScopedHostFault {
 public:
  ScopedHostFault(unsigned kinds, uint32_t failAt, int error, bool sticky = false) {
    ArmHostFault(kinds, failAt, error, sticky);
  }
  ~ScopedHostFault() { DisarmHostFault(); }
  ScopedHostFault(const ScopedHostFault&) = delete;
  ScopedHostFault& operator=(const ScopedHostFault&) = delete;
};

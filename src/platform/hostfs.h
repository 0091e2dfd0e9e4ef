// Drive letters and DOS-style paths on the host. C: is the host's root "/"
// (or the directory SetHostRoot names); A: and B: are floppy drives that
// never hold a medium. DOS paths such as
// C:\home\user\zx resolve onto host names case-insensitively, an exact match
// first. Directory searches follow the DOS wildcard rules.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// DOS attributes.
constexpr uint8_t AttrReadOnly = 0x01;
constexpr uint8_t AttrHidden = 0x02;
constexpr uint8_t AttrSystem = 0x04;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;

// Where drive C: lies on the host: "/" unless set otherwise. Tests point it
// at a directory of their own so that what C:\ holds does not depend on the
// machine; paths outside it are then shown as C:\ itself. An empty or
// unusable directory sets "/" again.
void SetHostRoot(const std::string& hostDirectory);
const std::string& HostRoot();

// Drives: 1 = A ... 26 = Z.
int CurrentDrive();
// Whether the drive letter names a drive at all (A, B, C and mapped letters).
bool DriveLetterKnown(int drive);
// The machine's floppy drives (A and B, both without a medium).
int FloppyDriveCount();
// The current directory of a drive (0 = the current drive) as a DOS path,
// "C:\home\user"; false with an error code for a drive that cannot be read
// (21 for A and B, 15 for a letter that names no drive). When the process's
// current directory has been removed, its nearest existing ancestor becomes
// current and is reported.
bool GetDriveDirectory(int drive, std::string& dosPath, int* error);
// Makes a DOS path current: absolute ("C:\x"), drive-relative ("C:x"),
// rooted ("\x") or relative ("x", ".."). Changing to another drive's
// directory makes that drive current. "/" is taken as a separator too.
bool ChangeDirectory(const std::string& dosPath, int* error);
// Makes a real host path current (absolute, or relative such as ".." or
// an entry's host name), with the same error codes.
bool ChangeDirectoryHost(const std::string& hostPath, int* error);
// Resolves a DOS path (absolute or relative to the current directory) onto
// a host path. Every component but the last must exist; the last is matched
// if present, else kept as typed (for files about to be created). A
// component's trailing dots are ignored when the name with them is absent.
bool ResolveDosPath(const std::string& dosPath, std::string& hostPath, int* error);
// Host absolute path "/a/b" -> "C:\a\b"; a relative one is taken from the
// current directory; "" stays "".
std::string HostToDosPath(const std::string& hostPath);
// Free bytes on the drive (0 = current), measured where its current
// directory lies.
bool DriveFreeSpace(int drive, uint64_t& bytes, int* error);
// Free bytes on the file system that holds a directory (DOS path).
bool DirectoryFreeSpace(const std::string& dosPath, uint64_t& bytes, int* error);

// Whether the file (or directory) lies on a file system mounted read-only.
bool OnReadOnlyFileSystem(const std::string& hostPath);

// The form a host name is shown in: at most 8 characters, a dot and at most
// 3, split at the last dot. A name that had to be cut carries "~" as its
// last base character (or extension character) and sets shortened. A name
// starting with a dot is kept whole up to 12 characters. The name is taken
// as UTF-8 and counted in characters (DecodeHostText): the result holds a
// code page 437 code per character, and uni, when given, receives the
// characters shown in place of "?" columns (empty when there are none).
std::string DisplayName(const std::string& hostName, bool* shortened = nullptr, std::u16string* uni = nullptr);
// DOS wildcard match, case-insensitive: "*" matches the rest of its part,
// "?" any one character or, at the end of a part, none. Name and pattern
// are split at their last dot; a pattern without a dot matches names
// without an extension.
bool MatchWildcard(std::string_view name, std::string_view pattern);

struct FindRecord {
  std::string hostName;  // the real name, used for every file operation
  std::string name;      // the 8.3 form shown (DisplayName)
  bool shortened = false;
  std::u16string nameUni;  // characters shown in place of "?" columns of name (DisplayName)
  uint8_t attr = 0;
  uint64_t size = 0;
  uint32_t time = 0;  // FAT packed local time, date in the high 16 bits
};

// A directory search over the current directory: entries with the hidden,
// system or directory attribute are found only when the set includes it.
// "." and ".." are found in a subdirectory, never in the root. Entries that
// are neither directories nor regular files (devices, pipes, sockets,
// dangling links) are never found.
struct FindSearch {
  std::vector<FindRecord> records;
  size_t next = 0;
  int error = 0;  // 0, 3 (no such directory) or 18 (no more files)
};
// The pattern may carry a directory part ("C:\GAMES\*.TRD", "SUB\*.*").
bool FindFirst(const std::string& pattern, uint8_t attributes, FindSearch& search,
               FindRecord& record);
bool FindNext(FindSearch& search, FindRecord& record);
// The whole search at once, appended to found; with directoriesOnly, files
// are passed over without being examined. Records are in the host's
// directory order.
bool SearchDirectory(const std::string& pattern, uint8_t attributes, bool directoriesOnly,
                     std::vector<FindRecord>& found, int* error);
// One of several searches made together: a pattern without a directory part.
struct FindQuery {
  std::string_view pattern;
  uint8_t attributes = 0;
  bool directoriesOnly = false;
};
// Several searches of the current directory in one read of it: found[i]
// receives what queries[i] finds, as SearchDirectory would.
bool SearchCurrentDirectory(std::span<const FindQuery> queries, std::span<std::vector<FindRecord>> found,
                            int* error);
// What a search found, handed over while the directory is read: the name
// is valid only during the call.
struct FoundName {
  std::string_view hostName;
  uint8_t attr = 0;
  uint64_t size = 0;
  uint32_t time = 0;  // FAT packed local time, date in the high 16 bits
  // False for a name found without examining it: its kind (directory or
  // file) and hidden attribute are known, size, time and read-only not.
  bool examined = true;
};
using DirectoryVisitor = std::function<void(size_t query, const FoundName& found)>;
// The same searches without records: visit(i, found) for each name that
// queries[i] finds, in the host's directory order. With deferExamination,
// a name whose kind the directory tells (most file systems do) is handed
// over unexamined; ExamineHostEntry completes it later.
bool ScanCurrentDirectory(std::span<const FindQuery> queries, const DirectoryVisitor& visit, bool deferExamination,
                          int* error);
// Examines found.hostName in the host directory: its attributes, size and
// time. False when it is gone or no longer a directory or regular file.
bool ExamineHostEntry(const std::string& hostDirectory, FoundName& found);
// For tests: hook(name) runs for each name a search wants after the
// directory was read and before the name is examined, so that a test can
// remove or change the file in between; nullptr for none.
void SetBeforeExamineHook(void (*hook)(std::string_view name));

// What identifies the current directory and its list of names as they
// stand: a name added, removed or renamed changes the stamp. File systems
// keep the change time coarsely (a clock tick, up to two seconds), so only
// a stamp that is settled (its change time well in the past) tells for
// sure that nothing changed after it.
struct DirectoryStamp {
  uint64_t device = 0, inode = 0;
  int64_t changedSeconds = 0, changedNanoseconds = 0;
  bool settled = false;
  bool operator==(const DirectoryStamp&) const = default;
};
bool StampCurrentDirectory(DirectoryStamp& stamp);

// DOS-style attributes of a host file; read-only is the user lacking write
// permission (for the superuser: no write bit at all) or a read-only file
// system, hidden a name starting with a dot.
bool GetFileAttributes(const std::string& hostPath, uint8_t& attr, int* error);
// Only read-only has an effect: setting it clears every write bit, clearing
// it gives the owner write permission back.
bool SetFileAttributes(const std::string& hostPath, uint8_t attr, int* error);
// Local time, clamped to the FAT range 1980-01-01 .. 2107-12-31.
uint32_t PackFatTime(int64_t unixSeconds);

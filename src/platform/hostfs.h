// Drive letters and DOS-style paths on the host. C: is the host's root "/";
// A: and B: are floppy drives that never hold a medium. DOS paths such as
// C:\home\user\zx resolve onto host names case-insensitively, an exact match
// first. Directory searches follow the DOS wildcard rules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// DOS attributes.
constexpr uint8_t AttrReadOnly = 0x01;
constexpr uint8_t AttrHidden = 0x02;
constexpr uint8_t AttrSystem = 0x04;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;

// Drives: 1 = A ... 26 = Z.
int CurrentDrive();
// Whether the drive letter names a drive at all (A, B, C and mapped letters).
bool DriveLetterKnown(int drive);
// The current directory of a drive (0 = the current drive) as a DOS path,
// "C:\home\user"; false with an error code for a drive that cannot be read.
bool GetDriveDirectory(int drive, std::string& dosPath, int* error);
// Makes a DOS path current: absolute ("C:\x"), drive-relative ("C:x"),
// rooted ("\x") or relative ("x", ".."). Changing to another drive's
// directory makes that drive current.
bool ChangeDirectory(const std::string& dosPath, int* error);
// Resolves a DOS path (absolute or relative to the current directory) onto
// a host path. Every component but the last must exist; the last is matched
// if present, else kept as typed (for files about to be created).
bool ResolveDosPath(const std::string& dosPath, std::string& hostPath, int* error);
// Host absolute path "/a/b" -> "C:\a\b".
std::string HostToDosPath(const std::string& hostPath);
// Free bytes on the drive (0 = current).
bool DriveFreeSpace(int drive, uint64_t& bytes, int* error);

// The form a host name is shown in: at most 8 characters, a dot and at most
// 3, split at the last dot. A name that had to be cut carries "~" as its
// last base character (or extension character) and sets shortened.
std::string DisplayName(const std::string& hostName, bool* shortened = nullptr);
// DOS wildcard match, case-insensitive: "*" matches the rest of its part,
// "?" any one character or, at the end of a part, none.
bool MatchWildcard(const std::string& name, const std::string& pattern);

struct FindRecord {
  std::string hostName;  // the real name, used for every file operation
  std::string name;      // the 8.3 form shown (DisplayName)
  bool shortened = false;
  uint8_t attr = 0;
  uint32_t size = 0;
  uint32_t time = 0;  // FAT packed local time, date in the high 16 bits
};

// A directory search over the current directory: entries with the hidden,
// system or directory attribute are found only when the set includes it.
struct FindSearch {
  std::vector<FindRecord> records;
  size_t next = 0;
};
bool FindFirst(const std::string& pattern, uint8_t attributes, FindSearch& search,
               FindRecord& record);
bool FindNext(FindSearch& search, FindRecord& record);

// DOS-style attributes of a host file; read-only is the user lacking write
// permission, hidden a name starting with a dot.
bool GetFileAttributes(const std::string& hostPath, uint8_t& attr, int* error);
bool SetFileAttributes(const std::string& hostPath, uint8_t attr, int* error);
uint32_t PackFatTime(int64_t unixSeconds);

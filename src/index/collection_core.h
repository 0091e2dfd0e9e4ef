// A collection on the host: the walk over a directory tree to every TRD
// image, SCL archive, HoBeta file, tape and archive below it, and the
// reading of each into the list of files it holds, with their data: an
// archive's images, SCL archives, HoBeta files and tapes (and those of
// the archives in it, one level deep) each as a container of its own. The
// index and Find file both stand on it.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trd.h"

enum class ContainerKind : uint8_t { None, Trd, Scl, HoBeta, Tape, Archive };

// By the name's extension, capitals or not: .trd, .scl, .$ and anything,
// .tap and .tzx, and an archive's (.zip, .7z, .tar, .tar.gz and so on).
ContainerKind ContainerKindOf(std::string_view fileName);
// "trd", "scl", "hobeta", "tape", "archive".
const char* ContainerKindName(ContainerKind kind);

struct CollectedFile {
  int index = 0;              // catalogue index, or position in the archive, from 0
  CatalogueEntry entry;       // as stored; track and sector only in an image
  uint16_t start = 0;         // as a panel shows them (type #: the low byte)
  uint16_t length = 0;        // (type #: the whole sectors)
  bool deleted = false;       // first name byte 1 (images only)
  bool hasAutostart = false;  // type B with its trailer found
  uint16_t autostartLine = 0;
  bool dataRead = false;      // the data lies inside the container and was read
  // The file's data: a BASIC program's program and variables, the length
  // of any other file, never more than its sectors hold. Read only when
  // asked for, into a buffer of the thread's own that the next
  // ReadContainer on the thread reuses.
  std::span<const uint8_t> data;
  // A tape file: entry holds it as a panel shows it (the first 8 name
  // characters, type B, C or D, start and length, no sectors); tapeName is
  // the name as stored without its trailing spaces (empty for a headerless
  // file), block the number of its data block.
  bool onTape = false;
  std::string tapeName;
  int block = -1;
};

struct ContainerListing {
  ContainerKind kind = ContainerKind::None;
  // The path inside an archive ("games/elite.trd", "inner.zip/elite.trd"
  // for one in a nested archive); empty for a container on the host.
  std::string member;
  std::vector<CollectedFile> files;
  std::string error;  // why the container could not be read; empty when it was
  // Damage in a container whose files were listed all the same: a tape's
  // bad checksums, or the block where it is cut ("block 4: bad checksum");
  // cut when its reading stopped there (the files after it are not known).
  std::string damage;
  bool cut = false;
};

// Reads the container's catalogue, records or blocks and, with withData,
// each file's data. False with `error` set when the file cannot be opened
// or is not a valid container of its kind (an archive is read with
// ReadArchiveContainers); a file whose data lies outside the container is
// listed without data. The data stays valid until the next call on the
// same thread.
bool ReadContainer(const std::string& path, bool withData, ContainerListing& out);
// The same for a container's bytes in memory (an archive member) of the
// kind given; out.member, set by the caller, is kept (its extension tells
// a TZX from a TAP). A tape's data then lies in those bytes.
bool ReadContainerBytes(std::span<const uint8_t> bytes, ContainerKind kind, bool withData, ContainerListing& out);

// Reads the archive from start to end, once, and gives visit each image,
// SCL archive, HoBeta file and tape in it as ReadContainer lists one, with
// `member` set, in the archive's order; an archive inside is read the
// same way (one level deep only). A member that cannot be read (too large
// for any container: over ArchiveMemberLimit; encrypted; damaged) comes
// with its error. visit returns false to stop (true is returned then).
// False with `error` when the archive cannot be read to its end; the
// members before the damage have been visited.
bool ReadArchiveContainers(const std::string& path, bool withData,
                           const std::function<bool(ContainerListing&)>& visit, std::string& error);

struct WalkedFile {
  std::string path;     // the root joined with the names below it
  int64_t size = 0;
  int64_t mtimeNs = 0;  // modification time, nanoseconds since 1970
};

// Calls visit for every regular file below root (links to files followed,
// links to directories not) whose name is a container's or an archive's, each directory's
// files in name order before its subdirectories; visit returns false to
// stop the walk. Directories that cannot be read go to *unreadable.
// Returns false when stopped.
bool WalkContainers(const std::string& root, const std::function<bool(const WalkedFile&)>& visit,
                    std::vector<std::string>* unreadable = nullptr);

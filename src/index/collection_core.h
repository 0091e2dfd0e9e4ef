// A collection on the host: the walk over a directory tree to every TRD
// image, SCL archive and HoBeta file below it, and the reading of each into
// the list of TR-DOS files it holds, with their data. The index and Find
// file both stand on it.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trd.h"

enum class ContainerKind : uint8_t { None, Trd, Scl, HoBeta };

// By the name's extension, capitals or not: .trd, .scl, .$ and anything.
ContainerKind ContainerKindOf(std::string_view fileName);
// "trd", "scl", "hobeta".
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
};

struct ContainerListing {
  ContainerKind kind = ContainerKind::None;
  std::vector<CollectedFile> files;
  std::string error;  // why the container could not be read; empty when it was
};

// Reads the container's catalogue or records and, with withData, each
// file's data. False with `error` set when the file cannot be opened or is
// not a valid container of its kind; a file whose data lies outside the
// container is listed without data. The data stays valid until the next
// call on the same thread.
bool ReadContainer(const std::string& path, bool withData, ContainerListing& out);

struct WalkedFile {
  std::string path;     // the root joined with the names below it
  int64_t size = 0;
  int64_t mtimeNs = 0;  // modification time, nanoseconds since 1970
};

// Calls visit for every regular file below root (links to files followed,
// links to directories not) whose name is a container's, each directory's
// files in name order before its subdirectories; visit returns false to
// stop the walk. Directories that cannot be read go to *unreadable.
// Returns false when stopped.
bool WalkContainers(const std::string& root, const std::function<bool(const WalkedFile&)>& visit,
                    std::vector<std::string>* unreadable = nullptr);

// The index: an SQLite database of every file in the images, SCL
// archives, HoBeta files and tapes below some directories and in the
// archives there (each member's with its path in the archive), read again
// only where a file's size or modification time changed; searches and
// duplicates answered from it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

// How long a run waits for another run's write to finish before it gives
// up with IndexBusyMessage.
constexpr int IndexBusyTimeoutMs = 3000;
extern const char* const IndexBusyMessage;

// One open database; closed on destruction.
struct IndexDb {
  sqlite3* handle = nullptr;
  int version = 0;  // of the schema it holds
  int upgradedFrom = 0;  // opened for writing: the version it was brought up from, or 0
  IndexDb() = default;
  ~IndexDb();
  IndexDb(const IndexDb&) = delete;
  IndexDb& operator=(const IndexDb&) = delete;
};

// Opens (for writing: creates) the index. For writing, an existing file
// must be a regular file of the user's own and an index of ours, or an
// empty database. False with the reason.
bool OpenIndex(const std::string& path, bool forWriting, IndexDb& db, std::string& error);

struct IndexChange {
  enum Kind { Added, Changed, Removed, Unreadable } kind;
  std::string path;
  std::string error;  // Unreadable: why
};

struct IndexRunSummary {
  int added = 0, changed = 0, removed = 0, unchanged = 0, unreadable = 0;
  int64_t files = 0;  // files recorded by this run
};

// Walks the directories and brings the index up to date in one
// transaction: a killed run leaves the index as it was. A container or
// archive whose size and modification time are as recorded is not read;
// one that is gone from below the directories is removed. A member of an
// archive that cannot be read, and a tape's damage, are reported as
// Unreadable ("archive/member") and the run goes on. `seen` is called with the
// count of containers done so far, now and then. The containers are read
// and their data hashed by `workers` threads (1: this one alone); the
// database is written by this thread, in the order walked.
bool RunIndex(IndexDb& db, const std::vector<std::string>& directories,
              const std::function<void(const IndexChange&)>& report, const std::function<void(int)>& seen,
              IndexRunSummary& summary, std::string& error, int workers = 1);

// A file as recorded; text fields hold the bytes of names and types as the
// code points of the same numbers.
struct IndexedFile {
  std::string image;   // the host path
  bool hasMember = false;
  std::string member;  // the path inside an archive
  std::string name, type;
  int start = 0, length = 0, sectors = 0;
  bool hasAutostart = false;
  int autostart = 0;
  bool hasSha1 = false;
  std::string sha1;
  bool deleted = false;
  int position = 0;  // in the container's listing
};

struct IndexQuery {
  std::string names;  // masks as Find file takes them; empty for any
  bool byType = false;
  std::string type;
  bool byLength = false;
  int length = 0;
  std::string sha1;   // empty for any
  bool deleted = false;  // deleted entries too
};

bool SearchIndex(IndexDb& db, const IndexQuery& query, std::vector<IndexedFile>& files, std::string& error);

struct DupeGroup {
  std::string sha1;
  std::vector<IndexedFile> files;
};
// Every data held in more than one container, with each file that holds
// it; deleted entries and empty files left out.
bool FindDupes(IndexDb& db, std::vector<DupeGroup>& groups, std::string& error);

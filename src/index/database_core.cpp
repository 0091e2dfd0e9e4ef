#include "index/database_core.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "index/collection_core.h"
#include "index/match_core.h"
#include "index/sha1_core.h"
#include "platform/sqliteload.h"

const char* const IndexBusyMessage =
    "another run is writing this index; nothing was changed (run it again when that one is done)";

namespace {

// SQLite's functions, as the last OpenIndex found them (it fails without
// them); everything else here works on an index it opened. Kept here, not
// asked for at each call: a search calls the library several times a row.
const SqliteLibrary* Loaded = nullptr;
const SqliteLibrary& Sq() { return *Loaded; }

// "PLMI" in the database header: a file that says otherwise is not ours.
constexpr int ApplicationId = 0x504C4D49;
// 2 added files.rname, the name reversed, for masks that end in letters;
// 3 the names' trigrams (files_trigram), for masks with three literal
// characters in a row anywhere.
constexpr int SchemaVersion = 3;

// The name reversed, in SQLite's own terms so that any reader of the file
// sees the column: names are at most 10 characters (code points), a tape
// file's; the expression reverses up to 16.
#define PELMORA_REVERSED_NAME \
  "rname TEXT COLLATE NOCASE GENERATED ALWAYS AS (substr(name, 16, 1) || substr(name, 15, 1) || " \
  "substr(name, 14, 1) || substr(name, 13, 1) || substr(name, 12, 1) || substr(name, 11, 1) || " \
  "substr(name, 10, 1) || substr(name, 9, 1) || substr(name, 8, 1) || substr(name, 7, 1) || " \
  "substr(name, 6, 1) || substr(name, 5, 1) || substr(name, 4, 1) || substr(name, 3, 1) || " \
  "substr(name, 2, 1) || substr(name, 1, 1)) VIRTUAL"
constexpr const char* AddReversedName = "ALTER TABLE files ADD COLUMN " PELMORA_REVERSED_NAME ";";

constexpr const char* Schema = R"sql(
CREATE TABLE IF NOT EXISTS images(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  error TEXT
);
CREATE TABLE IF NOT EXISTS files(
  id INTEGER PRIMARY KEY,
  image_id INTEGER NOT NULL REFERENCES images(id) ON DELETE CASCADE,
  member TEXT,
  position INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type TEXT NOT NULL,
  start INTEGER NOT NULL,
  length INTEGER NOT NULL,
  autostart INTEGER,
  sectors INTEGER NOT NULL,
  deleted INTEGER NOT NULL,
  sha1 TEXT,
  )sql" PELMORA_REVERSED_NAME R"sql(
);
CREATE INDEX IF NOT EXISTS files_name ON files(name);
CREATE INDEX IF NOT EXISTS files_rname ON files(rname, type);
CREATE INDEX IF NOT EXISTS files_sha1 ON files(sha1);
CREATE INDEX IF NOT EXISTS files_image ON files(image_id);
CREATE VIRTUAL TABLE IF NOT EXISTS files_trigram USING fts5(name, content='files', content_rowid='id',
  tokenize='trigram', detail='none', columnsize=0);
)sql";

// The trigrams of the names already recorded, made when an older index is
// brought up to this version (the runs keep them from then on, as they
// record and remove files: triggers on files would make every insert about
// ten times as slow, the trigram table's work being flushed at each row).
constexpr const char* FillTrigrams = "INSERT INTO files_trigram(files_trigram) VALUES('rebuild');";

std::string Latin(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Back from the code points to the bytes (the matchers work on bytes).
std::string Bytes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<uint8_t>(text[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string LastError(sqlite3* db) { return Sq().sqlite3_errmsg(db); }

bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (Sq().sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message ? message : LastError(db);
  Sq().sqlite3_free(message);
  return false;
}

// A prepared statement, finalized on leaving the scope.
struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) { Sq().sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Statement() { Sq().sqlite3_finalize(s); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return s != nullptr; }
  void Text(int i, const std::string& t) { Sq().sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT); }
  void Int(int i, int64_t v) { Sq().sqlite3_bind_int64(s, i, v); }
  void Null(int i) { Sq().sqlite3_bind_null(s, i); }
  int Step() { return Sq().sqlite3_step(s); }
  bool Done() {
    const int rc = Sq().sqlite3_step(s);
    Sq().sqlite3_reset(s);
    return rc == SQLITE_DONE;
  }
  std::string Column(int i) const {
    const unsigned char* t = Sq().sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(Sq().sqlite3_column_bytes(s, i))) : "";
  }
  bool IsNull(int i) const { return Sq().sqlite3_column_type(s, i) == SQLITE_NULL; }
  int64_t Integer(int i) const { return Sq().sqlite3_column_int64(s, i); }
};

bool IntPragma(sqlite3* db, const char* sql, int& value) {
  Statement st(db, sql);
  if (!st.Ok() || st.Step() != SQLITE_ROW) return false;
  value = static_cast<int>(st.Integer(0));
  return true;
}

// A text value's bytes: plain ASCII as it stands (most names), anything
// else converted into the buffer.
std::string_view BytesOf(sqlite3_value* value, std::string& buffer) {
  const auto* text = reinterpret_cast<const char*>(Sq().sqlite3_value_text(value));
  const size_t n = static_cast<size_t>(Sq().sqlite3_value_bytes(value));
  if (!text) return {};
  if (std::all_of(text, text + n, [](char c) { return static_cast<uint8_t>(c) < 0x80; })) return {text, n};
  buffer = Bytes(std::string(text, n));
  return buffer;
}

// pelmora_match(name, type): the masks of Find file over a recorded file
// (a tape file's name may be longer than a TR-DOS one's).
void MatchFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  const auto* masks = static_cast<const std::vector<std::string>*>(Sq().sqlite3_user_data(context));
  std::string nameBuffer;
  const std::string_view name = BytesOf(argv[0], nameBuffer);
  std::string typeBuffer;
  const std::string_view type = BytesOf(argv[1], typeBuffer);
  const bool deleted = !name.empty() && name[0] == 1;
  const uint8_t letter = type.empty() ? 0 : static_cast<uint8_t>(type[0]);
  Sq().sqlite3_result_int(context, MatchesAnyNameMask(*masks, name, letter, deleted, true) ? 1 : 0);
}

bool OwnRegularFile(const std::string& path, std::string& error) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return true;  // made new
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file; the index is kept only in a file of its own";
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = "the file belongs to another user; the index is written only into a file of your own";
    return false;
  }
  return true;
}

}  // namespace

IndexDb::~IndexDb() {
  if (handle) Sq().sqlite3_close(handle);
}

bool OpenIndex(const std::string& path, bool forWriting, IndexDb& db, std::string& error) {
  Loaded = Sqlite();
  if (!Loaded) {
    error = SqliteMissingMessage;
    return false;
  }
  if (forWriting && !OwnRegularFile(path, error)) return false;
  const int flags = forWriting ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  // The connection is used by the thread that opens it alone: SQLite need
  // not lock it on every call.
  if (Sq().sqlite3_open_v2(path.c_str(), &db.handle, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    error = db.handle ? LastError(db.handle) : "cannot be opened";
    return false;
  }
  Sq().sqlite3_busy_timeout(db.handle, IndexBusyTimeoutMs);
  int id = 0, version = 0, tables = 0;
  if (!IntPragma(db.handle, "PRAGMA application_id", id) || !IntPragma(db.handle, "PRAGMA user_version", version) ||
      !IntPragma(db.handle, "SELECT count(*) FROM sqlite_master", tables)) {
    error = LastError(db.handle);
    if (Sq().sqlite3_errcode(db.handle) == SQLITE_BUSY) error = IndexBusyMessage;
    return false;
  }
  if (id != ApplicationId && (tables > 0 || !forWriting)) {
    error = "not an index made by pelmora-cli index";
    return false;
  }
  // An index of version 1 or 2 is read as it is (without the reversed
  // names, without the trigrams) and brought up to this version by the
  // next run that writes it.
  if (id == ApplicationId && (version < 1 || version > SchemaVersion)) {
    error = "an index of another version (" + std::to_string(version) + "); make it anew";
    return false;
  }
  db.version = version;
  if (!Exec(db.handle, "PRAGMA foreign_keys = ON", error)) return false;
  if (!forWriting) return true;
  auto busy = [&db, &error] {
    if (Sq().sqlite3_errcode(db.handle) == SQLITE_BUSY) error = IndexBusyMessage;
    std::string ignored;
    Exec(db.handle, "ROLLBACK", ignored);
    return false;
  };
  if (!Exec(db.handle, "BEGIN IMMEDIATE", error)) return busy();
  // Read again inside the transaction: another run may have just added it.
  if (!IntPragma(db.handle, "PRAGMA user_version", version)) {
    error = LastError(db.handle);
    return busy();
  }
  if (id == ApplicationId && version == 1 && !Exec(db.handle, AddReversedName, error)) return busy();
  // All in the one transaction: a run killed while it brings an index up
  // leaves it of the version it was.
  const std::string setup = std::string(Schema) + (version < 3 ? FillTrigrams : "") +
                            "PRAGMA application_id = " + std::to_string(ApplicationId) +
                            "; PRAGMA user_version = " + std::to_string(SchemaVersion) + "; COMMIT;";
  if (!Exec(db.handle, setup.c_str(), error)) return busy();
  if (id == ApplicationId && version < SchemaVersion) db.upgradedFrom = version;
  db.version = SchemaVersion;
  return true;
}

namespace {

struct Recorded {
  int64_t id, size, mtimeNs;
  bool failed;  // could not be read last time: read again whatever its times
};

bool UnderAny(const std::string& path, const std::vector<std::string>& roots) {
  for (const std::string& r : roots) {
    const std::string prefix = r.back() == '/' ? r : r + "/";
    if (path.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

std::string Absolute(const std::string& dir) {
  std::error_code ec;
  std::string p = std::filesystem::absolute(dir, ec).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The statements of a run. A container's files leave the trigrams before
// they leave the table (the trigram table is told each name it drops),
// and a file's name enters them as the file is recorded.
struct Writer {
  sqlite3* db;
  Statement insertImage, updateImage, clearFiles, insertFile, removeImage, dropTrigrams, addTrigrams;
  explicit Writer(sqlite3* h)
      : db(h),
        insertImage(h, "INSERT INTO images(path, kind, size, mtime_ns, error) VALUES(?, ?, ?, ?, ?)"),
        updateImage(h, "UPDATE images SET kind = ?2, size = ?3, mtime_ns = ?4, error = ?5 WHERE id = ?1"),
        clearFiles(h, "DELETE FROM files WHERE image_id = ?"),
        insertFile(h, "INSERT INTO files(image_id, member, position, name, type, start, length, autostart, "
                      "sectors, deleted, sha1) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        removeImage(h, "DELETE FROM images WHERE id = ?"),
        dropTrigrams(h, "INSERT INTO files_trigram(files_trigram, rowid, name) "
                        "SELECT 'delete', id, name FROM files WHERE image_id = ?"),
        addTrigrams(h, "INSERT INTO files_trigram(rowid, name) VALUES(?, ?)") {}
  bool Ok() const {
    return insertImage.Ok() && updateImage.Ok() && clearFiles.Ok() && insertFile.Ok() && removeImage.Ok() &&
           dropTrigrams.Ok() && addTrigrams.Ok();
  }
  // The container's files out of the trigrams, then out of the table (with
  // the container itself when it is gone).
  bool Clear(int64_t imageId, bool removeContainer) {
    dropTrigrams.Int(1, imageId);
    if (!dropTrigrams.Done()) return false;
    Statement& remove = removeContainer ? removeImage : clearFiles;
    remove.Int(1, imageId);
    return remove.Done();
  }
};

// A container as a worker read it: its files and the digest of each one's
// data (empty when the data was not read); the data itself is let go. An
// archive is read into one part for each container in it.
struct ReadPart {
  bool read = false;
  ContainerListing listing;
  std::vector<std::string> sha1;
};
struct ReadOutcome {
  bool read = false;
  std::string error;  // why the file (an archive: to its end) could not be read
  std::vector<ReadPart> parts;
  // An archive read whole with members that could not be read: the first
  // of them, kept as the archive's error so that the next run reads it
  // again (a failure may pass; the members' files are not lost).
  std::string memberError;
};

void HashPart(bool read, ContainerListing& listing, ReadOutcome& out) {
  ReadPart part;
  part.read = read;
  for (CollectedFile& f : listing.files) {
    part.sha1.push_back(f.dataRead ? Sha1Hex(Sha1Of(f.data)) : std::string());
    f.data = {};
  }
  part.listing = std::move(listing);
  out.parts.push_back(std::move(part));
}

void ReadAndHash(const std::string& path, ReadOutcome& out) {
  out = ReadOutcome{};
  if (ContainerKindOf(path) == ContainerKind::Archive) {
    out.read = ReadArchiveContainers(path, true, [&](ContainerListing& l) {
      if (!l.error.empty() && out.memberError.empty()) out.memberError = l.member + ": " + l.error;
      HashPart(l.error.empty(), l, out);
      return true;
    }, out.error);
    return;
  }
  ContainerListing listing;
  out.read = ReadContainer(path, true, listing);
  out.error = listing.error;
  HashPart(out.read, listing, out);
}

// Containers first .. first + n - 1 of the list read into out[0 .. n-1],
// by as many threads as workers says (one: this thread alone).
void ReadBatch(const std::vector<WalkedFile>& files, size_t first, size_t n, int workers, std::vector<ReadOutcome>& out) {
  out.assign(n, ReadOutcome{});
  if (workers <= 1) {
    for (size_t k = 0; k < n; ++k) ReadAndHash(files[first + k].path, out[k]);
    return;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < n;) ReadAndHash(files[first + k].path, out[k]);
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
}

bool RecordFiles(Writer& w, int64_t imageId, const ReadPart& r, int64_t& count) {
  const ContainerListing& listing = r.listing;
  for (size_t k = 0; k < listing.files.size(); ++k) {
    const CollectedFile& f = listing.files[k];
    std::string name(f.entry.name.begin(), f.entry.name.end());
    if (f.onTape) name = f.tapeName;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    w.insertFile.Int(1, imageId);
    if (listing.member.empty()) w.insertFile.Null(2);
    else w.insertFile.Text(2, listing.member);
    w.insertFile.Int(3, f.index);
    const std::string text = Latin(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    w.insertFile.Text(4, text);
    w.insertFile.Text(5, Latin(&f.entry.type, 1));
    w.insertFile.Int(6, f.start);
    w.insertFile.Int(7, f.length);
    if (f.hasAutostart) w.insertFile.Int(8, f.autostartLine);
    else w.insertFile.Null(8);
    w.insertFile.Int(9, f.entry.sectorCount);
    w.insertFile.Int(10, f.deleted ? 1 : 0);
    if (f.dataRead) w.insertFile.Text(11, r.sha1[k]);
    else w.insertFile.Null(11);
    if (!w.insertFile.Done()) return false;
    w.addTrigrams.Int(1, Sq().sqlite3_last_insert_rowid(w.db));
    w.addTrigrams.Text(2, text);
    if (!w.addTrigrams.Done()) return false;
    ++count;
  }
  return true;
}

// The members of an archive that could not be read, and tapes read in
// spite of damage: each one reported, the run goes on.
void ReportParts(const std::string& path, const ReadOutcome& r,
                 const std::function<void(const IndexChange&)>& report, IndexRunSummary& summary) {
  for (const ReadPart& part : r.parts) {
    const std::string& why = part.read ? part.listing.damage : part.listing.error;
    if (why.empty() || (!part.read && part.listing.member.empty())) continue;
    ++summary.unreadable;
    report({IndexChange::Unreadable, part.listing.member.empty() ? path : path + "/" + part.listing.member, why});
  }
}

}  // namespace

bool RunIndex(IndexDb& db, const std::vector<std::string>& directories,
              const std::function<void(const IndexChange&)>& report, const std::function<void(int)>& seen,
              IndexRunSummary& summary, std::string& error, int workers) {
  summary = IndexRunSummary{};
  std::vector<std::string> roots;
  for (const std::string& d : directories) {
    struct stat st;
    if (stat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      error = d + ": Directory not found.";
      return false;
    }
    roots.push_back(Absolute(d));
  }
  sqlite3* h = db.handle;
  if (!Exec(h, "BEGIN IMMEDIATE", error)) {
    if (Sq().sqlite3_errcode(h) == SQLITE_BUSY) error = IndexBusyMessage;
    return false;
  }
  auto fail = [&](const std::string& why) {
    error = why;
    std::string ignored;
    Exec(h, "ROLLBACK", ignored);
    return false;
  };
  std::unordered_map<std::string, Recorded> recorded;
  {
    Statement all(h, "SELECT id, path, size, mtime_ns, error IS NOT NULL FROM images");
    if (!all.Ok()) return fail(LastError(h));
    while (all.Step() == SQLITE_ROW)
      recorded[all.Column(1)] = Recorded{all.Integer(0), all.Integer(2), all.Integer(3), all.Integer(4) != 0};
  }
  Writer w(h);
  if (!w.Ok()) return fail(LastError(h));
  // The walk first; then the containers to read, a batch at a time, read
  // and hashed by the workers and recorded here in the order walked.
  std::unordered_set<std::string> walked;
  std::vector<WalkedFile> toRead;
  for (const std::string& root : roots) {
    WalkContainers(root, [&](const WalkedFile& f) {
      if (!walked.insert(f.path).second) return true;  // under two of the directories
      const auto old = recorded.find(f.path);
      if (old != recorded.end() && !old->second.failed && old->second.size == f.size &&
          old->second.mtimeNs == f.mtimeNs) {
        ++summary.unchanged;
        return true;
      }
      toRead.push_back(f);
      return true;
    });
  }
  const size_t batchSize = 16 * static_cast<size_t>(std::max(1, workers));
  std::vector<ReadOutcome> batch;
  int readAgainUnchanged = 0;  // counted with the unchanged ones at the end (the progress counts them once)
  for (size_t first = 0; first < toRead.size(); first += batchSize) {
    const size_t n = std::min(batchSize, toRead.size() - first);
    ReadBatch(toRead, first, n, workers, batch);
    for (size_t k = 0; k < n; ++k) {
      const WalkedFile& f = toRead[first + k];
      const ReadOutcome& r = batch[k];
      const auto old = recorded.find(f.path);
      int64_t id;
      bool written;
      if (old == recorded.end()) {
        w.insertImage.Text(1, f.path);
        w.insertImage.Text(2, ContainerKindName(ContainerKindOf(f.path)));
        w.insertImage.Int(3, f.size);
        w.insertImage.Int(4, f.mtimeNs);
        if (r.read && r.memberError.empty()) w.insertImage.Null(5);
        else w.insertImage.Text(5, r.read ? r.memberError : r.error);
        written = w.insertImage.Done();
        id = Sq().sqlite3_last_insert_rowid(h);
      } else {
        id = old->second.id;
        w.updateImage.Int(1, id);
        w.updateImage.Text(2, ContainerKindName(ContainerKindOf(f.path)));
        w.updateImage.Int(3, f.size);
        w.updateImage.Int(4, f.mtimeNs);
        if (r.read && r.memberError.empty()) w.updateImage.Null(5);
        else w.updateImage.Text(5, r.read ? r.memberError : r.error);
        written = w.Clear(id, false) && w.updateImage.Done();
      }
      // An archive cut part way keeps the containers read before the cut.
      for (const ReadPart& part : r.parts)
        if (written && part.read) written = RecordFiles(w, id, part, summary.files);
      if (!written) return fail(LastError(h));
      if (seen && (first + k + 1) % 64 == 0) seen(static_cast<int>(summary.unchanged + first + k + 1));
      ReportParts(f.path, r, report, summary);
      const bool sameFile = old != recorded.end() && old->second.size == f.size && old->second.mtimeNs == f.mtimeNs;
      if (!r.read) {
        ++summary.unreadable;
        report({IndexChange::Unreadable, f.path, r.error});
        // Still unreadable as it was: nothing else to tell.
        if (sameFile) continue;
      } else if (sameFile && !r.memberError.empty()) {
        // Read again for its damaged members, and still as it was.
        ++readAgainUnchanged;
        continue;
      }
      if (old == recorded.end()) {
        ++summary.added;
        if (r.read) report({IndexChange::Added, f.path, {}});
      } else {
        ++summary.changed;
        if (r.read) report({IndexChange::Changed, f.path, {}});
      }
    }
  }
  summary.unchanged += readAgainUnchanged;
  const int count = static_cast<int>(walked.size());
  for (const auto& [path, r] : recorded) {
    if (walked.count(path) || !UnderAny(path, roots)) continue;
    if (!w.Clear(r.id, true)) return fail(LastError(h));
    ++summary.removed;
    report({IndexChange::Removed, path, {}});
  }
  if (seen) seen(count);
  if (!Exec(h, "COMMIT", error)) {
    if (Sq().sqlite3_errcode(h) == SQLITE_BUSY) error = IndexBusyMessage;
    return fail(error);
  }
  return true;
}

namespace {

constexpr const char* FileColumns =
    "SELECT images.path, files.member, files.name, files.type, files.start, files.length, files.autostart, "
    "files.sectors, files.sha1, files.deleted, files.position, files.image_id "
    "FROM files JOIN images ON images.id = files.image_id ";

IndexedFile ReadRow(const Statement& st) {
  IndexedFile f;
  f.image = st.Column(0);
  f.hasMember = !st.IsNull(1);
  f.member = st.Column(1);
  f.name = st.Column(2);
  f.type = st.Column(3);
  f.start = static_cast<int>(st.Integer(4));
  f.length = static_cast<int>(st.Integer(5));
  f.hasAutostart = !st.IsNull(6);
  f.autostart = static_cast<int>(st.Integer(6));
  f.sectors = static_cast<int>(st.Integer(7));
  f.hasSha1 = !st.IsNull(8);
  f.sha1 = st.Column(8);
  f.deleted = st.Integer(9) != 0;
  f.position = static_cast<int>(st.Integer(10));
  return f;
}

// The literal start of a mask's name part, when it is plain ASCII that a
// range over the name column can find (the column compares without case).
std::string LiteralPrefix(const std::string& mask) {
  std::string prefix;
  for (char c : mask) {
    if (c == '*' || c == '?' || c == '.' || c < 32 || c > 125) break;
    prefix += c;
  }
  return prefix;
}

// The literal end of a mask's name part (before the type's dot), when it is
// plain ASCII: a name that matches ends with it.
std::string LiteralSuffix(const std::string& mask) {
  const size_t dot = mask.rfind('.');
  const std::string namePart = dot == std::string::npos ? mask : mask.substr(0, dot);
  std::string suffix;
  for (size_t i = namePart.size(); i-- > 0;) {
    const char c = namePart[i];
    if (c == '*' || c == '?' || c < 32 || c > 125) break;
    suffix += c;  // reversed, as the column holds the name
  }
  return suffix;
}

// The type letter a mask asks for ("*12.C"), when it is one plain ASCII
// character; empty when any type may match.
std::string LiteralType(const std::string& mask) {
  const size_t dot = mask.rfind('.');
  if (dot == std::string::npos || dot + 2 != mask.size()) return {};
  const char c = mask[dot + 1];
  return c == '*' || c == '?' || c < 32 || c > 126 ? std::string() : std::string(1, c);
}

// [low, next): the texts that begin with the literal, compared as the
// columns compare, folded to small letters.
void AddRange(std::string literal, std::vector<std::string>& bounds) {
  for (char& c : literal)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  bounds.push_back(literal);
  literal.back() = static_cast<char>(literal.back() + 1);
  bounds.push_back(literal);
}

// The trigrams of the literal runs in a mask's name part (plain printable
// ASCII), as an FTS5 query that every name matching the mask answers:
// "eli" "lit" "ite" for *elite?. Empty when no run has three characters.
// The trigram index folds case as the matcher does (and more).
std::string TrigramQuery(const std::string& mask, bool deleted) {
  const size_t dot = mask.rfind('.');
  std::string namePart = dot == std::string::npos ? mask : mask.substr(0, dot);
  // A deleted entry's first character is lost: the mask's stands for it.
  if (deleted && !namePart.empty() && namePart[0] != '*') namePart[0] = '?';
  std::string query, run;
  auto take = [&] {
    for (size_t i = 0; i + 3 <= run.size(); ++i) {
      query += query.empty() ? "\"" : " \"";
      for (size_t k = i; k < i + 3; ++k) query += run[k] == '"' ? std::string("\"\"") : std::string(1, run[k]);
      query += '"';
    }
    run.clear();
  };
  for (char c : namePart) {
    if (c == '*' || c == '?' || c < 32 || c > 126) take();
    else run += c;
  }
  take();
  return query;
}

// How one mask's candidates are found: every name that matches it is among
// them; the mask itself is then applied to each.
std::string CandidatesOf(const IndexDb& db, const std::string& mask, bool deleted, std::vector<std::string>& bound) {
  const size_t dot = mask.rfind('.');
  const size_t nameLength = dot == std::string::npos ? mask.size() : dot;
  // A deleted entry's first character is lost (the column holds U+0001):
  // neither its literal start nor a literal end that reaches back to it
  // finds the entry.
  const std::string prefix = deleted ? std::string() : LiteralPrefix(mask);
  std::string suffix = db.version >= 2 ? LiteralSuffix(mask) : std::string();
  if (deleted && suffix.size() >= nameLength) suffix.clear();
  const std::string trigrams = db.version >= 3 ? TrigramQuery(mask, deleted) : std::string();
  // A range over an index reads only what it finds; three characters or
  // more of it narrow it about as much as the trigrams do.
  if (prefix.size() >= 3 || (!prefix.empty() && trigrams.empty())) {
    AddRange(prefix, bound);
    return "SELECT id FROM files WHERE name >= ? AND name < ?";
  }
  if (suffix.size() >= 3 || (!suffix.empty() && trigrams.empty())) {
    // The type is in the index too: rows of other types are passed over
    // there, never read.
    AddRange(suffix, bound);
    const std::string type = LiteralType(mask);
    if (type.empty()) return "SELECT id FROM files WHERE rname >= ? AND rname < ?";
    bound.push_back(type);
    return "SELECT id FROM files WHERE rname >= ? AND rname < ? AND type = ?";
  }
  if (!trigrams.empty()) {
    bound.push_back(trigrams);
    return "SELECT rowid FROM files_trigram WHERE files_trigram MATCH ?";
  }
  return {};
}

// The files found, moved into `files` in the order the containers list
// them: the containers by path, then an image's own files before those of
// archive members, the members by path, each one's files by position.
// SQLite compares texts as bytes, as std::string does. Each container's
// path is compared once, to rank it.
void PutListed(std::deque<IndexedFile>& found, const std::vector<int64_t>& imageIds, std::vector<IndexedFile>& files) {
  std::unordered_map<int64_t, uint32_t> rank;
  std::vector<std::pair<const std::string*, int64_t>> images;
  for (size_t i = 0; i < found.size(); ++i)
    if (rank.emplace(imageIds[i], 0).second) images.emplace_back(&found[i].image, imageIds[i]);
  std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  for (uint32_t r = 0; r < images.size(); ++r) rank[images[r].second] = r;
  std::vector<uint32_t> ranks(found.size()), order(found.size());
  for (uint32_t i = 0; i < found.size(); ++i) {
    ranks[i] = rank[imageIds[i]];
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    if (ranks[x] != ranks[y]) return ranks[x] < ranks[y];
    const IndexedFile& a = found[x];
    const IndexedFile& b = found[y];
    if (a.hasMember != b.hasMember) return !a.hasMember;
    if (int c = a.member.compare(b.member)) return c < 0;
    return a.position < b.position;
  });
  files.reserve(found.size());
  for (uint32_t i : order) files.push_back(std::move(found[i]));
}

}  // namespace

bool SearchIndex(IndexDb& db, const IndexQuery& q, std::vector<IndexedFile>& files, std::string& error) {
  files.clear();
  const std::vector<std::string> masks = SplitMasks(q.names);
  // Each mask narrows the rows to those an index finds for it (its literal
  // start, its literal end, the trigrams of its literal runs); the masks
  // themselves are then applied as Find file applies them. The candidates
  // are read in the table's order, and sorted here.
  std::vector<std::string> bound;
  std::string candidates;
  for (const std::string& mask : masks) {
    const std::string some = CandidatesOf(db, mask, q.deleted, bound);
    if (some.empty()) {  // any row may match: all are read
      candidates.clear();
      bound.clear();
      break;
    }
    candidates += (candidates.empty() ? "" : " UNION ") + some;
  }
  std::string sql = FileColumns + std::string("WHERE pelmora_match(files.name, files.type)");
  if (!candidates.empty()) sql += " AND files.id IN (" + candidates + ")";
  if (!q.deleted) sql += " AND files.deleted = 0";
  if (q.byType) sql += " AND files.type = ?";
  if (q.byLength) sql += " AND files.length = ?";
  if (!q.sha1.empty()) sql += " AND files.sha1 = lower(?)";
  std::vector<std::string> matchMasks = masks;
  if (Sq().sqlite3_create_function(db.handle, "pelmora_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &matchMasks,
                              MatchFunction, nullptr, nullptr) != SQLITE_OK) {
    error = LastError(db.handle);
    return false;
  }
  Statement st(db.handle, sql.c_str());
  if (!st.Ok()) {
    error = LastError(db.handle);
    return false;
  }
  int at = 1;
  for (const std::string& p : bound) st.Text(at++, p);
  if (q.byType) st.Text(at++, q.type);
  if (q.byLength) st.Int(at++, q.length);
  if (!q.sha1.empty()) st.Text(at++, q.sha1);
  int rc;
  std::vector<int64_t> imageIds;
  // Gathered in a deque, which never moves what it holds as it grows, then
  // moved once, in order, into a vector of the size found: a search may
  // find a great many files.
  std::deque<IndexedFile> found;
  while ((rc = st.Step()) == SQLITE_ROW) {
    found.push_back(ReadRow(st));
    imageIds.push_back(st.Integer(11));
  }
  if (rc != SQLITE_DONE) {
    error = Sq().sqlite3_errcode(db.handle) == SQLITE_BUSY ? IndexBusyMessage : LastError(db.handle);
    return false;
  }
  PutListed(found, imageIds, files);
  return true;
}

bool FindDupes(IndexDb& db, std::vector<DupeGroup>& groups, std::string& error) {
  groups.clear();
  const std::string sql = FileColumns +
                          std::string("WHERE files.deleted = 0 AND files.sha1 IN (SELECT sha1 FROM files "
                                      "WHERE deleted = 0 AND sha1 IS NOT NULL AND sha1 <> '" + Sha1Hex(Sha1Of({})) + "' GROUP BY sha1 "
                                      "HAVING count(DISTINCT image_id || '/' || ifnull(member, '')) > 1) ORDER BY files.sha1, "
                                      "images.path, files.member, files.position");
  Statement st(db.handle, sql.c_str());
  if (!st.Ok()) {
    error = LastError(db.handle);
    return false;
  }
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    IndexedFile f = ReadRow(st);
    if (groups.empty() || groups.back().sha1 != f.sha1) groups.push_back({f.sha1, {}});
    groups.back().files.push_back(std::move(f));
  }
  if (rc != SQLITE_DONE) {
    error = Sq().sqlite3_errcode(db.handle) == SQLITE_BUSY ? IndexBusyMessage : LastError(db.handle);
    return false;
  }
  return true;
}

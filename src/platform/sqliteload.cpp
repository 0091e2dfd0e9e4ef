/*
 * Fills a table of SQLite function pointers from a shared library and hands it out through
 * Sqlite(), which answers from Replaced and Replacement while a ScopedSqliteLibrary has set them.
 */
#include "platform/sqliteload.h"

#include "platform/sharedlibrary.h"

const char* const SqliteMissingMessage =
    "the SQLite library (libsqlite3.so.0, package libsqlite3-0) cannot be loaded; the index needs it";

namespace {

// Every function or none: a library without one of them is not used.
bool LoadSqliteFrom(const char* fileName, SqliteLibrary& library) {
  SharedLibraryTable table({fileName});
  SqliteLibrary loaded;
#define PELMORA_SQLITE_LOAD(f) table.Take(loaded.f, #f);
  PELMORA_SQLITE_FUNCTIONS(PELMORA_SQLITE_LOAD)
#undef PELMORA_SQLITE_LOAD
  if (!table.Complete()) return false;
  library = loaded;
  return true;
}

// Set while a ScopedSqliteLibrary lives.
bool Replaced = false;
const SqliteLibrary* Replacement = nullptr;

}  // namespace

const SqliteLibrary* Sqlite() {
  if (Replaced) return Replacement;
  static SqliteLibrary library;
  // Runs once, so a failed load is remembered too and later calls return null without another try.
  static const bool loaded = LoadSqliteFrom(SqliteLibraryName, library);
  return loaded ? &library : nullptr;
}

ScopedSqliteLibrary::ScopedSqliteLibrary(const char* fileName) {
  loaded_ = LoadSqliteFrom(fileName, library_);
  Replaced = true;
  // With Replaced set, a null here makes Sqlite() report no library instead of falling back to the
  // usual one.
  Replacement = loaded_ ? &library_ : nullptr;
}

ScopedSqliteLibrary::~ScopedSqliteLibrary() {
  Replaced = false;
  Replacement = nullptr;
}

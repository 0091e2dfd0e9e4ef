#include "platform/sqliteload.h"

#include <dlfcn.h>

const char* const SqliteMissingMessage =
    "the SQLite library (libsqlite3.so.0, package libsqlite3-0) cannot be loaded; the index needs it";

namespace {

// Every function or none: a library without one of them is not used.
bool LoadSqliteFrom(const char* fileName, SqliteLibrary& library) {
  void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  SqliteLibrary loaded;
  bool all = true;
#define PELMORA_SQLITE_LOAD(f) \
  all = all && (loaded.f = reinterpret_cast<decltype(&::f)>(::dlsym(handle, #f))) != nullptr;
  PELMORA_SQLITE_FUNCTIONS(PELMORA_SQLITE_LOAD)
#undef PELMORA_SQLITE_LOAD
  if (!all) {
    ::dlclose(handle);
    return false;
  }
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
  static const bool loaded = LoadSqliteFrom(SqliteLibraryName, library);
  return loaded ? &library : nullptr;
}

ScopedSqliteLibrary::ScopedSqliteLibrary(const char* fileName) {
  loaded_ = LoadSqliteFrom(fileName, library_);
  Replaced = true;
  Replacement = loaded_ ? &library_ : nullptr;
}

ScopedSqliteLibrary::~ScopedSqliteLibrary() {
  Replaced = false;
  Replacement = nullptr;
}

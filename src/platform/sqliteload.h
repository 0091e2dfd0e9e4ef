// SQLite, loaded (dlopen) the first time an index is opened rather than
// linked: the batch tool's other commands, and the program, then neither
// map nor relocate it, nor load the mathematics library it calls.
#pragma once
#include <sqlite3.h>

// The shared library loaded, as the Debian package libsqlite3-0 installs it.
constexpr const char* SqliteLibraryName = "libsqlite3.so.0";
// Why an index cannot be opened when the library is not there.
extern const char* const SqliteMissingMessage;

// The functions the index calls.
#define PELMORA_SQLITE_FUNCTIONS(X) \
  X(sqlite3_bind_int64)             \
  X(sqlite3_bind_null)              \
  X(sqlite3_bind_text)              \
  X(sqlite3_busy_timeout)           \
  X(sqlite3_close)                  \
  X(sqlite3_column_bytes)           \
  X(sqlite3_column_int64)           \
  X(sqlite3_column_text)            \
  X(sqlite3_column_type)            \
  X(sqlite3_create_function)        \
  X(sqlite3_errcode)                \
  X(sqlite3_errmsg)                 \
  X(sqlite3_exec)                   \
  X(sqlite3_finalize)               \
  X(sqlite3_free)                   \
  X(sqlite3_last_insert_rowid)      \
  X(sqlite3_open_v2)                \
  X(sqlite3_prepare_v2)             \
  X(sqlite3_reset)                  \
  X(sqlite3_result_int)             \
  X(sqlite3_step)                   \
  X(sqlite3_user_data)              \
  X(sqlite3_value_bytes)            \
  X(sqlite3_value_text)

struct SqliteLibrary {
#define PELMORA_SQLITE_POINTER(f) decltype(&::f) f = nullptr;
  PELMORA_SQLITE_FUNCTIONS(PELMORA_SQLITE_POINTER)
#undef PELMORA_SQLITE_POINTER
};

// The library, loaded on the first call; null (on every call) when it or
// one of its functions cannot be loaded.
const SqliteLibrary* Sqlite();

// For the tests: while it lives, Sqlite() answers as if the library were
// the one of this file name (a name that is no library: as if SQLite were
// not installed).
class ScopedSqliteLibrary {
 public:
  explicit ScopedSqliteLibrary(const char* fileName);
  ~ScopedSqliteLibrary();
  ScopedSqliteLibrary(const ScopedSqliteLibrary&) = delete;
  ScopedSqliteLibrary& operator=(const ScopedSqliteLibrary&) = delete;

 private:
  SqliteLibrary library_;
  bool loaded_ = false;
};

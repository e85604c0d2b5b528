#pragma once
// Thin RAII layer over the SQLite C API for the registry hives, and the one place
// where SQLite result codes become registry errors.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/errors.h"

namespace kalvex {

enum class HiveFault {
  kRefused,     // the database is read-only or may not be opened for writing
  kBusy,        // another connection held its lock past the busy timeout
  kKeyDeleted,  // the key a value was written to no longer exists
  kFailed,      // anything else: I/O error, corrupt file, out of memory
};

class HiveError : public Exception {
 public:
  HiveError(HiveFault fault, const std::string& message) : Exception(message), fault_(fault) {}
  HiveFault Fault() const { return fault_; }

 private:
  HiveFault fault_;
};

// Raises HiveError for the result code rc of an operation on db (db may be null).
[[noreturn]] void RaiseSqliteError(sqlite3* db, int rc, std::string_view operation);

// Runs SQL without results; raises on failure.
void ExecSql(sqlite3* db, const char* sql);

// A statement prepared once and reused; not thread-safe (the hive's mutex guards it).
class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  sqlite3_stmt* Handle() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// One execution of a prepared statement; resets it and clears its bindings when done.
class SqliteQuery {
 public:
  SqliteQuery(sqlite3* db, const SqliteStatement& statement);
  ~SqliteQuery();
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;

  SqliteQuery& Bind(int index, int64_t value);
  SqliteQuery& BindText(int index, std::string_view text);
  SqliteQuery& BindBlob(int index, std::string_view bytes);
  // True while a row is available; raises on failure.
  bool Step();
  // Runs a statement that yields no row.
  void Run();

  int64_t Int(int column) const;
  std::string Text(int column) const;
  int Type(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// BEGIN IMMEDIATE on construction; rolls back unless Commit() ran.
class SqliteWriteTransaction {
 public:
  explicit SqliteWriteTransaction(sqlite3* db);
  ~SqliteWriteTransaction();
  SqliteWriteTransaction(const SqliteWriteTransaction&) = delete;
  SqliteWriteTransaction& operator=(const SqliteWriteTransaction&) = delete;

  void Commit();

 private:
  sqlite3* db_;
  bool open_ = true;
};

}  // namespace kalvex

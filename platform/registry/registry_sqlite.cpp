/*
 * Wraps SQLite's C API in small RAII types for the registry hives and turns every failing result
 * code into a HiveError. A SqliteStatement is prepared once and owns its handle; each use goes
 * through a short-lived SqliteQuery that binds, steps and reads columns, then resets the statement
 * and clears its bindings on destruction. SqliteWriteTransaction brackets writes with BEGIN
 * IMMEDIATE and COMMIT, and rolls back from its destructor when Commit did not complete.
 */
#include "platform/registry/registry_sqlite.h"

namespace kalvex {

namespace {

// Masking with 0xff reduces an extended result code to its primary code, so SQLITE_BUSY_SNAPSHOT,
// for example, is classed as kBusy.
HiveFault FaultOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return HiveFault::kRefused;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return HiveFault::kBusy;
    default:
      return HiveFault::kFailed;
  }
}

}  // namespace

void RaiseSqliteError(sqlite3* db, int rc, std::string_view operation) {
  std::string message = "Registry database error in " + std::string(operation) + ": ";
  // sqlite3_errmsg needs a connection, so when there is none the code's generic text from
  // sqlite3_errstr is used.
  message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw HiveError(FaultOf(rc), message);
}

void ExecSql(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) RaiseSqliteError(db, rc, sql);
}

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) {
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many times.
  int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) RaiseSqliteError(db, rc, "prepare");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteQuery::SqliteQuery(sqlite3* db, const SqliteStatement& statement)
    : db_(db), stmt_(statement.Handle()) {}

// Resetting and unbinding here, even when an exception ends the query early, hands the shared
// statement on clean to the next SqliteQuery.
SqliteQuery::~SqliteQuery() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

SqliteQuery& SqliteQuery::Bind(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) RaiseSqliteError(db_, rc, "bind");
  return *this;
}

SqliteQuery& SqliteQuery::BindText(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, because the string_view's storage may be gone
  // before the statement runs.
  int rc =
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) RaiseSqliteError(db_, rc, "bind");
  return *this;
}

SqliteQuery& SqliteQuery::BindBlob(int index, std::string_view bytes) {
  // A zero-length blob must still be a blob, not NULL.
  int rc = sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                               SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) RaiseSqliteError(db_, rc, "bind");
  return *this;
}

bool SqliteQuery::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  RaiseSqliteError(db_, rc, "step");
}

void SqliteQuery::Run() {
  while (Step()) {
  }
}

int64_t SqliteQuery::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string SqliteQuery::Text(int column) const {
  // The column is read as a blob so the bytes come back unconverted, embedded NULs included; a
  // NULL column yields an empty string.
  const void* bytes = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (bytes == nullptr) return {};
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

int SqliteQuery::Type(int column) const { return sqlite3_column_type(stmt_, column); }

SqliteWriteTransaction::SqliteWriteTransaction(sqlite3* db) : db_(db) {
  ExecSql(db_, "BEGIN IMMEDIATE");
}

SqliteWriteTransaction::~SqliteWriteTransaction() {
  // The rollback's result is ignored because a destructor must not throw.
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteWriteTransaction::Commit() {
  ExecSql(db_, "COMMIT");
  // open_ is cleared only after COMMIT succeeds, so a failed commit is still rolled back by the
  // destructor.
  open_ = false;
}

}  // namespace kalvex

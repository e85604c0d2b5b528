/*
 * Stores one registry hive in an SQLite database: reg_keys holds a tree of keys under root row 1,
 * and reg_values holds each key's named, typed values. Open configures the connection (busy
 * timeout and, when writable, WAL, full sync and schema) before constructing the hive, which
 * prepares every statement once in Statements. Each public method takes mutex_ for its whole run,
 * so the connection opened without SQLite's own mutex and the shared prepared statements are used
 * by one thread at a time. Each write runs in its own immediate transaction and repeats its
 * lookups inside it.
 */
#include "platform/registry_hive.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "platform/registry_sqlite.h"

namespace kalvex {

namespace {

constexpr int64_t kRootKey = 1;
constexpr int kBusyTimeoutMs = 15000;

// Names compare with NOCASE: letter case is folded for ASCII only.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name TEXT NOT NULL COLLATE NOCASE);
CREATE UNIQUE INDEX IF NOT EXISTS reg_keys_child ON reg_keys(parent, name);
CREATE TABLE IF NOT EXISTS reg_values(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data NOT NULL,
  UNIQUE(key, name));
INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES(1, NULL, '');
PRAGMA user_version = 1;
)sql";

// The recursive query collects a key and all its descendants: for key 5 with child 7 and
// grandchild 9, below is {5, 7, 9}.
constexpr const char* kKeysBelow =
    "WITH RECURSIVE below(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM reg_keys k JOIN below ON k.parent = below.id) ";

void Configure(sqlite3* db, bool readOnly) {
  // The busy timeout makes SQLite wait up to 15 seconds for another connection's lock instead of
  // failing at once.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (readOnly) return;
  // WAL lets readers run beside the one writer; FULL makes each commit survive power loss.
  ExecSql(db, "PRAGMA journal_mode=WAL");
  ExecSql(db, "PRAGMA synchronous=FULL");
  // Keeping the WAL and shared-memory files lets read-only users open the hive.
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  // The schema is created in a transaction so concurrent openers never see it half built; IF NOT
  // EXISTS and OR IGNORE make a rerun harmless.
  SqliteWriteTransaction transaction(db);
  ExecSql(db, kSchema);
  transaction.Commit();
}

// Switching to WAL needs a moment alone with the file, which SQLite does not wait
// for: a hive that several processes open first at once would be refused.
void ConfigureWhenFree(sqlite3* db, bool readOnly) {
  // Only kBusy faults are retried, every 5 ms until the same 15 seconds have passed; any other
  // fault, or busy past the deadline, propagates.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while (true) {
    try {
      Configure(db, readOnly);
      return;
    } catch (const HiveError& error) {
      if (error.Fault() != HiveFault::kBusy || std::chrono::steady_clock::now() > deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// Holds one prepared statement per query the hive runs; each is used through a SqliteQuery while
// mutex_ is held.
struct RegistryHive::Statements {
  explicit Statements(sqlite3* db)
      : find_child(db, "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2"),
        insert_key(db, "INSERT INTO reg_keys(parent, name) VALUES(?1, ?2)"),
        key_alive(db, "SELECT 1 FROM reg_keys WHERE id = ?1"),
        sub_key_names(db, "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name"),
        has_sub_keys(db, "SELECT 1 FROM reg_keys WHERE parent = ?1 LIMIT 1"),
        delete_values_below(
            db, (std::string(kKeysBelow) + "DELETE FROM reg_values WHERE key IN below").c_str()),
        delete_keys_below(
            db, (std::string(kKeysBelow) + "DELETE FROM reg_keys WHERE id IN below").c_str()),
        read_value(db, "SELECT type, data FROM reg_values WHERE key = ?1 AND name = ?2"),
        write_value(db,
                    "INSERT INTO reg_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                    "data = excluded.data"),
        delete_value(db, "DELETE FROM reg_values WHERE key = ?1 AND name = ?2"),
        value_names(db, "SELECT name FROM reg_values WHERE key = ?1 ORDER BY id") {}

  SqliteStatement find_child, insert_key, key_alive, sub_key_names, has_sub_keys,
      delete_values_below, delete_keys_below, read_value, write_value, delete_value, value_names;
};

// A failed open may still return a connection handle, so every failure path closes db before
// rethrowing.
std::shared_ptr<RegistryHive> RegistryHive::Open(const std::string& dbPath, HiveAccess access) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_NOMUTEX |
              (access == HiveAccess::kReadOnly ? SQLITE_OPEN_READONLY
                                               : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  int rc = sqlite3_open_v2(dbPath.c_str(), &db, flags, nullptr);
  try {
    if (rc != SQLITE_OK) RaiseSqliteError(db, rc, "open " + dbPath);
    // The hive counts as read-only whenever SQLite opened it so, including a read-write request
    // that fell back to reading.
    bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    ConfigureWhenFree(db, readOnly);
    return std::shared_ptr<RegistryHive>(new RegistryHive(db, dbPath, readOnly));
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
}

RegistryHive::RegistryHive(sqlite3* db, std::string path, bool readOnly)
    : db_(db), path_(std::move(path)), read_only_(readOnly) {
  statements_ = std::make_unique<Statements>(db_);
}

RegistryHive::~RegistryHive() {
  // Statements are finalized before the connection is closed, because a connection with live
  // statements is not fully released.
  statements_.reset();
  sqlite3_close_v2(db_);
}

std::optional<int64_t> RegistryHive::FindChild(int64_t parent, const std::string& name) {
  SqliteQuery query(db_, statements_->find_child);
  query.Bind(1, parent).BindText(2, name);
  if (!query.Step()) return std::nullopt;
  return query.Int(0);
}

// Walks down from root key 1 one name at a time; an empty path yields the root and any missing
// name yields nullopt.
std::optional<int64_t> RegistryHive::FindKeyLocked(const KeyPath& path) {
  std::optional<int64_t> key = kRootKey;
  for (const std::string& name : path) {
    key = FindChild(*key, name);
    if (!key) break;
  }
  return key;
}

std::optional<int64_t> RegistryHive::FindKey(const KeyPath& path) {
  std::lock_guard lock(mutex_);
  return FindKeyLocked(path);
}

int64_t RegistryHive::CreateKey(const KeyPath& path) {
  std::lock_guard lock(mutex_);
  // An existing key is returned without a transaction, even on a read-only hive.
  if (std::optional<int64_t> existing = FindKeyLocked(path)) return *existing;
  if (read_only_) throw HiveError(HiveFault::kRefused, "The registry hive is read-only");
  SqliteWriteTransaction transaction(db_);
  int64_t key = kRootKey;
  // The walk is repeated inside the transaction, because another connection may have added some of
  // the path since the first lookup; for A\B where A is key 4, A is found and only B is inserted
  // under 4.
  for (const std::string& name : path) {
    if (std::optional<int64_t> child = FindChild(key, name)) {
      key = *child;
      continue;
    }
    SqliteQuery insert(db_, statements_->insert_key);
    insert.Bind(1, key).BindText(2, name).Run();
    key = sqlite3_last_insert_rowid(db_);
  }
  transaction.Commit();
  return key;
}

bool RegistryHive::DeleteKey(const KeyPath& path) {
  std::lock_guard lock(mutex_);
  // An empty path names the root, which is never deleted.
  if (path.empty()) return false;
  if (read_only_) throw HiveError(HiveFault::kRefused, "The registry hive is read-only");
  SqliteWriteTransaction transaction(db_);
  std::optional<int64_t> key = FindKeyLocked(path);
  // Returning here leaves the transaction uncommitted, so its destructor rolls it back.
  if (!key) return false;
  // Values go first: the recursive query finds descendants through reg_keys, so removing keys
  // first would leave the values of deeper keys behind.
  SqliteQuery(db_, statements_->delete_values_below).Bind(1, *key).Run();
  SqliteQuery(db_, statements_->delete_keys_below).Bind(1, *key).Run();
  transaction.Commit();
  return true;
}

bool RegistryHive::KeyAlive(int64_t key) {
  std::lock_guard lock(mutex_);
  SqliteQuery query(db_, statements_->key_alive);
  return query.Bind(1, key).Step();
}

// Subkeys come back sorted by name under NOCASE; values come back by row id, which an update in
// place keeps, so an overwritten value stays in its place.
std::vector<std::string> RegistryHive::Names(SqliteStatement& statement, int64_t key) {
  std::lock_guard lock(mutex_);
  SqliteQuery query(db_, statement);
  query.Bind(1, key);
  std::vector<std::string> names;
  while (query.Step()) names.push_back(query.Text(0));
  return names;
}

std::vector<std::string> RegistryHive::SubKeyNames(int64_t key) {
  return Names(statements_->sub_key_names, key);
}

std::vector<std::string> RegistryHive::ValueNames(int64_t key) {
  return Names(statements_->value_names, key);
}

bool RegistryHive::HasSubKeys(int64_t key) {
  std::lock_guard lock(mutex_);
  SqliteQuery query(db_, statements_->has_sub_keys);
  return query.Bind(1, key).Step();
}

std::optional<HiveValue> RegistryHive::ReadValue(int64_t key, const std::string& name) {
  std::lock_guard lock(mutex_);
  SqliteQuery query(db_, statements_->read_value);
  query.Bind(1, key).BindText(2, name);
  if (!query.Step()) return std::nullopt;
  HiveValue value;
  // Column 0 holds the type as written by WriteValue; DWORDs are read as integers and every other
  // type as raw bytes.
  value.type = static_cast<RegValueType>(query.Int(0));
  if (value.type == RegValueType::kDword) {
    value.dword = static_cast<int32_t>(query.Int(1));
  } else {
    value.bytes = query.Text(1);
  }
  return value;
}

void RegistryHive::WriteValue(int64_t key, const std::string& name, const HiveValue& value) {
  std::lock_guard lock(mutex_);
  if (read_only_) throw HiveError(HiveFault::kRefused, "The registry hive is read-only");
  SqliteWriteTransaction transaction(db_);
  // The key is checked inside the write transaction, so a delete by another connection cannot slip
  // in between the check and the write.
  if (!SqliteQuery(db_, statements_->key_alive).Bind(1, key).Step()) {
    throw HiveError(HiveFault::kKeyDeleted, "The registry key has been deleted");
  }
  SqliteQuery write(db_, statements_->write_value);
  write.Bind(1, key).BindText(2, name).Bind(3, static_cast<int>(value.type));
  // A DWORD is stored as an integer, REG_BINARY as a blob, and every other type as text.
  switch (value.type) {
    case RegValueType::kDword:
      write.Bind(4, value.dword);
      break;
    case RegValueType::kBinary:
      write.BindBlob(4, value.bytes);
      break;
    default:
      write.BindText(4, value.bytes);
  }
  write.Run();
  transaction.Commit();
}

bool RegistryHive::DeleteValue(int64_t key, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (read_only_) throw HiveError(HiveFault::kRefused, "The registry hive is read-only");
  SqliteWriteTransaction transaction(db_);
  SqliteQuery(db_, statements_->delete_value).Bind(1, key).BindText(2, name).Run();
  // sqlite3_changes counts the rows the delete removed, 0 when no value had that name; the
  // transaction is committed either way.
  bool deleted = sqlite3_changes(db_) > 0;
  transaction.Commit();
  return deleted;
}

}  // namespace kalvex

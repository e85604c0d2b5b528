/*
 * One SQLite connection to a hive file: keys form a tree in reg_keys under a root row with id 1,
 * and values sit in reg_values keyed by key id and name. OpenFirst creates and sets up the file
 * with WAL and the schema, while OpenAnother only configures an extra connection to a file already
 * set up. Reads pass through Revalidate, which clears the per-connection HiveReadCache when
 * another connection has committed, then answer from the cache or the database. Each write runs in
 * its own write transaction and, through CacheDrop, clears the cache and stamp when it ends.
 */
#include "platform/registry/registry_connection.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "platform/registry/registry_sqlite.h"

namespace kalvex {

namespace {

// The id of the unnamed root row the schema inserts; every key path is walked from here.
constexpr int64_t kRootKey = 1;
// Serves both as SQLite's wait on a locked database and as the time SetUpWhenFree keeps retrying.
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

// Yields the key bound as ?1 and every key below it, at any depth, as the set `below`.
constexpr const char* kKeysBelow =
    "WITH RECURSIVE below(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM reg_keys k JOIN below ON k.parent = below.id) ";

// Hives are small; a few connections each keep at most this much of the file in memory.
constexpr const char* kCacheSize = "PRAGMA cache_size=-256";

// Settings each connection needs for itself; the journal mode lives in the file.
void ConfigureConnection(sqlite3* db, bool readOnly) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  ExecSql(db, kCacheSize);
  if (readOnly) return;
  // FULL makes each commit survive power loss.
  ExecSql(db, "PRAGMA synchronous=FULL");
  // Keeping the WAL and shared-memory files lets read-only users open the hive.
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

void SetUp(sqlite3* db, bool readOnly) {
  ConfigureConnection(db, readOnly);
  if (readOnly) return;
  // WAL lets readers run beside the one writer.
  ExecSql(db, "PRAGMA journal_mode=WAL");
  // The schema uses IF NOT EXISTS and INSERT OR IGNORE, so running it on an existing hive changes
  // nothing; the transaction keeps another opener from seeing it half done.
  SqliteWriteTransaction transaction(db);
  ExecSql(db, kSchema);
  transaction.Commit();
}

// Switching to WAL needs a moment alone with the file, which SQLite does not wait
// for: a hive that several processes open first at once would be refused.
void SetUpWhenFree(sqlite3* db, bool readOnly) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while (true) {
    try {
      SetUp(db, readOnly);
      return;
    } catch (const HiveError& error) {
      // Only a busy database is retried, every 5 ms until the 15 s deadline; any other failure, or
      // busy past the deadline, propagates.
      if (error.Fault() != HiveFault::kBusy || std::chrono::steady_clock::now() > deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// Each statement is prepared once per connection and reused by every query of that kind.
struct HiveConnection::Statements {
  explicit Statements(sqlite3* db)
      : data_version(db, "PRAGMA data_version"),
        find_child(db, "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2"),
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

  SqliteStatement data_version, find_child, insert_key, key_alive, sub_key_names, has_sub_keys,
      delete_values_below, delete_keys_below, read_value, write_value, delete_value, value_names;
};

namespace {

// Drops what a connection has read once its own write is over, committed or not:
// its own commits are invisible to the change check.
class CacheDrop {
 public:
  CacheDrop(HiveReadCache& cache, std::optional<WalHeaderWatch::Stamp>& stamp)
      : cache_(cache), stamp_(stamp) {}
  // Runs when the write's scope ends; because the CacheDrop is declared before the transaction,
  // that is after the transaction has committed or rolled back.
  ~CacheDrop() {
    cache_.Clear();
    stamp_.reset();
  }
  CacheDrop(const CacheDrop&) = delete;
  CacheDrop& operator=(const CacheDrop&) = delete;

 private:
  HiveReadCache& cache_;
  std::optional<WalHeaderWatch::Stamp>& stamp_;
};

}  // namespace

sqlite3* HiveConnection::OpenDatabase(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  // NOMUTEX means SQLite does no locking for this connection, so one HiveConnection must not be
  // used by two threads at once.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 may hand back a handle even on failure; it is closed once the error has been
    // raised.
    try {
      RaiseSqliteError(db, rc, "open " + path);
    } catch (...) {
      sqlite3_close_v2(db);
      throw;
    }
  }
  return db;
}

std::unique_ptr<HiveConnection> HiveConnection::OpenFirst(const std::string& path,
                                                          HiveAccess access) {
  int flags = access == HiveAccess::kReadOnly ? SQLITE_OPEN_READONLY
                                              : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  sqlite3* db = OpenDatabase(path, flags);
  try {
    // A read-write open falls back to read-only when the file cannot be written, so the real mode
    // is asked of SQLite rather than taken from `access`.
    bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    SetUpWhenFree(db, readOnly);
    return std::unique_ptr<HiveConnection>(new HiveConnection(db, readOnly));
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
}

std::unique_ptr<HiveConnection> HiveConnection::OpenAnother(const std::string& path,
                                                            bool readOnly) {
  // Without CREATE, opening a missing file fails, and no schema work is done here.
  sqlite3* db = OpenDatabase(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  try {
    ConfigureConnection(db, readOnly);
    return std::unique_ptr<HiveConnection>(new HiveConnection(db, readOnly));
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
}

HiveConnection::HiveConnection(sqlite3* db, bool readOnly) : db_(db), read_only_(readOnly) {
  statements_ = std::make_unique<Statements>(db_);
}

HiveConnection::~HiveConnection() {
  // The prepared statements are finalized before the connection closes.
  statements_.reset();
  sqlite3_close_v2(db_);
}

void HiveConnection::Revalidate() {
  // Read before the data version, so a commit in between shows at the next check.
  std::optional<WalHeaderWatch::Stamp> stamp = watch_.Read();
  // An unchanged WAL header stamp means nothing was committed, and the data_version query is
  // skipped; with no stamp, every call queries.
  if (stamp && stamp == stamp_) return;
  SqliteQuery query(db_, statements_->data_version);
  if (!query.Step()) throw HiveError(HiveFault::kFailed, "Registry database has no data version");
  int64_t version = query.Int(0);
  // data_version changes only when another connection commits, and only then is the cache emptied.
  if (cache_version_ != version) {
    cache_.Clear();
    cache_version_ = version;
  }
  stamp_ = stamp;
  // The shared memory is mapped once the connection has read; read-only hives may
  // keep a private copy of it, so only writable ones are watched.
  if (!watch_tried_ && !read_only_) {
    // The attempt is made once per connection, whatever Attach achieves.
    watch_tried_ = true;
    watch_.Attach(db_);
  }
}

std::optional<int64_t> HiveConnection::FindChild(int64_t parent, const std::string& name) {
  SqliteQuery query(db_, statements_->find_child);
  query.Bind(1, parent).BindText(2, name);
  if (!query.Step()) return std::nullopt;
  return query.Int(0);
}

// Walks from the root with one FindChild query per name: Software, Kalvex costs two queries. The
// first missing name ends the walk with nullopt, and an empty path gives the root id 1.
std::optional<int64_t> HiveConnection::FindKeyUncached(const KeyPath& path) {
  std::optional<int64_t> key = kRootKey;
  for (const std::string& name : path) {
    key = FindChild(*key, name);
    if (!key) break;
  }
  return key;
}

std::optional<int64_t> HiveConnection::FindKey(const KeyPath& path) {
  Revalidate();
  if (const std::optional<int64_t>* cached = cache_.FindKey(path)) return *cached;
  std::optional<int64_t> key = FindKeyUncached(path);
  // Absent keys are cached too, so repeated lookups of a missing path cost no query until the
  // cache is cleared.
  cache_.PutKey(path, key);
  return key;
}

std::optional<HiveValue> HiveConnection::ReadValueUncached(int64_t key, const std::string& name) {
  SqliteQuery query(db_, statements_->read_value);
  query.Bind(1, key).BindText(2, name);
  if (!query.Step()) return std::nullopt;
  HiveValue value;
  value.type = static_cast<RegValueType>(query.Int(0));
  // A DWORD comes back from an integer column; every other type is read as text, including binary
  // that WriteValue stored as a blob.
  if (value.type == RegValueType::kDword) {
    value.dword = static_cast<int32_t>(query.Int(1));
  } else {
    value.bytes = query.Text(1);
  }
  return value;
}

std::optional<HiveValue> HiveConnection::ReadValue(int64_t key, const std::string& name) {
  Revalidate();
  if (const std::optional<HiveValue>* cached = cache_.FindValue(key, name)) return *cached;
  std::optional<HiveValue> value = ReadValueUncached(key, name);
  cache_.PutValue(key, name, value);
  return value;
}

bool HiveConnection::KeyAlive(int64_t key) {
  SqliteQuery query(db_, statements_->key_alive);
  return query.Bind(1, key).Step();
}

std::vector<std::string> HiveConnection::Names(SqliteStatement& statement, int64_t key) {
  SqliteQuery query(db_, statement);
  query.Bind(1, key);
  std::vector<std::string> names;
  while (query.Step()) names.push_back(query.Text(0));
  return names;
}

std::vector<std::string> HiveConnection::SubKeyNames(int64_t key) {
  return Names(statements_->sub_key_names, key);
}

std::vector<std::string> HiveConnection::ValueNames(int64_t key) {
  return Names(statements_->value_names, key);
}

bool HiveConnection::HasSubKeys(int64_t key) {
  SqliteQuery query(db_, statements_->has_sub_keys);
  return query.Bind(1, key).Step();
}

void HiveConnection::RefuseWhenReadOnly() const {
  if (read_only_) throw HiveError(HiveFault::kRefused, "The registry hive is read-only");
}

int64_t HiveConnection::CreateKey(const KeyPath& path) {
  // The cached lookup comes first, so an existing key is returned even on a read-only hive, which
  // is refused only when something must be created.
  if (std::optional<int64_t> existing = FindKey(path)) return *existing;
  RefuseWhenReadOnly();
  CacheDrop drop(cache_, stamp_);
  SqliteWriteTransaction transaction(db_);
  int64_t key = kRootKey;
  // The walk is repeated inside the write transaction because another connection may have changed
  // the keys since the cached lookup. Missing parents are inserted on the way, each new id taken
  // from its insert.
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

bool HiveConnection::DeleteKey(const KeyPath& path) {
  // The root, an empty path, is never deleted.
  if (path.empty()) return false;
  RefuseWhenReadOnly();
  CacheDrop drop(cache_, stamp_);
  SqliteWriteTransaction transaction(db_);
  std::optional<int64_t> key = FindKeyUncached(path);
  if (!key) return false;
  // Values go first: both statements find the subtree through reg_keys, so deleting the keys first
  // would leave their values unreachable.
  SqliteQuery(db_, statements_->delete_values_below).Bind(1, *key).Run();
  SqliteQuery(db_, statements_->delete_keys_below).Bind(1, *key).Run();
  transaction.Commit();
  return true;
}

void HiveConnection::WriteValue(int64_t key, const std::string& name, const HiveValue& value) {
  RefuseWhenReadOnly();
  CacheDrop drop(cache_, stamp_);
  SqliteWriteTransaction transaction(db_);
  // The id may belong to a key another connection deleted after it was opened; checking inside the
  // transaction keeps values from being written under a missing key.
  if (!KeyAlive(key)) throw HiveError(HiveFault::kKeyDeleted, "The registry key has been deleted");
  SqliteQuery write(db_, statements_->write_value);
  write.Bind(1, key).BindText(2, name).Bind(3, static_cast<int>(value.type));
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

bool HiveConnection::DeleteValue(int64_t key, const std::string& name) {
  RefuseWhenReadOnly();
  CacheDrop drop(cache_, stamp_);
  SqliteWriteTransaction transaction(db_);
  SqliteQuery(db_, statements_->delete_value).Bind(1, key).BindText(2, name).Run();
  // Counts the rows removed by the DELETE just run, so false means no value had that name.
  bool deleted = sqlite3_changes(db_) > 0;
  transaction.Commit();
  return deleted;
}

}  // namespace kalvex

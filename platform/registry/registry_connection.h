#pragma once
// One SQLite connection to a hive with its prepared statements and what it has
// read. Used by one thread at a time; writes must also be serialized by the caller
// (each is one IMMEDIATE transaction). Every read first asks the database whether
// anything was committed elsewhere since the last one, so cached answers are never
// stale; this connection's own writes drop its cache.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry_hive_types.h"
#include "platform/registry/registry_path.h"
#include "platform/registry/registry_read_cache.h"
#include "platform/registry/registry_wal_watch.h"

struct sqlite3;

namespace kalvex {

class SqliteStatement;

class HiveConnection {
 public:
  // Opens the database, creating file and schema when access allows. Raises HiveError.
  static std::unique_ptr<HiveConnection> OpenFirst(const std::string& path, HiveAccess access);
  // Opens one more connection to a database OpenFirst has set up; never creates it.
  static std::unique_ptr<HiveConnection> OpenAnother(const std::string& path, bool readOnly);

  ~HiveConnection();
  HiveConnection(const HiveConnection&) = delete;
  HiveConnection& operator=(const HiveConnection&) = delete;

  bool ReadOnly() const { return read_only_; }

  // Every operation raises HiveError on failure.
  std::optional<int64_t> FindKey(const KeyPath& path);
  std::optional<HiveValue> ReadValue(int64_t key, const std::string& name);
  bool KeyAlive(int64_t key);
  std::vector<std::string> SubKeyNames(int64_t key);
  std::vector<std::string> ValueNames(int64_t key);
  bool HasSubKeys(int64_t key);

  int64_t CreateKey(const KeyPath& path);
  bool DeleteKey(const KeyPath& path);
  void WriteValue(int64_t key, const std::string& name, const HiveValue& value);
  bool DeleteValue(int64_t key, const std::string& name);

 private:
  struct Statements;
  HiveConnection(sqlite3* db, bool readOnly);
  static sqlite3* OpenDatabase(const std::string& path, int flags);
  // Drops the cache when another connection has committed since it was filled.
  void Revalidate();
  std::optional<int64_t> FindChild(int64_t parent, const std::string& name);
  std::optional<int64_t> FindKeyUncached(const KeyPath& path);
  std::optional<HiveValue> ReadValueUncached(int64_t key, const std::string& name);
  std::vector<std::string> Names(SqliteStatement& statement, int64_t key);
  void RefuseWhenReadOnly() const;

  sqlite3* db_;
  bool read_only_;
  std::unique_ptr<Statements> statements_;
  HiveReadCache cache_;
  std::optional<int64_t> cache_version_;
  WalHeaderWatch watch_;
  bool watch_tried_ = false;
  std::optional<WalHeaderWatch::Stamp> stamp_;  // the header when the cache was last confirmed
};

}  // namespace kalvex

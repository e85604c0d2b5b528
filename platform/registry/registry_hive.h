#pragma once
// One hive of the registry store: a SQLite database of keys and values, shared
// by every thread of the process (a few connections, each lent to one thread at a
// time; writes serialized) and by other processes (WAL journal, each write one
// IMMEDIATE transaction).

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry_hive_types.h"
#include "platform/registry/registry_path.h"
#include "platform/registry/registry_pool.h"

namespace kalvex {

// Which file a path named when it was looked at.
struct HiveFileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const HiveFileId&) const = default;
};

// Null when nothing is at the path.
std::optional<HiveFileId> HiveFileIdOf(const std::string& path);

class RegistryHive {
 public:
  // The process's hive for the database file at dbPath, opened on first use
  // (creating file and folder when allowed; read-only when it cannot be written).
  // Null when the database neither exists readable nor can be created. A child
  // process after fork() gets connections of its own.
  static std::shared_ptr<RegistryHive> Shared(const std::string& dbPath);
  // Opens a hive with connections of its own. Raises HiveError when the database cannot be opened.
  static std::shared_ptr<RegistryHive> Open(const std::string& dbPath, HiveAccess access);
  // From now on this process opens every hive read-only (for tools that only look).
  static void SetProcessAccess(HiveAccess access);

  RegistryHive(const RegistryHive&) = delete;
  RegistryHive& operator=(const RegistryHive&) = delete;

  bool ReadOnly() const { return read_only_; }
  const std::string& Path() const { return path_; }
  // The file the hive's connections use; null when it could not be told.
  const std::optional<HiveFileId>& FileId() const { return file_id_; }
  // How many connections the hive has open now.
  int OpenConnections() const { return pool_.OpenConnections(); }

  // Every operation raises HiveError on failure.
  std::optional<int64_t> FindKey(const KeyPath& path);
  // Creates the key and its missing parents in one transaction.
  int64_t CreateKey(const KeyPath& path);
  // Deletes the key with everything below it; false when it does not exist. The root stays.
  bool DeleteKey(const KeyPath& path);
  bool KeyAlive(int64_t key);
  std::vector<std::string> SubKeyNames(int64_t key);
  bool HasSubKeys(int64_t key);

  std::optional<HiveValue> ReadValue(int64_t key, const std::string& name);
  // Replaces any value of that name; kKeyDeleted when the key is gone.
  void WriteValue(int64_t key, const std::string& name, const HiveValue& value);
  bool DeleteValue(int64_t key, const std::string& name);
  std::vector<std::string> ValueNames(int64_t key);

 private:
  RegistryHive(std::unique_ptr<HiveConnection> first, std::string path,
               std::optional<HiveFileId> fileId);
  std::unique_ptr<HiveConnection> OpenAnother() const;

  std::string path_;
  bool read_only_;
  std::optional<HiveFileId> file_id_;
  std::mutex write_mutex_;  // one writer at a time, so writers never wait on SQLite's busy timer
  HiveConnectionPool pool_;
};

}  // namespace kalvex

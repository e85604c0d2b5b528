#pragma once
// One hive of the registry store: a SQLite database of keys and values, shared
// by every thread of the process (one connection, guarded by a mutex) and by
// other processes (WAL journal, each write one IMMEDIATE transaction).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_path.h"

struct sqlite3;

namespace kalvex {

class SqliteStatement;

// The Windows value types the store keeps, numbered as Windows numbers them.
enum class RegValueType : int { kString = 1, kExpandString = 2, kBinary = 3, kDword = 4 };

struct HiveValue {
  RegValueType type = RegValueType::kString;
  std::string bytes;  // text (UTF-8) or binary data; unused for kDword
  int32_t dword = 0;
};

enum class HiveAccess { kReadWrite, kReadOnly };

class RegistryHive {
 public:
  // The process's connection to the database file at dbPath, opened on first use
  // (creating file and folder when allowed; read-only when it cannot be written).
  // Null when the database neither exists readable nor can be created. A child
  // process after fork() gets connections of its own.
  static std::shared_ptr<RegistryHive> Shared(const std::string& dbPath);
  // Opens a connection of its own. Raises HiveError when the database cannot be opened.
  static std::shared_ptr<RegistryHive> Open(const std::string& dbPath, HiveAccess access);
  // From now on this process opens every hive read-only (for tools that only look).
  static void SetProcessAccess(HiveAccess access);

  ~RegistryHive();
  RegistryHive(const RegistryHive&) = delete;
  RegistryHive& operator=(const RegistryHive&) = delete;

  bool ReadOnly() const { return read_only_; }
  const std::string& Path() const { return path_; }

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
  struct Statements;
  RegistryHive(sqlite3* db, std::string path, bool readOnly);
  std::optional<int64_t> FindChild(int64_t parent, const std::string& name);
  std::optional<int64_t> FindKeyLocked(const KeyPath& path);
  std::vector<std::string> Names(SqliteStatement& statement, int64_t key);

  std::mutex mutex_;
  sqlite3* db_;
  std::string path_;
  bool read_only_;
  std::unique_ptr<Statements> statements_;
};

}  // namespace kalvex

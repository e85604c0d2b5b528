#pragma once
// What one hive connection has lately read: key ids by path and values by key and
// name, answers of "missing" included. Valid only as long as the database has not
// changed since it was filled; its owner checks that before every use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/registry/registry_hive_types.h"
#include "platform/registry/registry_path.h"

namespace kalvex {

class HiveReadCache {
 public:
  // Null when the path has not been looked up; otherwise the key id or nullopt for missing.
  const std::optional<int64_t>* FindKey(const KeyPath& path) const;
  void PutKey(const KeyPath& path, std::optional<int64_t> key);

  const std::optional<HiveValue>* FindValue(int64_t key, std::string_view name) const;
  void PutValue(int64_t key, std::string_view name, const std::optional<HiveValue>& value);

  void Clear();

 private:
  template <typename Map, typename Entry>
  static void Put(Map& map, std::string id, Entry entry);

  // Ids fold ASCII letter case, as the database's NOCASE comparison does.
  std::unordered_map<std::string, std::optional<int64_t>> keys_;
  std::unordered_map<std::string, std::optional<HiveValue>> values_;
};

}  // namespace kalvex

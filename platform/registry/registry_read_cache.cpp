#include "platform/registry/registry_read_cache.h"

#include "platform/text/text_compare.h"

namespace kalvex {

namespace {

// Bounds the memory a connection spends on answers; a full map simply starts over.
constexpr size_t kMaxEntries = 512;
// Large values are read afresh each time rather than kept.
constexpr size_t kMaxValueBytes = 4096;

void AppendFolded(std::string& id, std::string_view name) {
  for (char c : name) id.push_back(AsciiLower(c));
}

// A backslash never occurs in a key name, so it separates components unambiguously.
std::string PathId(const KeyPath& path) {
  std::string id;
  for (const std::string& name : path) {
    id.push_back('\\');
    AppendFolded(id, name);
  }
  return id;
}

std::string ValueId(int64_t key, std::string_view name) {
  std::string id = std::to_string(key);
  id.push_back('\\');
  AppendFolded(id, name);
  return id;
}

}  // namespace

template <typename Map, typename Entry>
void HiveReadCache::Put(Map& map, std::string id, Entry entry) {
  if (map.size() >= kMaxEntries) map.clear();
  map.insert_or_assign(std::move(id), std::move(entry));
}

const std::optional<int64_t>* HiveReadCache::FindKey(const KeyPath& path) const {
  auto found = keys_.find(PathId(path));
  return found == keys_.end() ? nullptr : &found->second;
}

void HiveReadCache::PutKey(const KeyPath& path, std::optional<int64_t> key) {
  Put(keys_, PathId(path), key);
}

const std::optional<HiveValue>* HiveReadCache::FindValue(int64_t key, std::string_view name) const {
  auto found = values_.find(ValueId(key, name));
  return found == values_.end() ? nullptr : &found->second;
}

void HiveReadCache::PutValue(int64_t key, std::string_view name,
                             const std::optional<HiveValue>& value) {
  std::string id = ValueId(key, name);
  if (value && value->bytes.size() > kMaxValueBytes) {
    values_.erase(id);
    return;
  }
  Put(values_, std::move(id), value);
}

void HiveReadCache::Clear() {
  keys_.clear();
  values_.clear();
}

}  // namespace kalvex

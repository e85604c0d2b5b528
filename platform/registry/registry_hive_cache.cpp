#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <shared_mutex>
#include <tuple>

#include "platform/registry/registry_file_mode.h"
#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_sqlite.h"

namespace kalvex {

namespace {

std::atomic<HiveAccess> process_access{HiveAccess::kReadWrite};

// Keyed by process, so a forked child never touches its parent's connections.
using CacheKey = std::tuple<pid_t, std::string, HiveAccess>;

// Lookups share the map and make no system call while they hold it; opening a
// hive, which does, is serialized on a lock of its own.
struct HiveCache {
  std::shared_mutex mutex;
  std::map<CacheKey, std::shared_ptr<RegistryHive>> hives;
  std::mutex opening;  // one hive opened at a time, so a hive is never opened twice
};

// Never destroyed: settings objects save themselves during static destruction.
HiveCache& Cache() {
  static HiveCache* cache = new HiveCache;
  return *cache;
}

std::shared_ptr<RegistryHive> OpenWithFallback(const std::string& dbPath, HiveAccess access) {
  if (access == HiveAccess::kReadWrite) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(dbPath).parent_path(), ignored);
    CreateHiveFile(dbPath);
    try {
      std::shared_ptr<RegistryHive> hive = RegistryHive::Open(dbPath, HiveAccess::kReadWrite);
      RestrictHiveFiles(dbPath);
      return hive;
    } catch (const HiveError& error) {
      // Only a hive that is not ours to write is read instead; any other failure is no hive.
      if (error.Fault() != HiveFault::kRefused) return nullptr;
    }
  }
  try {
    return RegistryHive::Open(dbPath, HiveAccess::kReadOnly);
  } catch (const HiveError&) {
    return nullptr;
  }
}

// The cached hive when it still uses the file now at its path (a file replaced or
// removed since it was opened is opened anew).
std::shared_ptr<RegistryHive> Cached(HiveCache& cache, const CacheKey& key,
                                     const std::optional<HiveFileId>& current) {
  std::shared_lock lock(cache.mutex);
  auto found = cache.hives.find(key);
  if (found == cache.hives.end() || !current || found->second->FileId() != current) return nullptr;
  return found->second;
}

void Remember(HiveCache& cache, const CacheKey& key, const std::shared_ptr<RegistryHive>& hive) {
  std::unique_lock lock(cache.mutex);
  // A replaced hive may still be in use elsewhere; it stays alive with its holders.
  if (hive->FileId()) {
    cache.hives.insert_or_assign(key, hive);
  } else {
    cache.hives.erase(key);
  }
}

}  // namespace

void RegistryHive::SetProcessAccess(HiveAccess access) { process_access = access; }

std::shared_ptr<RegistryHive> RegistryHive::Shared(const std::string& dbPath) {
  HiveCache& cache = Cache();
  CacheKey key{getpid(), dbPath, process_access.load()};
  if (auto hive = Cached(cache, key, HiveFileIdOf(dbPath))) return hive;
  std::lock_guard opening(cache.opening);
  // Another thread may have opened it meanwhile.
  if (auto hive = Cached(cache, key, HiveFileIdOf(dbPath))) return hive;
  std::shared_ptr<RegistryHive> hive = OpenWithFallback(dbPath, std::get<2>(key));
  if (hive) Remember(cache, key, hive);
  return hive;
}

}  // namespace kalvex

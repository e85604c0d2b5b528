#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <tuple>

#include "platform/registry_hive.h"
#include "platform/registry_sqlite.h"

namespace kalvex {

namespace {

std::atomic<HiveAccess> process_access{HiveAccess::kReadWrite};

struct CachedHive {
  std::shared_ptr<RegistryHive> hive;
  dev_t device;
  ino_t inode;
};

// Keyed by process, so a forked child never touches its parent's connections.
using CacheKey = std::tuple<pid_t, std::string, HiveAccess>;

struct HiveCache {
  std::mutex mutex;
  std::map<CacheKey, CachedHive> hives;
};

// Never destroyed: settings objects save themselves during static destruction.
HiveCache& Cache() {
  static HiveCache* cache = new HiveCache;
  return *cache;
}

std::optional<struct stat> FileIdentity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

std::shared_ptr<RegistryHive> OpenWithFallback(const std::string& dbPath, HiveAccess access) {
  if (access == HiveAccess::kReadWrite) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(dbPath).parent_path(), ignored);
    try {
      return RegistryHive::Open(dbPath, HiveAccess::kReadWrite);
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

}  // namespace

void RegistryHive::SetProcessAccess(HiveAccess access) { process_access = access; }

std::shared_ptr<RegistryHive> RegistryHive::Shared(const std::string& dbPath) {
  HiveCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  CacheKey key{getpid(), dbPath, process_access.load()};
  auto found = cache.hives.find(key);
  std::optional<struct stat> identity = FileIdentity(dbPath);
  // A database file replaced or removed since it was opened is opened anew.
  if (found != cache.hives.end() && identity && identity->st_dev == found->second.device &&
      identity->st_ino == found->second.inode) {
    return found->second.hive;
  }
  std::shared_ptr<RegistryHive> hive = OpenWithFallback(dbPath, std::get<2>(key));
  if (!hive) return nullptr;
  identity = FileIdentity(dbPath);
  if (!identity) return hive;
  if (found != cache.hives.end()) {
    // The stale connection may still be in use elsewhere; it stays alive with its holders.
    cache.hives.erase(found);
  }
  cache.hives.emplace(key, CachedHive{hive, identity->st_dev, identity->st_ino});
  return hive;
}

}  // namespace kalvex

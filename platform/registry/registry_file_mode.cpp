#include "platform/registry/registry_file_mode.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/registry/registry_location.h"

namespace kalvex {

namespace {

// The group the hive's files belong to: the service's for the system hive when root
// may give it; none (the files keep theirs) otherwise.
std::optional<gid_t> HiveGroup(const std::string& dbPath) {
  if (geteuid() != 0) return std::nullopt;
  std::error_code error;
  const auto folder = std::filesystem::weakly_canonical(SystemRegistryFolder(), error);
  const auto path = std::filesystem::weakly_canonical(dbPath, error);
  if (error || path.parent_path() != folder) return std::nullopt;
  const group* entry = getgrnam(kSystemHiveGroup);
  if (entry == nullptr) return std::nullopt;
  return entry->gr_gid;
}

}  // namespace

void CreateHiveFile(const std::string& dbPath) {
  const int fd = open(dbPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kHiveFileMode);
  if (fd < 0) return;         // there already, or not ours to make: opening tells
  fchmod(fd, kHiveFileMode);  // the umask may have taken group bits away
  const std::optional<gid_t> gid = HiveGroup(dbPath);
  if (gid && fchown(fd, static_cast<uid_t>(-1), *gid) != 0) {
    // The file keeps the creator's group: still closed to everyone else.
  }
  close(fd);
}

void RestrictHiveFiles(const std::string& dbPath) {
  const std::optional<gid_t> gid = HiveGroup(dbPath);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string path = dbPath + suffix;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;
    if ((info.st_mode & 07777) != kHiveFileMode) chmod(path.c_str(), kHiveFileMode);
    if (gid && info.st_gid != *gid && chown(path.c_str(), static_cast<uid_t>(-1), *gid) != 0) {
      // As above: the mode alone keeps others out.
    }
  }
}

}  // namespace kalvex

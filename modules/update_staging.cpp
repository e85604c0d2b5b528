#include "modules/update_staging.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/errors.h"

namespace kalvex {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPrefix = "kalvex-update-";
constexpr const char* kLockName = ".lock";

std::string WithSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The folder's lock, taken without waiting; -1 when another process holds it.
int TakeLock(const fs::path& folder) {
  const int fd =
      open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  close(fd);
  return -1;
}

// A folder of this user's own, not a link to one. In a shared temporary folder
// (sticky) no other user can then rename or replace it before it is removed.
bool OwnFolder(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

}  // namespace

TStagingFolder::TStagingFolder(const std::string& parent) {
  std::string pattern = WithSlash(parent) + kPrefix + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw Exception("Cannot create a download folder in \"" + parent + "\"");
  path_ = pattern + "/";
  lock_ = TakeLock(path_);
  if (lock_ < 0) {
    // Unlocked, another start's clean-up of stale folders would delete it under us.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    throw Exception("Cannot lock the download folder \"" + pattern + "\"");
  }
}

TStagingFolder::~TStagingFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  if (lock_ >= 0) close(lock_);
}

void RemoveStaleUpdateFolders(const std::string& parent) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(WithSlash(parent), error)) {
    const fs::path& path = entry.path();
    if (path.filename().string().rfind(kPrefix, 0) != 0) continue;
    if (!OwnFolder(path)) continue;  // another user's, or a link
    const int lock = TakeLock(path);
    if (lock < 0) continue;  // in use by a running update
    std::error_code ignored;
    fs::remove_all(path, ignored);
    close(lock);
  }
}

}  // namespace kalvex

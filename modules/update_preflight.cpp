#include "modules/update_preflight.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "modules/update_download.h"
#include "modules/update_install.h"
#include "platform/base/errors.h"

namespace kalvex {
namespace fs = std::filesystem;
namespace {

bool MatchesInstalled(const std::string& path, const TUpdateFile& file) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  if (fs::file_size(path, error) != file.Size || error) return false;
  const std::optional<uint32_t> crc = FileCrc32(path);
  return crc && *crc == file.CRC32;
}

// The target's folder, or the nearest one above it that exists (where the update
// would create the missing ones).
fs::path ExistingFolder(const fs::path& target) {
  fs::path folder = target.parent_path();
  while (!folder.empty() && !fs::exists(folder)) folder = folder.parent_path();
  return folder;
}

uint64_t FreeBytes(const fs::path& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return UINT64_MAX;  // unknown: let the copy tell
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace

std::vector<TPendingFile> FilesToFetch(const std::string& installFolder,
                                       const std::vector<TUpdateFile>& files) {
  std::vector<TPendingFile> pending;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string target = ResolveUpdateTarget(installFolder, files[i].Target);
    if (!MatchesInstalled(target, files[i])) pending.push_back({i, target});
  }
  return pending;
}

void CheckReplaceable(const std::vector<TPendingFile>& pending) {
  for (const TPendingFile& file : pending) {
    const fs::path folder = ExistingFolder(file.Target);
    const bool exists = fs::exists(fs::symlink_status(file.Target));
    // access() also answers for read-only mounts and immutable files, root or not.
    if (access(folder.c_str(), W_OK | X_OK) != 0 ||
        (exists && access(file.Target.c_str(), W_OK) != 0 && errno == EPERM))
      throw Exception("The program folder \"" + folder.string() +
                      "\" cannot be written: the update cannot be installed");
  }
}

void CheckRoom(const std::vector<TUpdateFile>& files, const std::vector<TPendingFile>& pending,
               const std::string& downloadFolder) {
  // Each file takes its size twice until the update ends: its download, and its copy
  // beside the target (the old file is kept through a hard link, at no cost).
  struct Need {
    dev_t device;
    fs::path folder;  // the first folder that needs room there, for the message
    uint64_t bytes;
  };
  std::vector<Need> needs;  // one per file system
  const auto add = [&needs](const fs::path& folder, uint64_t bytes) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return;  // unknown: let the copy tell
    for (Need& need : needs)
      if (need.device == info.st_dev) {
        need.bytes += bytes;
        return;
      }
    needs.push_back({info.st_dev, folder, bytes});
  };
  for (const TPendingFile& file : pending) {
    const TUpdateFile& entry = files[file.Index];
    if (entry.Size > kMaxUpdateFileBytes)
      throw Exception("Update file \"" + entry.Target + "\" is announced too large");
    add(downloadFolder, entry.Size);
    add(ExistingFolder(file.Target), entry.Size);
  }
  for (const Need& need : needs)
    if (need.bytes > FreeBytes(need.folder))
      throw Exception("Not enough room for the update in \"" + need.folder.string() + "\"");
}

}  // namespace kalvex

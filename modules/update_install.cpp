/*
 * Replaces program files in two phases. First, for every file: missing folders are created, the
 * download is copied under a hidden unique name beside its target with the target's mode and
 * fsynced, and an existing target is hard-linked to a backup name. Only then is each copy renamed
 * over its target. An exception in either phase runs RollBack, which uses the renamed flags and
 * backups to restore each target, then rethrows; after full success the backups are removed.
 * ResolveUpdateTarget separately confines targets to the program's folder.
 */
#include "modules/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/errors.h"

namespace kalvex {
namespace fs = std::filesystem;
namespace {

void Refuse(const std::string& target, const std::string& why) {
  throw Exception("Update file \"" + target + "\" refused: " + why);
}

// One file on its way in: the copy beside the target, the hard link that keeps the old one.
struct Replacement {
  fs::path target;
  fs::path fresh;
  fs::path backup;  // empty when the target did not exist
  bool renamed = false;
};

fs::path UniqueName(const fs::path& beside, const char* tag) {
  std::string name = ".";
  name.append(beside.filename().string()).append(".").append(tag).append("-XXXXXX");
  std::string pattern = (beside.parent_path() / name).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw Exception("Cannot create a file beside \"" + beside.string() + "\"");
  close(fd);
  return pattern;
}

mode_t ModeFor(const fs::path& target) {
  struct stat info {};
  // Masking with 07777 keeps the permission and special bits; a target that does not exist gets
  // 0644.
  return stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
}

void CopyBeside(const std::string& source, Replacement& r) {
  r.fresh = UniqueName(r.target, "new");
  std::error_code error;  // copy_file, unlike a stream copy, takes an empty file too
  fs::copy_file(source, r.fresh, fs::copy_options::overwrite_existing, error);
  if (error) throw Exception("Cannot copy the update file to \"" + r.fresh.string() + "\"");
  const int fd = open(r.fresh.c_str(), O_RDONLY | O_CLOEXEC);
  // Short-circuiting skips fchmod and fsync when open failed.
  const bool synced = fd >= 0 && fchmod(fd, ModeFor(r.target)) == 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!synced) throw Exception("Cannot store \"" + r.fresh.string() + "\"");
}

void KeepOld(Replacement& r) {
  // symlink_status makes a dangling link count as existing.
  if (!fs::exists(fs::symlink_status(r.target))) return;
  r.backup = UniqueName(r.target, "old");
  // link() fails on an existing name, so the placeholder that mkstemp made is removed first.
  fs::remove(r.backup);
  // The hard link shares the old file's inode, so the old content stays reachable after the rename
  // replaces the target's name.
  if (link(r.target.c_str(), r.backup.c_str()) != 0) {
    r.backup.clear();
    throw Exception("Cannot keep the old \"" + r.target.string() + "\"");
  }
}

// Recursion creates folders from the top down and records each one, so RollBack can remove the
// deepest first.
void CreateFolders(const fs::path& folder, std::vector<fs::path>& created) {
  if (fs::exists(fs::symlink_status(folder))) return;
  CreateFolders(folder.parent_path(), created);
  fs::create_directory(folder);
  created.push_back(folder);
}

// Renamed with a backup: the backup is moved back and cleared. Renamed without one: the new target
// is deleted. Not renamed: the copy and any backup go, because the target was never touched.
void RollBack(std::vector<Replacement>& replacements, const std::vector<fs::path>& created) {
  std::error_code ignored;
  for (Replacement& r : replacements) {
    if (r.renamed && !r.backup.empty()) {
      if (rename(r.backup.c_str(), r.target.c_str()) == 0) r.backup.clear();
    } else if (r.renamed) {
      fs::remove(r.target, ignored);
    }
    if (!r.fresh.empty() && !r.renamed) fs::remove(r.fresh, ignored);
    // A backup left after a failed restore is the only copy of the old file: keep it.
    if (!r.backup.empty() && !r.renamed) fs::remove(r.backup, ignored);
  }
  // Folders go in reverse creation order; removing a non-empty folder fails and is ignored.
  for (auto it = created.rbegin(); it != created.rend(); ++it) fs::remove(*it, ignored);
}

}  // namespace

std::string ResolveUpdateTarget(const std::string& folder, const std::string& target) {
  const fs::path relative(target);
  if (target.empty() || relative.is_absolute()) Refuse(target, "not a relative path");
  fs::path path(folder);
  // Each part is checked as the path grows, so a link anywhere along the way is caught; "lib/../x"
  // is refused at "..".
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == "." || name == "..") Refuse(target, "leaves the program's folder");
    path /= part;
    if (fs::is_symlink(fs::symlink_status(path))) Refuse(target, "goes through a symbolic link");
  }
  // A trailing "/" or an existing directory at the final path is refused.
  if (target.back() == '/' || fs::is_directory(fs::symlink_status(path)))
    Refuse(target, "names a folder");
  return path.string();
}

void InstallUpdateFiles(const std::vector<TStagedFile>& files) {
  std::vector<Replacement> replacements(files.size());
  std::vector<fs::path> created;
  try {
    // Every file is staged before any rename, so a failure here leaves every target untouched.
    for (size_t i = 0; i < files.size(); ++i) {
      replacements[i].target = files[i].Target;
      CreateFolders(replacements[i].target.parent_path(), created);
      CopyBeside(files[i].Source, replacements[i]);
      KeepOld(replacements[i]);
    }
    for (Replacement& r : replacements) {
      if (rename(r.fresh.c_str(), r.target.c_str()) != 0)
        throw Exception("Cannot replace \"" + r.target.string() + "\"");
      // Set only after a successful rename, which tells RollBack whether this target was changed.
      r.renamed = true;
    }
  } catch (const std::exception&) {
    RollBack(replacements, created);
    throw;
  }
  std::error_code ignored;
  // Backups are deleted only once every rename has succeeded.
  for (const Replacement& r : replacements)
    if (!r.backup.empty()) fs::remove(r.backup, ignored);
}

}  // namespace kalvex

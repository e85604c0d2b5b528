#pragma once
// Putting downloaded update files in place of the program's own files: every
// target stays below the program's folder, and an install either replaces every
// file or leaves every file exactly as it was.

#include <string>
#include <vector>

namespace kalvex {

// `target` ("/"-separated, relative) as a path below `folder` (ending with "/").
// Raises Exception when it is empty or absolute, has an empty, "." or ".." part,
// names a folder, or an existing part of it below `folder` is a symbolic link.
std::string ResolveUpdateTarget(const std::string& folder, const std::string& target);

struct TStagedFile {
  std::string Source;  // the checked download, anywhere
  std::string Target;  // from ResolveUpdateTarget
};

// Copies every source beside its target and renames it over the target (a
// replaced file keeps its permissions; a new one gets 0644). On any failure every
// target is put back as it was, created folders are removed, and Exception is raised.
void InstallUpdateFiles(const std::vector<TStagedFile>& files);

}  // namespace kalvex

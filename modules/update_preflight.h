#pragma once
// What an update checks before it fetches anything: which files differ from the
// installed ones, whether every target can be replaced, and whether the files fit.

#include <cstdint>
#include <string>
#include <vector>

#include "modules/update_info.h"

namespace kalvex {

// No update file may be announced larger than this.
constexpr uint64_t kMaxUpdateFileBytes = 512ull * 1024 * 1024;

struct TPendingFile {
  size_t Index = 0;    // in TUpdateInfo::Files
  std::string Target;  // from ResolveUpdateTarget
};

// The files whose target is missing or differs from the entry's size or CRC-32.
// Raises Exception for a target ResolveUpdateTarget refuses.
std::vector<TPendingFile> FilesToFetch(const std::string& installFolder,
                                       const std::vector<TUpdateFile>& files);

// Raises Exception naming the first folder in which a target cannot be created or
// replaced (read-only, not ours, or an immutable target).
void CheckReplaceable(const std::vector<TPendingFile>& pending);

// Raises Exception when a file is announced larger than kMaxUpdateFileBytes, or
// when the pending files do not fit: on each file system, their downloads into
// `downloadFolder` and their copies beside their targets together.
void CheckRoom(const std::vector<TUpdateFile>& files, const std::vector<TPendingFile>& pending,
               const std::string& downloadFolder);

}  // namespace kalvex

/*
 * Looks up a bare program name along the colon-separated search list, trying the folders in order.
 * It returns the first candidate that is a regular file this process may execute, made absolute.
 */
#include "platform/shell/search_path.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace kalvex {
namespace {

std::string SearchList() {
  const char* path = getenv("PATH");
  if (path != nullptr) return path;
  // Called with no buffer, confstr gives the size including the NUL; zero means there is no
  // default, so a fixed list is used.
  std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
  if (fallback.empty()) return "/bin:/usr/bin";
  confstr(_CS_PATH, fallback.data(), fallback.size());
  fallback.pop_back();  // the terminating NUL
  return fallback;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string SearchPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return "";
  const std::string list = SearchList();
  size_t start = 0;
  for (;;) {
    // The last folder has no ":" after it, so find's npos is clamped to the end; "/bin::/usr/bin"
    // tries /bin, "." and /usr/bin.
    const size_t end = std::min(list.find(':', start), list.size());
    std::string folder = list.substr(start, end - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + std::string(name);
    if (IsExecutableFile(candidate)) {
      std::error_code ignored;
      return std::filesystem::absolute(candidate, ignored).lexically_normal().string();
    }
    if (end == list.size()) return "";
    start = end + 1;
  }
}

}  // namespace kalvex

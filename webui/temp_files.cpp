/*
 * Makes file names: temporary names the system reserves and then releases, names given a "(n)"
 * suffix until one is free, and absolute paths checked component by component for existence.
 */
#include "webui/temp_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/base/errors.h"

namespace kalvex {

namespace fs = std::filesystem;

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

}  // namespace

std::string CreateTempFileName(const std::string& folder, const std::string& prefix) {
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  // mkstemps replaces the six X's, and the 4 passed below keeps the ".tmp" suffix out of that
  // replacement: prefix "tpl" in "/tmp" gives "/tmp/tpl" plus six characters plus ".tmp".
  pattern += prefix + "XXXXXX.tmp";
  // mkstemps rewrites the pattern in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = mkstemps(buffer.data(), 4);
  if (fd < 0) throw Exception("Cannot create a temporary file in \"" + folder + "\"");
  close(fd);
  unlink(buffer.data());
  return std::string(buffer.data());
}

std::string GetTempFile() { return CreateTempFileName(GetTempDir(), ""); }

std::string GetUniqueFileName(const std::string& file_name) {
  if (!FileExists(file_name)) return file_name;
  fs::path path(file_name);
  // For "/d/page.htm" the stem is "/d/page" and the extension ".htm", so the candidates run
  // "/d/page(1).htm", "/d/page(2).htm" and so on.
  std::string stem = (path.parent_path() / path.stem()).string();
  std::string ext = path.extension().string();
  for (int n = 1;; ++n) {
    std::string candidate = stem + "(" + std::to_string(n) + ")" + ext;
    if (!FileExists(candidate)) return candidate;
  }
}

std::string ExpandLongPathName(const std::string& file_name) {
  std::error_code ec;
  // Made absolute as the system does it: "." and ".." resolved by name.
  std::string absolute = fs::absolute(file_name, ec).lexically_normal().string();
  if (ec) return file_name;
  // The root is taken over; each further component is looked up in the folder built so far.
  std::string result = "/";
  size_t at = 1;
  while (at <= absolute.size()) {
    size_t end = absolute.find('/', at);
    if (end == std::string::npos) end = absolute.size();
    std::string component = absolute.substr(at, end - at);
    std::string candidate = result + component;
    // The walk ends at an empty component, as after a trailing slash, or at the first component
    // not found; the rest is then appended as it stands.
    if (component.empty() || !fs::exists(fs::symlink_status(candidate, ec))) {
      return result + absolute.substr(at);
    }
    result = candidate;
    if (end < absolute.size()) result += '/';
    at = end + 1;
  }
  return result;
}

}  // namespace kalvex

/*
 * Asks std::filesystem for the temporary folder, falling back to /tmp, and appends a slash.
 */
#include "platform/system/temp_dir.h"

#include <filesystem>

namespace kalvex {

std::string GetTempDir() {
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (ec || dir.empty()) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace kalvex

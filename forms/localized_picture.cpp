/*
 * Uses the language's copy of a data file when it is a regular file, else the shared path, which
 * is not checked.
 */
#include "forms/localized_picture.h"

#include <filesystem>

#include "desktop/program_paths.h"

namespace kalvex {

std::string LocalizedDataFile(const std::string& lang, const std::string& name) {
  std::string path = DataPath() + lang + "/" + name;
  std::error_code error;
  // An empty language skips the check. The error_code turns filesystem failures into "absent"
  // instead of throwing.
  if (!lang.empty() && std::filesystem::is_regular_file(path, error)) return path;
  return DataPath() + name;
}

}  // namespace kalvex

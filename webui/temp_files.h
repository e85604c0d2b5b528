#pragma once
// File-name helpers of the template engine's browser rendering.

#include <string>

#include "platform/system/temp_dir.h"

namespace kalvex {

// The name of a new unique file in `folder` (created by the system, then deleted again).
// Raises Exception when no file can be created there.
std::string CreateTempFileName(const std::string& folder, const std::string& prefix);
// A new unique file name in the temporary folder.
std::string GetTempFile();
// `file_name` when no file of that name exists, else the name with "(n)" before its
// extension for the first n = 1, 2, ... without a file. Directories do not count.
std::string GetUniqueFileName(const std::string& file_name);
// The absolute path with every existing component in its stored spelling.
std::string ExpandLongPathName(const std::string& file_name);

}  // namespace kalvex

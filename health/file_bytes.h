#pragma once
// Whole-file reads and writes for the drive model's files.

#include <string>
#include <string_view>

namespace kalvex {

bool FileExists(const std::string& path);
// All bytes of the file; raises Exception "Cannot open file "<path>". <reason>" when unreadable.
std::string ReadFileBytes(const std::string& path);
// Creates or replaces the file; raises Exception "Cannot create file "<path>". <reason>".
void WriteFileBytes(const std::string& path, std::string_view bytes);

}  // namespace kalvex

#pragma once
// Whole-file reads and writes for the drive model's files.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kalvex {

bool FileExists(const std::string& path);
// All bytes of the file; raises Exception "Cannot open file "<path>". <reason>" when unreadable.
std::string ReadFileBytes(const std::string& path);
inline constexpr mode_t kPrivateFileMode = 0600;

// Creates or replaces the file (a new one gets `mode`, less the umask); raises Exception
// "Cannot create file "<path>". <reason>".
void WriteFileBytes(const std::string& path, std::string_view bytes, mode_t mode = 0666);

}  // namespace kalvex

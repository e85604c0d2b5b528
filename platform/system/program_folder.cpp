#include "platform/system/program_folder.h"

#include <unistd.h>

#include <climits>

namespace kalvex {

namespace {

std::string ReadProgramPath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return "";
  return std::string(path, static_cast<size_t>(length));
}

}  // namespace

// Read once: the executable of a running process does not change, and hot paths
// (every web request names the program in the registry) must not pay a system call.
std::string ProgramPath() {
  static const std::string path = ReadProgramPath();
  return path;
}

std::string ProgramFolder() {
  const std::string exe = ProgramPath();
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "./";
  return exe.substr(0, slash + 1);
}

}  // namespace kalvex

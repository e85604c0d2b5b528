/*
 * Finds the running executable through /proc/self/exe, and the folder holding it with a trailing
 * slash.
 */
#include "platform/program_folder.h"

#include <unistd.h>

#include <climits>

namespace kalvex {

std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no NUL and truncates silently, so a result that fills the whole buffer counts as
  // failure and gives "".
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return "";
  return std::string(path, static_cast<size_t>(length));
}

std::string ProgramFolder() {
  const std::string exe = ProgramPath();
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "./";
  return exe.substr(0, slash + 1);
}

}  // namespace kalvex

/*
 * Checks whether typed paths name existing folders or program files, using stat, environment
 * expansion and a PATH search. It keeps Windows-style redirection calls, whose alias mappings
 * return paths unchanged. ResolveDirectory and ResolveProgramFile run their stat tests between the
 * redirection switches when asked; CommandLineProgramExists checks only the first word of a split
 * command line.
 */
#include "desktop/shell_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/shell/environment_strings.h"
#include "platform/shell/search_path.h"
#include "platform/shell/wow64.h"
#include "platform/system/command_line.h"

namespace kalvex {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFileNotFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Runs `test` with the redirection off when asked, and switches it back afterwards.
template <class Test>
bool WithoutRedirection(bool wow64Aware, Test test) {
  if (wow64Aware) DisableWow64Redirection();
  const bool result = test();
  if (wow64Aware) RevertWow64Redirection();
  return result;
}

}  // namespace

bool IsWow64() { return IsWow64Process(); }

bool DisableWow64Redirection() { return Wow64RedirectionOffered(); }

bool RevertWow64Redirection() { return Wow64RedirectionOffered(); }

// Only a redirected process sees the aliases, and none is redirected here.
std::string MapToSysNative(const std::string& path) { return path; }

std::string MapToSysWow64(const std::string& path) { return path; }

bool ResolveDirectory(const std::string& path, std::string& resolved, bool wow64Aware,
                      bool mapSysNative) {
  resolved = path;
  // The '/' is added before expansion, and an empty path becomes "/", the root folder, which
  // exists.
  if (resolved.empty() || resolved.back() != '/') resolved += '/';
  resolved = ExpandEnvironmentStrings(resolved);
  const bool found = WithoutRedirection(wow64Aware, [&] { return IsFolder(resolved); });
  if (mapSysNative) resolved = MapToSysNative(resolved);
  return found;
}

bool ResolveProgramFile(const std::string& path, std::string& resolved, bool wow64Aware,
                        bool mapSysNative, bool search) {
  if (path.empty()) return false;
  // A path naming a folder is refused here, leaving the folder's expanded path, with its '/', in
  // resolved.
  if (ResolveDirectory(path, resolved, wow64Aware, true)) return false;
  // Expanded again from the original path, without the '/' that ResolveDirectory appended.
  resolved = ExpandEnvironmentStrings(path);
  const bool found = WithoutRedirection(wow64Aware, [&] {
    if (IsFileNotFolder(resolved)) return true;
    if (!search) return false;
    resolved = MapToSysWow64(resolved);
    if (IsFileNotFolder(resolved)) return true;
    // Programs carry no ".exe" here, so the name is searched as it stands.
    const std::string onPath = SearchPath(resolved);
    // A name not found on PATH leaves resolved at the expanded path last tried.
    if (onPath.empty()) return false;
    resolved = onPath;
    return true;
  });
  if (mapSysNative) resolved = MapToSysNative(resolved);
  return found;
}

bool CommandLineProgramExists(const std::string& commandLine) {
  const std::optional<std::vector<std::string>> words = SplitCommandLine(commandLine);
  if (!words || words->empty()) return false;
  const std::string& program = words->front();
  // So "ls -l" gives false, while "/bin/ls -l" goes on to be checked.
  if (program.find('/') == std::string::npos) return false;
  struct stat info {};
  // Both a regular file and execute permission for this user are needed; a folder or a
  // non-executable script fails.
  return stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(program.c_str(), X_OK) == 0;
}

std::string ProgramCommandLine(const std::string& path) { return QuoteIntoCommandLine("", path); }

}  // namespace kalvex

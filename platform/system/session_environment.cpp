#include "platform/system/session_environment.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kalvex {

namespace {

bool IsProcessFolder(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The user's processes below procFolder: numeric folders that the user owns.
std::vector<pid_t> UserProcesses(const std::string& procFolder, uid_t uid) {
  std::vector<pid_t> pids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(procFolder, error)) {
    const std::string name = entry.path().filename().string();
    struct stat st {};
    if (!IsProcessFolder(name) || stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid)
      continue;
    pids.push_back(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10)));
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

bool IsSocket(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  }
  return "";
}

std::string SessionVariable(const TerminalSession& session, std::string_view name) {
  return EnvironmentValue(session.Environment, name);
}

std::string SessionDisplay(const TerminalSession& session) {
  if (!session.Line.empty() && session.Line[0] == ':') return session.Line;
  if (!session.Host.empty() && session.Host[0] == ':') return session.Host;
  return "";
}

std::string UserRuntimeFolder(uid_t uid) {
  const std::string folder = "/run/user/" + std::to_string(uid);
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? folder : "";
}

std::vector<std::string> ProcessEnvironment(const std::string& procFolder, pid_t pid) {
  std::ifstream in(procFolder + "/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> entries;
  for (size_t from = 0; from < all.size();) {
    size_t end = all.find('\0', from);
    if (end == std::string::npos) end = all.size();
    if (end > from) entries.push_back(all.substr(from, end - from));
    from = end + 1;
  }
  return entries;
}

void CollectSessionVariables(const std::string& procFolder, uid_t uid, const SessionMember& member,
                             std::vector<std::string>& environment) {
  for (const pid_t pid : UserProcesses(procFolder, uid)) {
    const std::vector<std::string> theirs = ProcessEnvironment(procFolder, pid);
    if (theirs.empty() || !member(pid, theirs)) continue;
    for (const std::string_view name : kSessionVariables) {
      const std::string value = EnvironmentValue(theirs, name);
      if (!value.empty() && EnvironmentValue(environment, name).empty())
        environment.push_back(std::string(name) + "=" + value);
    }
  }
}

void AddRuntimeDefaults(uid_t uid, std::vector<std::string>& environment) {
  std::string runtime = EnvironmentValue(environment, "XDG_RUNTIME_DIR");
  if (runtime.empty()) {
    runtime = UserRuntimeFolder(uid);
    if (runtime.empty()) return;
    environment.push_back("XDG_RUNTIME_DIR=" + runtime);
  }
  if (EnvironmentValue(environment, "DBUS_SESSION_BUS_ADDRESS").empty() &&
      IsSocket(runtime + "/bus"))
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
}

}  // namespace kalvex

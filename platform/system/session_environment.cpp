/*
 * Assembles the environment a program needs to run inside a user's desktop session. Values come
 * from a TerminalSession's own environment with fallbacks (SessionProgramEnvironment), from the
 * user's running processes read under a proc folder (CollectSessionVariables), and from the user's
 * runtime folder (AddRuntimeDefaults). The process scan stops once a bus address and a display are
 * known. Bus addresses are narrowed to one local unix-socket entry. Environments are lists of
 * "NAME=value" strings, and the first entry for a name wins.
 */
#include "platform/system/session_environment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace kalvex {

namespace {

constexpr char kUserPath[] = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games";

bool IsProcessFolder(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The user's processes below procFolder: numeric folders that the user owns.
std::vector<pid_t> UserProcesses(const std::string& procFolder, uid_t uid) {
  std::vector<pid_t> pids;
  std::error_code error;
  // The error overload does not throw: an unreadable folder yields no processes.
  for (const auto& entry : std::filesystem::directory_iterator(procFolder, error)) {
    const std::string name = entry.path().filename().string();
    struct stat st {};
    // Skips entries that are not all digits, cannot be stat'ed, or whose owner is not uid.
    if (!IsProcessFolder(name) || stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid)
      continue;
    pids.push_back(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10)));
  }
  // Sorting by pid gives the scan a stable order regardless of directory order.
  std::sort(pids.begin(), pids.end());
  return pids;
}

// One address of a list: the unix transport to a socket path or abstract name.
bool IsLocalSocketAddress(std::string_view address) {
  constexpr std::string_view kUnix = "unix:";
  // For example "unix:path=/run/user/1000/bus,guid=ab" passes, while "unix:path=a,abstract=b" (two
  // sockets), "unix:tmpdir=/tmp" (other key) and "unix:" (no socket) fail.
  if (address.substr(0, kUnix.size()) != kUnix) return false;
  std::string_view keys = address.substr(kUnix.size());
  int sockets = 0;
  while (!keys.empty()) {
    const size_t comma = keys.find(',');
    const std::string_view pair = keys.substr(0, comma);
    keys = comma == std::string_view::npos ? "" : keys.substr(comma + 1);
    const size_t equals = pair.find('=');
    // A pair without "=" or with an empty value rejects the whole address.
    if (equals == std::string_view::npos || equals + 1 == pair.size()) return false;
    const std::string_view key = pair.substr(0, equals);
    if (key == "path" || key == "abstract") {
      ++sockets;
    } else if (key != "guid") {
      return false;
    }
  }
  return sockets == 1;
}

// A local bus and a display: what a notification and a desktop program need.
bool HasWhatIsNeeded(const std::vector<std::string>& environment) {
  return !EnvironmentValue(environment, "DBUS_SESSION_BUS_ADDRESS").empty() &&
         (!EnvironmentValue(environment, "DISPLAY").empty() ||
          !EnvironmentValue(environment, "WAYLAND_DISPLAY").empty());
}

bool IsSocket(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    // The "=" check keeps "DISPLAYX=1" from matching DISPLAY; the first matching entry wins.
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
  // An X display such as ":0" is taken from the login line first, then from the host field.
  if (!session.Line.empty() && session.Line[0] == ':') return session.Line;
  if (!session.Host.empty() && session.Host[0] == ':') return session.Host;
  return "";
}

std::string UserRuntimeFolder(uid_t uid) {
  const std::string folder = "/run/user/" + std::to_string(uid);
  struct stat st {};
  // Empty when the folder is missing or is not a directory.
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? folder : "";
}

std::string LocalBusAddress(std::string_view addresses) {
  // For example "tcp:host=x;unix:path=/b" yields "unix:path=/b"; an address list with no local
  // entry yields "".
  while (!addresses.empty()) {
    const size_t semicolon = addresses.find(';');
    const std::string_view address = addresses.substr(0, semicolon);
    addresses = semicolon == std::string_view::npos ? "" : addresses.substr(semicolon + 1);
    if (IsLocalSocketAddress(address)) return std::string(address);
  }
  return "";
}

std::string SessionBusAddress(const TerminalSession& session) {
  const std::string address = LocalBusAddress(SessionVariable(session, "DBUS_SESSION_BUS_ADDRESS"));
  if (!address.empty()) return address;
  const std::string runtime = SessionVariable(session, "XDG_RUNTIME_DIR");
  // The fallback builds the address from the runtime folder without checking that the socket
  // exists.
  return runtime.empty() ? "" : "unix:path=" + runtime + "/bus";
}

std::vector<std::string> SessionProgramEnvironment(const UserAccount& a,
                                                   const TerminalSession& session) {
  std::vector<std::string> env = {"HOME=" + a.home, "USER=" + a.name, "LOGNAME=" + a.name,
                                  "SHELL=" + a.shell};
  // What a session without the variable still has: a login record's display, the
  // user's runtime folder and a search path of the usual folders.
  auto value = [&](std::string_view name) {
    // The bus address gets no fallback here; only a local address from the session is kept.
    if (name == "DBUS_SESSION_BUS_ADDRESS") return LocalBusAddress(SessionVariable(session, name));
    std::string v = SessionVariable(session, name);
    if (!v.empty()) return v;
    if (name == "PATH") return std::string(kUserPath);
    if (name == "DISPLAY") return SessionDisplay(session);
    if (name == "XDG_RUNTIME_DIR") return UserRuntimeFolder(a.uid);
    return std::string();
  };
  for (const std::string_view name : kSessionVariables) {
    const std::string v = value(name);
    // Only variables with a non-empty value are added, after the four account variables.
    if (!v.empty()) env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

std::vector<std::string> ProcessEnvironment(const std::string& procFolder, pid_t pid) {
  std::vector<std::string> entries;
  const std::string path = procFolder + "/" + std::to_string(pid) + "/environ";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return entries;
  // One byte past the bound tells a cut environment from one that ends there.
  std::string all(kEnvironmentReadBound + 1, '\0');
  size_t got = 0;
  while (got < all.size()) {
    const ssize_t n = read(fd, all.data() + got, all.size() - got);
    // A read interrupted by a signal is retried; end of file or an error stops reading.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  const bool cut = got > kEnvironmentReadBound;
  all.resize(std::min(got, kEnvironmentReadBound));
  for (size_t from = 0; from < all.size();) {
    size_t end = all.find('\0', from);
    if (end == std::string::npos) {
      if (cut) break;  // an entry the bound cut off is not the process's value
      end = all.size();
    }
    // Empty entries between two NUL bytes are skipped.
    if (end > from) entries.push_back(all.substr(from, end - from));
    from = end + 1;
  }
  return entries;
}

void CollectSessionVariables(const std::string& procFolder, uid_t uid,
                             const SessionMembers& members, std::vector<std::string>& environment) {
  for (const pid_t pid : UserProcesses(procFolder, uid)) {
    // Checked before each process, so reading stops as soon as a bus and a display are known, and
    // an already complete environment reads nothing.
    if (HasWhatIsNeeded(environment)) return;
    // Each filter is optional: an empty function accepts every process.
    if (members.inSession && !members.inSession(pid)) continue;
    const std::vector<std::string> theirs = ProcessEnvironment(procFolder, pid);
    if (theirs.empty() || (members.accepts && !members.accepts(theirs))) continue;
    for (const std::string_view name : kSessionVariables) {
      std::string value = EnvironmentValue(theirs, name);
      if (name == "DBUS_SESSION_BUS_ADDRESS") value = LocalBusAddress(value);
      // Existing entries are never replaced, so earlier processes (lower pids) and the caller's
      // values win.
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
  // The bus address is added only when the socket exists under the runtime folder.
  if (EnvironmentValue(environment, "DBUS_SESSION_BUS_ADDRESS").empty() &&
      IsSocket(runtime + "/bus"))
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
}

}  // namespace kalvex

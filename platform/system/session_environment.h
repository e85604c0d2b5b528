#pragma once
// What a program needs to run in a user's session (display, runtime folder, session
// bus), found in that session's record and in the environment of its processes.
// A process's environment is the user's to point anywhere, so it is read only for
// processes of the session and only as far as a small bound.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/terminal_sessions.h"
#include "platform/system/user_account.h"

namespace kalvex {

// The session variables, in the order they are collected.
inline constexpr std::string_view kSessionVariables[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "PATH", "LANG"};

// How much of a process's environment is read at most; the variables a session
// sets sit well inside it.
inline constexpr size_t kEnvironmentReadBound = 64 * 1024;

// The value of NAME in "NAME=value" entries; empty when missing.
std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name);
// The value of a variable of the session's environment; empty when missing.
std::string SessionVariable(const TerminalSession& session, std::string_view name);
// The X display a login record names as its line or host (":0"); empty when none.
std::string SessionDisplay(const TerminalSession& session);
// The user's runtime folder (/run/user/<uid>) when it exists, else empty.
std::string UserRuntimeFolder(uid_t uid);

// The first address of a D-Bus address list that only connects to a local socket
// ("unix:path=..." or "unix:abstract=...", with a "guid=" at most); empty when it
// has none. Every other transport is refused ("unixexec:" starts a program).
std::string LocalBusAddress(std::string_view addresses);
// The session's bus: its local bus address, else the "bus" socket of its runtime
// folder; empty when it has neither.
std::string SessionBusAddress(const TerminalSession& session);
// The environment of a program run in the session for its user: the account's own
// variables and the session's, with fallbacks for a session that lacks some; never
// anything of this process's own environment.
std::vector<std::string> SessionProgramEnvironment(const UserAccount& account,
                                                   const TerminalSession& session);

// The complete "NAME=value" entries within the first kEnvironmentReadBound bytes of
// <procFolder>/<pid>/environ; empty when unreadable.
std::vector<std::string> ProcessEnvironment(const std::string& procFolder, pid_t pid);

// Which of a user's processes belong to the session. `inSession` is asked first and
// sees only the pid; `accepts` sees the bounded environment. An empty one accepts all.
struct SessionMembers {
  std::function<bool(pid_t)> inSession;
  std::function<bool(const std::vector<std::string>&)> accepts;
};
// Adds each session variable `environment` lacks, taken from the first process of
// the user (below procFolder) that belongs to the session and has it; stops at the
// process that completes a local bus address with a display. A bus address that
// is not local counts as missing.
void CollectSessionVariables(const std::string& procFolder, uid_t uid,
                             const SessionMembers& members, std::vector<std::string>& environment);
// Adds XDG_RUNTIME_DIR and, when its "bus" socket exists, DBUS_SESSION_BUS_ADDRESS
// where the environment lacks them.
void AddRuntimeDefaults(uid_t uid, std::vector<std::string>& environment);

}  // namespace kalvex

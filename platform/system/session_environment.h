#pragma once
// What a program needs to run in a user's session (display, runtime folder, session
// bus), found in that session's record and in the environment of its processes.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/terminal_sessions.h"

namespace kalvex {

// The session variables, in the order they are collected.
inline constexpr std::string_view kSessionVariables[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "PATH", "LANG"};

// The value of NAME in "NAME=value" entries; empty when missing.
std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name);
// The value of a variable of the session's environment; empty when missing.
std::string SessionVariable(const TerminalSession& session, std::string_view name);
// The X display a login record names as its line or host (":0"); empty when none.
std::string SessionDisplay(const TerminalSession& session);
// The user's runtime folder (/run/user/<uid>) when it exists, else empty.
std::string UserRuntimeFolder(uid_t uid);

// The "NAME=value" entries of <procFolder>/<pid>/environ; empty when unreadable.
std::vector<std::string> ProcessEnvironment(const std::string& procFolder, pid_t pid);

// Which of a user's processes belong to the session, given its pid and environment.
using SessionMember = std::function<bool(pid_t, const std::vector<std::string>&)>;
// Adds each session variable `environment` lacks, taken from the first process of
// the user (below procFolder) that `member` accepts and that has it.
void CollectSessionVariables(const std::string& procFolder, uid_t uid, const SessionMember& member,
                             std::vector<std::string>& environment);
// Adds XDG_RUNTIME_DIR and, when its "bus" socket exists, DBUS_SESSION_BUS_ADDRESS
// where the environment lacks them.
void AddRuntimeDefaults(uid_t uid, std::vector<std::string>& environment);

}  // namespace kalvex

// Sessions from logind (sd-login).
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/system/session_environment.h"
#include "platform/system/terminal_sessions.h"
#include "platform/system/user_account.h"

namespace kalvex {

namespace {

// A text sd-login hands over, freed here; empty when the call failed.
std::string Taken(int result, char* text) {
  std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  return result >= 0 && text != nullptr ? std::string(text) : std::string();
}

bool IsGraphicalType(const std::string& type) {
  return type == "x11" || type == "wayland" || type == "mir";
}

// The terminal below /dev, as the login records name it.
std::string TerminalLine(std::string tty) {
  if (tty.rfind("/dev/", 0) == 0) tty.erase(0, 5);
  return tty;
}

std::string SessionOf(pid_t pid) {
  char* session = nullptr;
  return Taken(sd_pid_get_session(pid, &session), session);
}

// The variables of the session's processes; a desktop's own processes may run
// outside the login's scope (as user services), so any of the user's processes on
// a display stand in for them when the scope has none.
void AddSessionEnvironment(const std::string& id, uid_t uid, TerminalSession& s) {
  CollectSessionVariables("/proc", uid, {[&](pid_t pid) { return SessionOf(pid) == id; }, {}},
                          s.Environment);
  if (s.Graphical && SessionVariable(s, "WAYLAND_DISPLAY").empty() &&
      SessionVariable(s, "DISPLAY").empty()) {
    CollectSessionVariables("/proc", uid,
                            {{},
                             [](const std::vector<std::string>& env) {
                               return !EnvironmentValue(env, "WAYLAND_DISPLAY").empty() ||
                                      !EnvironmentValue(env, "DISPLAY").empty();
                             }},
                            s.Environment);
  }
  AddRuntimeDefaults(uid, s.Environment);
}

// The session's entry, or nothing for a session that is not a user's login.
std::optional<TerminalSession> ReadSession(const char* id, int index) {
  uid_t uid = 0;
  if (sd_session_get_uid(id, &uid) < 0) return std::nullopt;
  char* text = nullptr;
  if (Taken(sd_session_get_class(id, &text), text) != "user") return std::nullopt;
  if (Taken(sd_session_get_state(id, &text), text) == "closing") return std::nullopt;
  TerminalSession s;
  s.Id = index;
  s.UserName = UserName(uid);
  s.Line = TerminalLine(Taken(sd_session_get_tty(id, &text), text));
  s.Host = Taken(sd_session_get_remote_host(id, &text), text);
  s.Graphical = IsGraphicalType(Taken(sd_session_get_type(id, &text), text));
  const std::string display = Taken(sd_session_get_display(id, &text), text);
  if (!display.empty()) s.Environment.push_back("DISPLAY=" + display);
  AddSessionEnvironment(id, uid, s);
  return s;
}

}  // namespace

bool LogindSessionSource::Running() { return Running(sd_booted() > 0, "/run/systemd/seats/"); }

bool LogindSessionSource::Running(bool bootedWithSystemd, const std::string& seatsFolder) {
  return bootedWithSystemd && access(seatsFolder.c_str(), F_OK) == 0;
}

bool LogindSessionSource::ListSessions(std::vector<TerminalSession>& sessions) {
  char** ids = nullptr;
  const int count = sd_get_sessions(&ids);
  if (count < 0) return false;
  sessions.clear();
  for (int i = 0; i < count; ++i) {
    if (std::optional<TerminalSession> s = ReadSession(ids[i], i))
      sessions.push_back(std::move(*s));
    std::free(ids[i]);
  }
  std::free(ids);
  return true;
}

}  // namespace kalvex

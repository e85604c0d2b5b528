// Sessions from the utmp login records.
#include <utmp.h>

#include <cstdio>
#include <cstring>

#include "platform/system/session_environment.h"
#include "platform/system/terminal_sessions.h"
#include "platform/system/user_account.h"

namespace kalvex {

namespace {

// Copies a fixed-size utmp field up to its first NUL byte, or the whole array when the field fills
// it with no NUL.
std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// Reads whole records until fread returns a short count, so a truncated last record is dropped.
// Only USER_PROCESS entries become sessions, and each keeps its record index in the file as its
// Id, so the Ids skip the indexes of the other record types.
std::vector<TerminalSession> ReadUserRecords(FILE* file) {
  std::vector<TerminalSession> records;
  struct utmp record {};
  for (int index = 0; std::fread(&record, sizeof record, 1, file) == 1; ++index) {
    if (record.ut_type != USER_PROCESS) continue;
    TerminalSession s;
    s.Id = index;
    s.UserName = FieldText(record.ut_user, sizeof record.ut_user);
    s.Line = FieldText(record.ut_line, sizeof record.ut_line);
    s.Host = FieldText(record.ut_host, sizeof record.ut_host);
    records.push_back(std::move(s));
  }
  return records;
}

// Whether the graphical login of `display` by `user` is already listed.
bool Listed(const std::vector<TerminalSession>& sessions, const std::string& user,
            const std::string& display) {
  for (const TerminalSession& s : sessions) {
    if (s.Graphical && s.UserName == user && SessionVariable(s, "DISPLAY") == display) return true;
  }
  return false;
}

// The display's variables from the user's processes that run on that display.
void AddDisplayEnvironment(const std::string& procFolder, TerminalSession& session) {
  // A user name with no account leaves the session without any added variables.
  const std::optional<UserAccount> account = LookUpUser(session.UserName);
  if (!account) return;
  const std::string display = SessionVariable(session, "DISPLAY");
  // Only graphical sessions collect variables from the user's processes, and only from processes
  // whose own DISPLAY equals this session's. AddRuntimeDefaults still runs for every session whose
  // account exists.
  if (session.Graphical) {
    CollectSessionVariables(procFolder, account->uid,
                            {{},
                             [&](const std::vector<std::string>& env) {
                               return EnvironmentValue(env, "DISPLAY") == display;
                             }},
                            session.Environment);
  }
  AddRuntimeDefaults(account->uid, session.Environment);
}

}  // namespace

UtmpSessionSource::UtmpSessionSource(std::string utmpPath, std::string procFolder)
    : utmpPath_(std::move(utmpPath)), procFolder_(std::move(procFolder)) {}

bool UtmpSessionSource::ListSessions(std::vector<TerminalSession>& sessions) {
  // The "e" mode flag asks glibc for a close-on-exec descriptor.
  FILE* file = std::fopen(utmpPath_.c_str(), "rbe");
  if (file == nullptr) return false;
  std::vector<TerminalSession> records = ReadUserRecords(file);
  std::fclose(file);
  // The caller's list is cleared only after the file opened, so a failed open leaves it as it was.
  sessions.clear();
  for (TerminalSession& record : records) {
    const std::string display = SessionDisplay(record);
    if (!display.empty()) {
      // A second record of the same user on the same display is skipped, so each graphical login
      // is listed once and the first record read wins.
      if (Listed(sessions, record.UserName, display)) continue;
      record.Graphical = true;
      // Listed and AddDisplayEnvironment then read this display back through SessionVariable.
      record.Environment.push_back("DISPLAY=" + display);
    }
    AddDisplayEnvironment(procFolder_, record);
    sessions.push_back(std::move(record));
  }
  return true;
}

}  // namespace kalvex

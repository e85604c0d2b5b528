#include "platform/system/terminal_sessions.h"

#include <fcntl.h>
#include <paths.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdio>
#include <cstring>

#include "platform/text/visible_text.h"

namespace kalvex {

namespace {

std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// A terminal name we may open below the device folder: relative and never climbing out.
bool IsTerminalLine(const std::string& line) {
  return !line.empty() && line[0] != ':' && line[0] != '/' && line.find("..") == std::string::npos;
}

bool WriteOnce(int fd, const std::string& bytes) {
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace

UtmpTerminalSessions::UtmpTerminalSessions() : UtmpTerminalSessions(_PATH_UTMP, "/dev") {}

UtmpTerminalSessions::UtmpTerminalSessions(std::string utmpPath, std::string deviceFolder)
    : utmpPath_(std::move(utmpPath)), deviceFolder_(std::move(deviceFolder)) {}

bool UtmpTerminalSessions::EnumerateSessions(std::vector<TerminalSession>& sessions) {
  FILE* file = std::fopen(utmpPath_.c_str(), "rbe");
  if (file == nullptr) return false;
  sessions.clear();
  struct utmp record {};
  for (int index = 0; std::fread(&record, sizeof record, 1, file) == 1; ++index) {
    if (record.ut_type != USER_PROCESS) continue;
    TerminalSession s;
    s.Id = index;
    s.UserName = FieldText(record.ut_user, sizeof record.ut_user);
    s.Line = FieldText(record.ut_line, sizeof record.ut_line);
    s.Host = FieldText(record.ut_host, sizeof record.ut_host);
    sessions.push_back(std::move(s));
  }
  std::fclose(file);
  return true;
}

bool UtmpTerminalSessions::SendMessage(const TerminalSession& session, std::string_view title,
                                       std::string_view message) {
  if (!IsTerminalLine(session.Line)) return false;
  const std::string path = deviceFolder_ + "/" + session.Line;
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string text =
      "\r\n\a" + TerminalSafeText(title) + "\r\n\r\n" + TerminalSafeText(message) + "\r\n";
  const bool ok = WriteOnce(fd, text);
  close(fd);
  return ok;
}

std::string TerminalSafeText(std::string_view text) {
  std::string out;
  for (size_t from = 0;;) {
    const size_t end = text.find('\n', from);
    std::string_view line = text.substr(from, end == std::string_view::npos ? end : end - from);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    out += VisibleText(line, true);
    if (end == std::string_view::npos) return out;
    out += "\r\n";
    from = end + 1;
  }
}

}  // namespace kalvex

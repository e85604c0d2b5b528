#pragma once
// The logged-in sessions of this machine and a message to each of them (the
// terminal-services session list and message box on Windows).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

struct TerminalSession {
  int Id = 0;            // position in the login records
  std::string UserName;  // empty when no user is logged in
  std::string Line;      // terminal below the device folder ("pts/3"), or a display (":0")
  std::string Host;      // remote host or display the session came from
};

class TerminalSessions {
 public:
  virtual ~TerminalSessions() = default;
  // False when the session list cannot be obtained.
  virtual bool EnumerateSessions(std::vector<TerminalSession>& sessions) = 0;
  // Writes title and message to the session's terminal without waiting for it;
  // false when the session has no terminal or the write fails.
  virtual bool SendMessage(const TerminalSession& session, std::string_view title,
                           std::string_view message) = 0;
};

// Sessions from the utmp login records; messages written the way wall(1) writes them.
class UtmpTerminalSessions : public TerminalSessions {
 public:
  UtmpTerminalSessions();
  UtmpTerminalSessions(std::string utmpPath, std::string deviceFolder);
  bool EnumerateSessions(std::vector<TerminalSession>& sessions) override;
  bool SendMessage(const TerminalSession& session, std::string_view title,
                   std::string_view message) override;

 private:
  std::string utmpPath_;
  std::string deviceFolder_;
};

// The text as it goes to a terminal: LF becomes CR LF and other control characters
// and direction controls are shown as VisibleText shows them, so a message cannot
// drive the terminal.
std::string TerminalSafeText(std::string_view text);

}  // namespace kalvex

#pragma once
// Starting programs from a command line without waiting for them (CreateProcess
// and CreateProcessAsUser on Windows).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/command_line.h"
#include "platform/system/terminal_sessions.h"

namespace kalvex {

class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts the command line under this process's account and environment;
  // false when it cannot be started.
  virtual bool StartDirect(std::string_view commandLine) = 0;
  // Starts it under the account of the session's user (uid, gid, groups, home,
  // environment); false when there is no such user or this process may not do so.
  virtual bool StartAsUser(const TerminalSession& session, std::string_view commandLine) = 0;
};

// Starts programs with posix_spawn, or fork for another account (root only), with
// /dev/null as standard input, output and error. A program for another account is
// looked up on the session's PATH by the child, with that account's rights. Every
// child goes to the one reaper (ReapInBackground), so no zombie is left and other
// code's waitpid is not disturbed.
class PosixProcessStarter : public ProcessStarter {
 public:
  bool StartDirect(std::string_view commandLine) override;
  bool StartAsUser(const TerminalSession& session, std::string_view commandLine) override;
};

}  // namespace kalvex

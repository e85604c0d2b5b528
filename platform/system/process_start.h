#pragma once
// Starting programs from a command line without waiting for them (CreateProcess
// and CreateProcessAsUser on Windows).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Starts programs with posix_spawn, or fork for another account (root only).
// Every child is reaped by a thread waiting on that child's pid alone, so no
// zombie is left and other code's waitpid is not disturbed.
class PosixProcessStarter : public ProcessStarter {
 public:
  bool StartDirect(std::string_view commandLine) override;
  bool StartAsUser(const TerminalSession& session, std::string_view commandLine) override;
};

// Splits a command line into words as a POSIX shell would (blanks separate;
// single quotes, double quotes and backslashes quote), without any expansion.
// nullopt on an unterminated quote.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view commandLine);

// What to append to the command line `before` so that SplitCommandLine reads `text`
// literally, whatever quotes, blanks or backslashes it holds, as part of the word
// open at the end of `before` (quoted there or not), or as a word of its own.
std::string QuoteIntoCommandLine(std::string_view before, std::string_view text);

}  // namespace kalvex

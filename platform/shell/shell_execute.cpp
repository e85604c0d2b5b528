/*
 * Builds a command line from single-quoted words and hands it to a ProcessStarter to run the
 * opener on the target.
 */
#include "platform/shell/shell_execute.h"

namespace kalvex {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // The quote is closed, an escaped quote is added and the quote reopens: it's becomes
      // 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool ShellOpen(const std::string& target, ProcessStarter& starter, const std::string& opener) {
  return starter.StartDirect(ShellQuote(opener) + " " + ShellQuote(target));
}

bool ShellOpen(const std::string& target) {
  PosixProcessStarter starter;
  return ShellOpen(target, starter);
}

}  // namespace kalvex

#pragma once
// The shell's "open" verb: hands a document or web address to the user's
// preferred application (xdg-open), without waiting for it.

#include <string>

#include "platform/system/process_start.h"

namespace kalvex {

// Starts `opener` (default "xdg-open") with `target` as its one argument, through
// `starter`; false when the program cannot be started. The target is quoted, so
// blanks, quotes and "%" reach the opener unchanged.
bool ShellOpen(const std::string& target, ProcessStarter& starter,
               const std::string& opener = "xdg-open");
// The same through a PosixProcessStarter.
bool ShellOpen(const std::string& target);

// A single-quoted shell word holding `text` exactly.
std::string ShellQuote(const std::string& text);

}  // namespace kalvex

#pragma once
// The one command-line splitter of the system: the service starts programs by it
// and the desktop program checks and writes program lines by it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

// Splits a command line into words as a POSIX shell would (blanks separate;
// single quotes, double quotes and backslashes quote), without any expansion.
// nullopt on an unterminated quote.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view commandLine);

// What to append to the command line `before` so that SplitCommandLine reads `text`
// literally, whatever quotes, blanks or backslashes it holds, as part of the word
// open at the end of `before` (quoted there or not), or as a word of its own.
std::string QuoteIntoCommandLine(std::string_view before, std::string_view text);

}  // namespace kalvex

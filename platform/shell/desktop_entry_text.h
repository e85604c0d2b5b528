#pragma once
// The text rules of XDG desktop entries (.desktop files), shared by every entry
// the desktop program writes.

#include <string>

namespace kalvex {

// A string value: "\" and line breaks written as escapes, so a value never ends
// its line early or starts a key of its own.
std::string DesktopEntryValue(const std::string& text);
// One argument of an Exec key: in double quotes, with ", `, $ and \ escaped by "\"
// and "%" doubled (field codes start with it); still to be passed through
// DesktopEntryValue when written.
std::string DesktopExecArgument(const std::string& argument);
// The value of `key` in the "[Desktop Entry]" group of an entry's text, blanks
// around "=" dropped and escapes kept as written; empty when the key is missing.
std::string DesktopEntryKey(const std::string& text, const std::string& key);
// Writes `text` to `file` (its folder created), beside it first and then renamed
// over it, so a session never reads half a file. Raises Exception `failure` when it
// cannot be written.
void WriteDesktopEntryFile(const std::string& file, const std::string& text,
                           const std::string& failure);

}  // namespace kalvex

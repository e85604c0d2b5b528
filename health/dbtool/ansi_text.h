#pragma once
// The database text as the service reads it: Windows-1252 bytes.

#include <string>
#include <string_view>

namespace kalvex {

// Converts UTF-8 to Windows-1252. Raises Exception naming the line and column of the
// first character that is not valid UTF-8 or that the code page cannot hold, instead
// of letting it turn into "?".
std::string CheckedUtf8ToAnsi(std::string_view utf8);

}  // namespace kalvex

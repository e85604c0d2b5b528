#pragma once
// Text answers of the Remote Monitor go out as ISO-8859-1, one byte per character.

#include <string>
#include <string_view>

namespace kalvex {

// UTF-8 to ISO-8859-1. A character beyond U+00FF becomes a numeric character
// reference ("&#8364;") in HTML, so the page loses nothing, and "?" in plain text.
std::string Utf8ToLatin1(std::string_view text, bool html);

}  // namespace kalvex

#pragma once
// The XML declaration of the enciphered database, which holds Windows-1252 text.

#include <string>
#include <string_view>

namespace kalvex {

inline constexpr std::string_view kAnsiEncodingName = "windows-1252";

// The text with its XML declaration naming kAnsiEncodingName: an existing encoding
// is replaced, a missing one added after the version, a missing declaration prepended.
// Only a declaration at the very start counts as one. Works on any ASCII-compatible bytes.
std::string WithAnsiDeclaration(std::string_view xml);

}  // namespace kalvex

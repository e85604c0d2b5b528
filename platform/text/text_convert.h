#pragma once
// Conversions between UTF-8 (our string type), UTF-16 (Windows' wide text) and
// Windows-1252 (the "ANSI" code page).

#include <string>
#include <string_view>

namespace kalvex {

// Malformed UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to Windows-1252 bytes; a character the code page cannot hold becomes "?".
std::string Utf8ToAnsi(std::string_view text);
// UTF-8 to Windows-1252 bytes for the characters the code page holds; every other
// character keeps its UTF-8 bytes.
std::string Utf8ToAnsiOrUtf8(std::string_view text);
// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
// Windows-1252 bytes to UTF-8; the five unassigned bytes map to U+0081 etc. as Windows does.
std::string AnsiToUtf8(std::string_view bytes);

}  // namespace kalvex

#pragma once
// Text helpers with Delphi's rules: only a..z fold onto A..Z, nothing else.

#include <string>
#include <string_view>

namespace kalvex {

// Compares unit by unit after mapping a..z onto A..Z; <0, 0 or >0. A prefix is smaller.
int CompareText(std::string_view a, std::string_view b);
// CompareText(a, b) == 0.
bool SameText(std::string_view a, std::string_view b);

// ASCII-only case mapping, as Delphi's UpperCase/LowerCase.
inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Delphi's Trim: removes every character with a code up to 32 (blanks and controls) at both ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

}  // namespace kalvex

/*
 * Implements Delphi-style text helpers. Comparison and case mapping touch only ASCII letters, so
 * other bytes, UTF-8 ones included, compare by unsigned value and pass through unchanged; the
 * trims drop bytes up to 32 from the ends.
 */
#include "platform/text/text_compare.h"

namespace kalvex {

namespace {

// Delphi trims every character whose code is at most 32; UTF-8 lead bytes are above 127.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared unsigned, so bytes from 128 up sort after all of ASCII.
    const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
  // Texts of different lengths never match, so the size test spares the scan.
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string TrimLeft(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && IsTrimmed(text[first])) ++first;
  return std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string Trim(std::string_view text) {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && IsTrimmed(text[first])) ++first;
  while (end > first && IsTrimmed(text[end - 1])) --end;
  return std::string(text.substr(first, end - first));
}

}  // namespace kalvex

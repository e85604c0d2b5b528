/*
 * Converts a GUID to and from its registry text, each of the 16 bytes as two hex digits in
 * 8-4-4-4-12 groups; writing gives upper case, while reading accepts either case.
 */
#include <cstdio>

#include "platform/text/guid.h"

namespace kalvex {

namespace {

// Text positions of the dashes in "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
constexpr bool IsDashPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string GUIDToString(const GUID& guid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "{";
  for (size_t i = 0; i < guid.bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[guid.bytes[i] >> 4];
    text += kDigits[guid.bytes[i] & 0x0F];
  }
  return text + "}";
}

bool StringToGUID(std::string_view text, GUID& guid) {
  // Braces are dropped only as a pair around 36 characters; a lone brace fails the length check
  // below.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return false;
  GUID parsed;
  size_t byte = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsDashPosition(i)) {
      if (text[i] != '-') return false;
      continue;
    }
    int high = HexDigit(text[i]);
    // Reads the pair's second digit, and refuses a pair cut short by the end of the text or by a
    // dash.
    int low = ++i < text.size() && !IsDashPosition(i) ? HexDigit(text[i]) : -1;
    if (high < 0 || low < 0) return false;
    parsed.bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
  }
  // Only a complete parse overwrites guid; a failed one leaves it as it was.
  guid = parsed;
  return true;
}

}  // namespace kalvex

#include "health/serial_number.h"

#include <optional>
#include <utility>

#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {
namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The character whose code two hexadecimal digits give; none when either is not one.
std::optional<char16_t> HexPair(char16_t high, char16_t low) {
  int h = HexDigit(high);
  int l = HexDigit(low);
  if (h < 0 || l < 0) return std::nullopt;
  return static_cast<char16_t>(h * 16 + l);
}

}  // namespace

// Characters are UTF-16 code units here, as the serial texts were on the original platform.
std::string SwapCharPairs(std::string_view text) {
  std::u16string units = Utf8ToUtf16(text);
  for (size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
  return Trim(Utf16ToUtf8(units));
}

std::string DecodeSerialNumber(std::string_view text) {
  std::u16string units = Utf8ToUtf16(text);
  std::u16string decoded;
  for (size_t i = 0; i + 1 < units.size(); i += 2) {
    std::optional<char16_t> c = HexPair(units[i], units[i + 1]);
    if (!c) return SwapCharPairs(Trim(text));
    decoded += *c;
  }
  return SwapCharPairs(Trim(Utf16ToUtf8(decoded)));
}

std::string DecodeHexSerial(std::string_view text) {
  std::u16string units = Utf8ToUtf16(text);
  std::u16string decoded;
  for (size_t i = 0; i + 1 < units.size(); i += 2) {
    decoded += HexPair(units[i], units[i + 1]).value_or(u' ');
  }
  return SwapCharPairs(Trim(Utf16ToUtf8(decoded)));
}

}  // namespace kalvex

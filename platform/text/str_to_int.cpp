/*
 * Parses integers by Delphi's rules. ParseInRange skips blanks, reads a sign and, through
 * ScanBase, a hex prefix, then accumulates digits with an overflow check against the target type's
 * limits. TryStrToInt and TryStrToInt64 pass those limits, the Def variants substitute a fallback,
 * and StrToInt throws.
 */
#include "platform/text/str_to_int.h"

#include <limits>
#include <string>

#include "platform/base/errors.h"

namespace kalvex {

namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  // A letter beyond the base, such as 'a' in base 10, also yields -1.
  return v < base ? v : -1;
}

// Skips the hexadecimal prefix "$", "x" or "0x" (either case); returns the base found.
int ScanBase(std::string_view text, size_t& pos) {
  if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    ++pos;
    return 16;
  }
  if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    pos += 2;
    return 16;
  }
  return 10;
}

// Parses within [lo, hi]; nullopt for any text Delphi's Val rejects or a value out of range.
std::optional<int64_t> ParseInRange(std::string_view text, int64_t lo, int64_t hi) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  const int base = ScanBase(text, pos);
  // If nothing is left after the blanks, sign or prefix, as in "", "-" or "$", it is not a number;
  // trailing blanks are rejected later as non-digits.
  if (pos >= text.size()) return std::nullopt;
  // The magnitude may reach |lo|, one more than hi for the most negative value.
  const uint64_t limit = negative ? uint64_t(-(lo + 1)) + 1 : uint64_t(hi);
  uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = DigitValue(text[pos], base);
    if (digit < 0) return std::nullopt;
    // Checks before multiplying. For int32, "2147483648" reaches 214748364 with the digit 8 still
    // to add, and (2147483647 - 8) / 10 = 214748363 is smaller, so it is rejected; with a minus
    // sign the limit 2147483648 gives 214748364 and passes.
    if (magnitude > (limit - uint64_t(digit)) / uint64_t(base)) return std::nullopt;
    magnitude = magnitude * uint64_t(base) + uint64_t(digit);
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  // Negating magnitude - 1 and then subtracting 1 keeps a magnitude of 2^63 from overflowing int64
  // on its way to the minimum.
  return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
}

}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view text) {
  auto v =
      ParseInRange(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  if (!v) return std::nullopt;
  return static_cast<int32_t>(*v);
}

std::optional<int64_t> TryStrToInt64(std::string_view text) {
  return ParseInRange(text, std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max());
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
  return TryStrToInt(text).value_or(fallback);
}

int64_t StrToInt64Def(std::string_view text, int64_t fallback) {
  return TryStrToInt64(text).value_or(fallback);
}

int32_t StrToInt(std::string_view text) {
  auto v = TryStrToInt(text);
  if (!v) throw Exception("'" + std::string(text) + "' is not a valid integer value");
  return *v;
}

}  // namespace kalvex

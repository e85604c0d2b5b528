/*
 * Parses GUID text, with or without braces, into the 16 bytes of a MachineGuid. ReadDigits reads
 * the digits in text order, and ParseMachineGuid then reorders the first three groups.
 */
#include "platform/machine/machine_guid.h"

namespace kalvex {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 32 digits in text order, or none when the groups are not 8-4-4-4-12.
std::optional<std::array<uint8_t, 16>> ReadDigits(std::string_view text) {
  // These are the hyphen positions in the 36-character form. Every group between them has an even
  // number of digits, so no digit pair straddles a hyphen.
  static constexpr size_t kHyphens[] = {8, 13, 18, 23};
  if (text.size() != 36) return std::nullopt;
  std::array<uint8_t, 16> bytes{};
  size_t byte = 0;
  for (size_t i = 0; i < text.size();) {
    if (i == kHyphens[0] || i == kHyphens[1] || i == kHyphens[2] || i == kHyphens[3]) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int high = HexDigitValue(text[i]);
    int low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
    i += 2;
  }
  return bytes;
}

}  // namespace

std::optional<MachineGuid> ParseMachineGuid(std::string_view text) {
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  auto digits = ReadDigits(text);
  if (!digits) return std::nullopt;
  MachineGuid guid = *digits;
  // Data1, Data2 and Data3 are stored little-endian.
  static constexpr int kOrder[] = {3, 2, 1, 0, 5, 4, 7, 6};
  // Reverses Data1's four bytes and swaps the two bytes of Data2 and of Data3, so
  // "00112233-4455-6677-..." begins 33 22 11 00 55 44 77 66. Bytes 8 to 15 keep their text order.
  for (int i = 0; i < 8; ++i) guid[i] = (*digits)[kOrder[i]];
  return guid;
}

}  // namespace kalvex

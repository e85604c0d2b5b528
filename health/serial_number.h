#pragma once
// Decoding of the serial number texts WMI reports: ATA drivers give the serial's
// characters as hexadecimal pairs and in swapped byte order, others give plain text.

#include <string>
#include <string_view>

namespace kalvex {

// Exchanges the characters of every pair (an odd last one stays) and trims the result.
std::string SwapCharPairs(std::string_view text);

// Hexadecimal text is decoded pair by pair; text with any non-hexadecimal pair is
// kept as plain text. Either way trimmed, then SwapCharPairs.
std::string DecodeSerialNumber(std::string_view text);

// As the device information decodes: a non-hexadecimal pair becomes a blank.
std::string DecodeHexSerial(std::string_view text);

}  // namespace kalvex

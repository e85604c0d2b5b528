#include "health/serial_number.h"

#include <gtest/gtest.h>

namespace kalvex {
namespace {

struct SerialCase {
  const char* input;
  const char* expected;
};

TEST(DecodeSerialNumber, DecodesHexPairsAndSwapsOrPlainTextIsSwapped) {
  const SerialCase cases[] = {
      {"32313433", "1234"},        // hex of 2,1,4,3
      {"2032313433", "1234"},      // a blank decoded from the first pair is trimmed before the swap
      {"3231343320", "1234"},      // ... and one from the last pair
      {"WD-WCA123", "DWW-AC213"},  // plain text of odd length: the last character stays last
      {"  BADC  ", "ABCD"},        // one non-hex pair makes it plain text, trimmed, then swapped
      {"3231343", "124"},          // an odd last hex digit is not decoded
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeSerialNumber(c.input), c.expected) << c.input;
}

TEST(DecodeSerialNumber, HexTextOfDigitsDecodesToTheirCharacterCodes) {
  // "41424344" is hexadecimal text for "ABCD", so it decodes rather than staying plain.
  EXPECT_EQ(DecodeSerialNumber("41424344"), "BADC");
}

TEST(SwapCharPairs, ExchangesPairsKeepsOddLastAndTrims) {
  EXPECT_EQ(SwapCharPairs("badc"), "abcd");
  EXPECT_EQ(SwapCharPairs("badce"), "abcde");
  EXPECT_EQ(SwapCharPairs(" a"), "a");
  EXPECT_EQ(SwapCharPairs("\xC3\xA4"
                          "b"),
            "b\xC3\xA4");  // pairs of characters, not bytes
}

TEST(DecodeHexSerial, NonHexPairsBecomeBlanks) {
  const SerialCase cases[] = {
      {"20204457572d4143", "WD-WCA"},
      {"4142zz4344", "BAC D"},  // "AB CD", then swapped
      {"41424", "BA"},          // odd length: last digit ignored
      {"4142434445", "BADCE"},  // odd decoded length keeps its last character
      {"plain", ""},            // two blanks, trimmed away; the odd "n" is ignored
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeHexSerial(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace kalvex

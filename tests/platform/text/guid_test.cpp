/*
 * Checks GUID text conversion. StringToGUID accepts the 8-4-4-4-12 hex form with or without braces
 * and in either case, and it returns false on bad text. It stores the bytes in text order, so the
 * first text byte lands in bytes[0] and the last in bytes[15]. GUIDToString writes upper case with
 * braces.
 */
#include "platform/text/guid.h"

#include <gtest/gtest.h>

namespace kalvex {
namespace {

TEST(Guid, TextRoundTripIsUpperCaseWithBraces) {
  GUID guid;
  ASSERT_TRUE(StringToGUID("{807c32f0-ff76-4c3e-babc-38af802bdc89}", guid));
  EXPECT_EQ(guid.bytes[0], 0x80);
  EXPECT_EQ(guid.bytes[15], 0x89);
  EXPECT_EQ(GUIDToString(guid), "{807C32F0-FF76-4C3E-BABC-38AF802BDC89}");
  GUID bare;
  ASSERT_TRUE(StringToGUID("807C32F0-FF76-4C3E-BABC-38AF802BDC89", bare));
  EXPECT_EQ(bare, guid);
}

TEST(Guid, MalformedTextIsRefusedAndLeavesTheGuid) {
  const char* cases[] = {
      "",
      "{807C32F0-FF76-4C3E-BABC-38AF802BDC89",    // missing brace
      "807C32F0-FF76-4C3E-BABC-38AF802BDC89}",    // missing brace
      "{807C32F0FF76-4C3E-BABC-38AF802BDC89A}",   // dash moved
      "{807C32F0-FF76-4C3E-BABC-38AF802BDC8G}",   // not a hex digit
      "{807C32F0-FF76-4C3E-BABC-38AF802BDC8}",    // too short
      "{807C32F0-FF76-4C3E-BABC-38AF802BDC899}",  // too long
      "(807C32F0-FF76-4C3E-BABC-38AF802BDC89)",
  };
  for (const char* text : cases) {
    GUID guid;
    // The fill pattern shows that a refused text leaves the first byte unwritten.
    guid.bytes.fill(0xAA);
    EXPECT_FALSE(StringToGUID(text, guid)) << text;
    EXPECT_EQ(guid.bytes[0], 0xAA) << text;
  }
}

}  // namespace
}  // namespace kalvex

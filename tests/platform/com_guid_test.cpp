/*
 * Tests GUID text parsing and printing, and the typed reads of ComValue. Parsing takes the 36
 * hex-and-dash characters with or without a pair of braces and stores the bytes in text order.
 * Printing gives upper case inside braces.
 */
#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/errors.h"

namespace kalvex {
namespace {

TEST(ComGuid, TextRoundTripIsUpperCaseWithBraces) {
  GUID guid;
  ASSERT_TRUE(StringToGUID("{807c32f0-ff76-4c3e-babc-38af802bdc89}", guid));
  // Byte 0 comes from the first two digits and byte 15 from the last two.
  EXPECT_EQ(guid.bytes[0], 0x80);
  EXPECT_EQ(guid.bytes[15], 0x89);
  EXPECT_EQ(GUIDToString(guid), "{807C32F0-FF76-4C3E-BABC-38AF802BDC89}");
  GUID bare;
  ASSERT_TRUE(StringToGUID("807C32F0-FF76-4C3E-BABC-38AF802BDC89", bare));
  EXPECT_EQ(bare, guid);
}

TEST(ComGuid, MalformedTextIsRefusedAndLeavesTheGuid) {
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
    // Prefilling with 0xAA shows that a refused parse leaves byte 0 unchanged.
    guid.bytes.fill(0xAA);
    EXPECT_FALSE(StringToGUID(text, guid)) << text;
    EXPECT_EQ(guid.bytes[0], 0xAA) << text;
  }
}

// Each accessor accepts only the type its factory made, and I4 1 differs from UI4 1.
TEST(ComValue, TypedReadsRaiseOnAnotherType) {
  EXPECT_EQ(ComValue::I4(-5).AsI4(), -5);
  EXPECT_EQ(ComValue::UI4(4000000000u).AsUI4(), 4000000000u);
  EXPECT_EQ(ComValue::I8(-1LL << 40).AsI8(), -1LL << 40);
  EXPECT_EQ(ComValue::R8(0.25).AsR8(), 0.25);
  EXPECT_TRUE(ComValue::Bool(true).AsBool());
  EXPECT_EQ(ComValue::BStr("x").AsBStr(), "x");
  EXPECT_EQ(ComValue().type(), VarType::VT_EMPTY);
  EXPECT_THROW(ComValue::I4(1).AsUI4(), Exception);
  EXPECT_THROW(ComValue::UI4(1).AsI4(), Exception);
  EXPECT_THROW(ComValue::Bool(true).AsI4(), Exception);
  EXPECT_THROW(ComValue::BStr("1").AsI8(), Exception);
  EXPECT_THROW(ComValue().AsBStr(), Exception);
  EXPECT_NE(ComValue::I4(1), ComValue::UI4(1));
}

}  // namespace
}  // namespace kalvex

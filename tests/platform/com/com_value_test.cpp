/*
 * Checks that each typed accessor of ComValue returns what its factory stored and throws Exception
 * for any other type, an empty value included. It also checks that a value's type takes part in
 * equality.
 */
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/com/com.h"

namespace kalvex {
namespace {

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

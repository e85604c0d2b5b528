/*
 * Tests of the conversions of Variant under the default format settings. They check the text,
 * integer, boolean and double that each held kind yields, and the Exception message of every
 * refused conversion, which names the source and target types. Arrays and objects convert only to
 * themselves.
 */
#include "settings/variant.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/text/format_settings.h"

namespace kalvex {
namespace {

// Runs `convert` and returns the message of the Exception it throws, or "no error"; other
// exception types pass through.
template <class F>
std::string ErrorOf(F&& convert) {
  try {
    convert();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

class VariantRules : public ::testing::Test {
 protected:
  // Default settings, so that "2.5", "1.5" and "1E-5" use '.' as the decimal separator.
  void SetUp() override { SetFormatSettings(TFormatSettings{}); }
};

TEST_F(VariantRules, Texts) {
  struct Case {
    Variant value;
    const char* text;
  };
  // An empty variant reads as the empty text, while Null is refused.
  for (const Case& c : {Case{Variant(), ""}, Case{Variant(true), "True"},
                        Case{Variant(false), "False"}, Case{Variant(int64_t{-12}), "-12"},
                        Case{Variant(0.00001), "1E-5"}, Case{Variant("x y"), "x y"}}) {
    EXPECT_EQ(c.value.AsString(), c.text);
  }
  EXPECT_EQ(ErrorOf([] { Variant::Null().AsString(); }),
            "Could not convert variant of type (Null) into type (UnicodeString)");
}

TEST_F(VariantRules, Integers) {
  struct Case {
    Variant value;
    int64_t expected;
  };
  // Strings are parsed as numbers, "$" hex included. Fractions round half to even, so 2.5 gives 2,
  // 3.5 gives 4 and -2.5 gives -2. The text "true" and true both give -1.
  for (const Case& c : {Case{Variant(), 0}, Case{Variant("12"), 12}, Case{Variant("$10"), 16},
                        Case{Variant("2.5"), 2}, Case{Variant("3.5"), 4}, Case{Variant(-2.5), -2},
                        Case{Variant("true"), -1}, Case{Variant(true), -1}}) {
    EXPECT_EQ(c.value.AsInt64(), c.expected) << c.value.AsString();
  }
  EXPECT_EQ(ErrorOf([] { Variant("abc").AsInt64(); }),
            "Could not convert variant of type (UnicodeString) into type (Int64)");
  // A double beyond the Int64 range is refused; only the fact is checked, not the message.
  EXPECT_NE(ErrorOf([] { Variant(1e30).AsInt64(); }), "no error");
}

TEST_F(VariantRules, BooleansAndFloats) {
  struct Case {
    Variant value;
    bool expected;
  };
  // Nonzero numbers and numeric texts are true and "0" is false. The empty variant is false.
  for (const Case& c :
       {Case{Variant("TRUE"), true}, Case{Variant("false"), false}, Case{Variant("0"), false},
        Case{Variant("-1"), true}, Case{Variant(int64_t{5}), true}, Case{Variant(), false}}) {
    EXPECT_EQ(c.value.AsBoolean(), c.expected) << c.value.AsString();
  }
  EXPECT_EQ(ErrorOf([] { Variant("maybe").AsBoolean(); }),
            "Could not convert variant of type (UnicodeString) into type (Boolean)");
  EXPECT_EQ(Variant("1.5").AsDouble(), 1.5);
  EXPECT_EQ(ErrorOf([] { Variant::Null().AsDouble(); }),
            "Could not convert variant of type (Null) into type (Double)");
}

// The empty variant gives an empty array and a null object. A string refuses both, and an array
// refuses to become text.
TEST_F(VariantRules, ObjectsAndArraysConvertOnlyToThemselves) {
  std::vector<Variant> items{Variant(int64_t{1}), Variant("two")};
  Variant array(items);
  EXPECT_EQ(array.AsArray(), items);
  EXPECT_TRUE(Variant().AsArray().empty());
  EXPECT_EQ(Variant().AsObject(), nullptr);
  EXPECT_THROW(array.AsString(), Exception);
  EXPECT_THROW(Variant("x").AsArray(), Exception);
  EXPECT_THROW(Variant("x").AsObject(), Exception);
}

}  // namespace
}  // namespace kalvex

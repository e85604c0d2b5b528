/*
 * Checks the Delphi-style integer parsers. TryStrToInt and TryStrToInt64 return an empty optional
 * on any bad text, the Def variants return the given default instead, and StrToInt throws an
 * Exception naming the text. Leading spaces, a sign and the hex prefixes $, x, X and 0x are
 * accepted. A tab, trailing characters or a value outside the type's range are not.
 */
#include "platform/text/str_to_int.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.h"

namespace kalvex {
namespace {

TEST(StrToInt, AcceptsDelphiIntegerTexts) {
  struct Case {
    std::string text;
    std::optional<int32_t> value;
  };
  // Hex is range-checked as a magnitude, so $80000000 is refused for a 32-bit value while
  // -$80000000 gives INT32_MIN.
  const std::vector<Case> cases = {
      {"12", 12},
      {"-7", -7},
      {"+7", 7},
      {"   42", 42},
      {"007", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"x1F", 31},
      {"X10", 16},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"-0x10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"-$80000000", INT32_MIN},
      {"-0", 0},
      {"12 ", std::nullopt},  // nothing may follow the digits
      {" 12a", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
      {"\t12", std::nullopt},
      {"--1", std::nullopt},
      {"- 1", std::nullopt},
      {"$G", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TryStrToInt(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST(StrToInt, Int64UsesTheWiderRange) {
  struct Case {
    std::string text;
    std::optional<int64_t> value;
  };
  // Hex text does not wrap either: $FFFFFFFFFFFFFFFF is refused rather than read as -1.
  const std::vector<Case> cases = {
      {"2147483648", int64_t{2147483648}},   {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},   {"$7FFFFFFFFFFFFFFF", INT64_MAX},
      {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
      {"$FFFFFFFFFFFFFFFF", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TryStrToInt64(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST(StrToInt, DefaultsAndErrors) {
  EXPECT_EQ(StrToIntDef("abc", -1), -1);
  // The default is used only on failure, so a valid hex text still parses.
  EXPECT_EQ(StrToIntDef("$FF", -1), 255);
  EXPECT_EQ(StrToInt64Def("", 5), 5);
  EXPECT_EQ(StrToInt(" -3"), -3);
  try {
    StrToInt("12 ");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "'12 ' is not a valid integer value");
  }
}

}  // namespace
}  // namespace kalvex

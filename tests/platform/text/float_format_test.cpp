/*
 * Checks the conversion of doubles to text and back. FloatToStrGeneral and FloatToStrF are checked
 * against tables of expected strings, TryStrToFloat against texts it must accept and refuse, and
 * the invariant and raising variants on their own. Most tests pass a TFormatSettings explicitly,
 * so they don't depend on the process settings. The invariant and StrToFloat tests instead change
 * the process-wide settings through SetFormatSettings, and the invariant test saves and restores
 * them around its checks.
 */
#include "platform/text/float_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/errors.h"

namespace kalvex {
namespace {

// Comma as decimal separator and point as thousands separator. Every other field keeps the
// TFormatSettings default, so the currency string and patterns are still the default ones here.
TFormatSettings German() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  return fs;
}

TEST(FloatFormat, GeneralFormatTable) {
  struct Case {
    double value;
    int precision;
    std::string text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The cases pin the switch between fixed and exponent form: 0.0001 stays fixed while 0.00001
  // becomes 1E-5. With precision 15, the 15-digit 123456789012345 stays fixed while the 16-digit
  // 1234567890123456 goes to exponent form, rounded to 15 digits as 1.23456789012346E15. Negative
  // zero prints as plain 0, and a precision above 18 behaves as 18.
  const std::vector<Case> cases = {
      {0, 15, "0"},
      {-0.0, 15, "0"},
      {1, 15, "1"},
      {0.1, 15, "0.1"},
      {0.1 + 0.2, 15, "0.3"},
      {-2.5, 15, "-2.5"},
      {300000, 15, "300000"},
      {0.0001, 15, "0.0001"},
      {0.00001, 15, "1E-5"},
      {0.00015, 15, "0.00015"},
      {-0.000015, 15, "-1.5E-5"},
      {1.5e-7, 15, "1.5E-7"},
      {1e20, 15, "1E20"},
      {-1e20, 15, "-1E20"},
      {1.25e300, 15, "1.25E300"},
      {1.7976931348623157e308, 15, "1.79769313486232E308"},
      {5e-324, 15, "4.94065645841247E-324"},  // smallest subnormal
      {123456789012345.0, 15, "123456789012345"},
      {1234567890123456.0, 15, "1.23456789012346E15"},
      {1e15, 15, "1E15"},  // exponent 16 is above the precision
      {999999999999999.0, 15, "999999999999999"},
      {9.9999999999999999, 15, "10"},  // rounding carries into a new digit
      {9.9999999999999996, 15, "10"},
      {9.999999999999995, 15, "9.99999999999999"},  // the double lies just below the half
      {0.99999999999999994, 15, "1"},
      {-9.99999999999999999, 15, "-10"},
      {2.0 / 3.0, 15, "0.666666666666667"},
      {2.0 / 3.0, 7, "0.6666667"},
      {1234567.0, 7, "1234567"},
      {12345678.0, 7, "1.234568E7"},
      {3.14159f, 7, "3.14159"},
      {0.1, 18, "0.100000000000000006"},  // 18 digits show the binary value
      {0.1, 40, "0.100000000000000006"},  // capped at 18
      {std::nan(""), 15, "NAN"},
      {inf, 15, "INF"},
      {-inf, 15, "-INF"},
  };
  // Default-constructed settings give the point as decimal separator that the expected texts
  // require.
  const TFormatSettings fs;
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStrGeneral(c.value, c.precision, fs), c.text)
        << c.value << " with precision " << c.precision;
  }
}

TEST(FloatFormat, FloatFormatsTable) {
  struct Case {
    double value;
    TFloatFormat format;
    int precision, digits;
    std::string text;
  };
  // ffExponent prints precision significant digits and pads the exponent to at least digits
  // places, so 2 gives E+00 while 1 still gives E+300. ffFixed, ffNumber and ffCurrency take
  // digits as places after the separator, and ffFixed drops to exponent form when the integer part
  // has more digits than precision, as 1e20 does with 18. Rounding works on the exact binary
  // value: 0.125 rounds up to 0.13, but 2.675, stored slightly below, rounds down to 2.67. A value
  // like -0.001 that rounds to zero loses its sign.
  const std::vector<Case> cases = {
      {100, ffExponent, 15, 3, "1.00000000000000E+002"},
      {-0.00123, ffExponent, 3, 3, "-1.23E-003"},
      {0, ffExponent, 4, 2, "0.000E+00"},
      {1e300, ffExponent, 2, 1, "1.0E+300"},
      {2.5, ffFixed, 18, 0, "3"},  // exact halves go away from zero
      {-2.5, ffFixed, 18, 0, "-3"},
      {0.125, ffFixed, 18, 2, "0.13"},
      {2.675, ffFixed, 18, 2, "2.67"},  // the double lies below the half
      {-0.001, ffFixed, 18, 2, "0.00"},
      {1234567.891, ffFixed, 18, 1, "1234567.9"},
      {0.5, ffFixed, 18, 0, "1"},
      {0.05, ffFixed, 18, 1, "0.1"},
      {1e20, ffFixed, 18, 2, "1.00000000000000000E+020"},
      {1234567.891, ffNumber, 18, 2, "1,234,567.89"},
      {-999.999, ffNumber, 18, 2, "-1,000.00"},
      {123, ffNumber, 18, 0, "123"},
      {0.5, ffNumber, 18, 3, "0.500"},
      {1234.5, ffCurrency, 18, 2, "$1,234.50"},
      {-1234.5, ffCurrency, 18, 2, "($1,234.50)"},
      {125, ffGeneral, 2, 0, "1.3E2"},  // three digits before the separator exceed two
      {1.125, ffGeneral, 3, 0, "1.13"},
  };
  const TFormatSettings fs;
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, fs), c.text)
        << c.value << " format " << c.format;
  }
}

// The amount is grouped with the German point and comma, and the currency string comes from the
// settings rather than being fixed.
TEST(FloatFormat, CurrencyFollowsTheSettingsPatterns) {
  TFormatSettings fs = German();
  fs.CurrencyString = "\xE2\x82\xAC";  // euro sign
  fs.CurrencyFormat = 3;               // "1 $"
  fs.NegCurrFormat = 8;                // "-1 $"
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 18, 2, fs), "1.234,50 \xE2\x82\xAC");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 18, 2, fs), "-1.234,50 \xE2\x82\xAC");
  // An amount that rounds to zero is shown with the positive pattern, without a minus.
  EXPECT_EQ(FloatToStrF(-0.001, ffCurrency, 18, 2, fs), "0,00 \xE2\x82\xAC");
}

// The general format uses the given decimal separator in both plain and exponent form but never
// inserts the thousands separator, so 1234.5 stays 1234,5.
TEST(FloatFormat, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(FloatToStrGeneral(1234.5, 15, German()), "1234,5");
  EXPECT_EQ(FloatToStrGeneral(1.5e-7, 15, German()), "1,5E-7");
  EXPECT_EQ(FloatToStrGeneral(0.0001, 15, German()), "0,0001");
}

// Surrounding spaces, a sign, a missing integer or fraction part and an exponent are accepted.
// Thousands separators, hex, trailing text and doubled signs are not. An exponent that underflows
// reads as 0 and succeeds, while one that overflows, such as 1e400, fails.
TEST(FloatFormat, ParsesWithTheSettingsSeparator) {
  struct Case {
    std::string text;
    bool german;
    bool ok;
    double value;
  };
  const std::vector<Case> cases = {
      {"1.5", false, true, 1.5},
      {"  -1.5  ", false, true, -1.5},
      {"+2", false, true, 2},
      {"1E-5", false, true, 1e-5},
      {"1.5e+3", false, true, 1500},
      {".5", false, true, 0.5},
      {"5.", false, true, 5},
      {"0.1", false, true, 0.1},
      {"1,5", true, true, 1.5},
      {"1e-400", false, true, 0},
      {"INF", false, true, std::numeric_limits<double>::infinity()},
      {"-INF", false, true, -std::numeric_limits<double>::infinity()},
      {"1.5", true, false, 0},  // the other separator is no number
      {"1,5", false, false, 0},
      {"1,000", false, false, 0},
      {"", false, false, 0},
      {"  ", false, false, 0},
      {".", false, false, 0},
      {"-", false, false, 0},
      {"1E", false, false, 0},
      {"E5", false, false, 0},
      {"1.5x", false, false, 0},
      {"+-1", false, false, 0},
      {"0x10", false, false, 0},
      {"1e400", false, false, 0},
      {"nan(1)", false, false, 0},
  };
  for (const auto& c : cases) {
    // This is a sentinel that no case produces, so a failed parse can be shown to leave the output
    // untouched.
    double value = -123;
    const bool ok = TryStrToFloat(c.text, value, c.german ? German() : TFormatSettings{});
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    if (ok && c.ok) {
      EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
    if (!ok) {
      EXPECT_EQ(value, -123) << "'" << c.text << "' changed the value";
    }
  }
  // NaN is checked with std::isnan because it never compares equal to itself, so it cannot sit in
  // the table above.
  double nan_value = 0;
  EXPECT_TRUE(TryStrToFloat("NAN", nan_value, TFormatSettings{}));
  EXPECT_TRUE(std::isnan(nan_value));
}

// Precision 18 is the cap of FloatToStrGeneral and gives enough digits for the German text to read
// back as the same double. EXPECT_DOUBLE_EQ allows a difference of up to four units in the last
// place.
TEST(FloatFormat, GeneralTextReadsBackToTheSameValue) {
  const TFormatSettings fs = German();
  for (double v : {0.1, -2.5e-9, 1e20, 123456.789, 1.0 / 3.0}) {
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(FloatToStrGeneral(v, 18, fs), back, fs));
    EXPECT_DOUBLE_EQ(back, v);
  }
}

// The texts that pass between processes ignore the process's own separators.
TEST(FloatFormat, InvariantTextKeepsThePointUnderACommaRegion) {
  // The process settings are saved here and restored at the end, because this test replaces them
  // with German ones that would otherwise reach later tests.
  const TFormatSettings saved = FormatSettings();
  SetFormatSettings(German());
  const std::pair<double, const char*> written[] = {{0.99, "0.99"},
                                                    {-1, "-1"},
                                                    {1234.5, "1234.5"},
                                                    {1e20, "1E20"},
                                                    {1.0 / 3.0, "0.333333333333333"}};
  // The invariant writer prints a point and the 15-digit general form regardless of the German
  // process settings, so one third shows 15 significant digits.
  for (const auto& [value, text] : written) EXPECT_EQ(FloatToInvariantStr(value), text) << text;
  // The invariant reader refuses both comma forms and accepts surrounding spaces, so " 1E20 "
  // parses.
  const std::pair<const char*, bool> read[] = {
      {"0.99", true}, {"0,99", false}, {"1.234,5", false}, {" 1E20 ", true}};
  for (const auto& [text, ok] : read) {
    double value = 0;
    EXPECT_EQ(TryInvariantStrToFloat(text, value), ok) << text;
  }
  SetFormatSettings(saved);
}

TEST(FloatFormat, StrToFloatRaisesOnBadText) {
  // StrToFloat reads the process settings, so they are reset to the defaults first in case an
  // earlier test left others in place.
  SetFormatSettings(TFormatSettings{});
  EXPECT_EQ(StrToFloat("2.25"), 2.25);
  try {
    StrToFloat("abc");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The message quotes the rejected text inside single quotes.
    EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
  }
}

}  // namespace
}  // namespace kalvex

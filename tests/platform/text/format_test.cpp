/*
 * Checks Format, which expands %-specifiers from a list of FormatArg values. It covers each type
 * letter with its width, precision and argument, argument indexes and star arguments, pointers,
 * the separators of explicit and process settings, and the exception thrown for a bad specifier or
 * a mismatched argument. All error cases expect one message built from the format text.
 */
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/errors.h"

namespace kalvex {
namespace {

// The tables share this struct. Text is left empty in the error cases, where only the exception is
// checked.
struct Case {
  std::string format;
  std::vector<FormatArg> args;
  std::string text;
};

// Besides the swapped separators, patterns 3 and 8 put the currency string after the amount, so
// -1234.5 formatted with %m gives "-1.234,50 EUR".
TFormatSettings German() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.CurrencyString = "EUR";
  fs.CurrencyFormat = 3;
  fs.NegCurrFormat = 8;
  return fs;
}

TEST(Format, ConvertsEveryType) {
  // A 32-bit argument is shown unsigned or in hex as 32 bits, so -1 with %u gives 4294967295,
  // while a 64-bit one gives 16 hex digits. Precision on %d pads with zeros after the sign.
  // Precision on %s counts UTF-16 units, so %.1s cannot take half of an emoji's surrogate pair and
  // yields nothing.
  const std::vector<Case> cases = {
      {"%d", {42}, "42"},
      {"%d", {-42LL}, "-42"},
      {"%5d|", {42}, "   42|"},
      {"%-5d|", {42}, "42   |"},
      {"%.3d", {7}, "007"},
      {"%.3d", {-7}, "-007"},
      {"%.1d", {123}, "123"},
      {"%d", {INT64_MIN}, "-9223372036854775808"},
      {"%u", {4000000000u}, "4000000000"},
      {"%u", {-1}, "4294967295"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%x", {-2147467259}, "80004005"},
      {"%x", {-5000000000LL}, "FFFFFFFED5FA0E00"},
      {"%s", {"abc"}, "abc"},
      {"%-5s|", {"ab"}, "ab   |"},
      {"%5s|", {"ab"}, "   ab|"},
      {"%.2s", {"abc"}, "ab"},
      {"%.5s", {"abc"}, "abc"},
      {"%.2s", {"\xC3\xA4\xC3\xB6\xC3\xBC"}, "\xC3\xA4\xC3\xB6"},  // characters, not bytes
      {"%-3s|", {"\xC3\xA4"}, "\xC3\xA4  |"},
      {"%.1s", {"\xF0\x9F\x98\x80x"}, ""},  // a surrogate pair is two units
      {"%.2s", {"\xF0\x9F\x98\x80x"}, "\xF0\x9F\x98\x80"},
      {"%s_%s_%s.dat", {"Model", "Serial", std::string("x")}, "Model_Serial_x.dat"},
      {"%d\xC2\xB0"
       "C (%s RAW)",
       {38, "0x26"},
       "38\xC2\xB0"
       "C (0x26 RAW)"},
      {"%.1f", {2.25}, "2.3"},
      {"%f", {-1.0}, "-1.00"},
      {"%.0f", {0.5}, "1"},
      {"%e", {100.0}, "1.00000000000000E+002"},
      {"%.3e", {-0.0012345}, "-1.23E-003"},
      {"%g", {0.1 + 0.2}, "0.3"},
      {"%g", {1e20}, "1E20"},
      {"%.3g", {2.0 / 3.0}, "0.667"},
      {"%.2n", {1234567.891}, "1,234,567.89"},
      {"%n", {-1000.0}, "-1,000.00"},
      {"%m", {-1234.5}, "($1,234.50)"},
      {"%.0m", {1234.5}, "$1,235"},
      {"%f", {std::nan("")}, "NAN"},
      {"%8.2f|", {3.14159}, "    3.14|"},
      {"100%%", {}, "100%"},
      {"%D %S %X", {10, "a", 10}, "10 a A"},  // type letters in either case
      {"", {}, ""},
  };
  const TFormatSettings fs;
  for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.args, fs), c.text) << c.format;
}

TEST(Format, IndexesAndStarsPickArguments) {
  // An index sets where argument numbering goes on, and a star takes the next argument as width or
  // precision. In "%1:*d" the index picks 3 as the width and 5 follows as the value, giving "
  // 5|".
  const std::vector<Case> cases = {
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%1:s %s", {"a", "b", "c"}, "b c"},  // numbering goes on after an index
      {"%0:s%0:s", {"x"}, "xx"},
      {"%*d|", {4, 7}, "   7|"},
      {"%-*d|", {4, 7}, "7   |"},
      {"%.*f", {3, 1.0}, "1.000"},
      {"%*.*f|", {6, 1, 2.5}, "   2.5|"},
      {"%1:*d|", {0, 3, 5}, "  5|"},
  };
  const TFormatSettings fs;
  for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.args, fs), c.text) << c.format;
}

TEST(Format, PointerShowsEveryHexDigit) {
  const void* p = reinterpret_cast<const void*>(uintptr_t{0xAB});
  const std::string text = Format("%p", {p});
  // The pointer is zero-padded to two hex digits per byte, so only the tail is compared and the
  // test holds for any pointer size.
  EXPECT_EQ(text.size(), sizeof(void*) * 2);
  EXPECT_EQ(text.substr(text.size() - 3), "0AB");
}

TEST(Format, UsesTheGivenSeparators) {
  const std::vector<Case> cases = {
      {"%.2n", {1234567.891}, "1.234.567,89"},
      {"%.1f", {2.25}, "2,3"},
      {"%g", {1.5e-7}, "1,5E-7"},
      {"%m", {-1234.5}, "-1.234,50 EUR"},
      {"%d", {1234567}, "1234567"},  // integers are never grouped
  };
  const TFormatSettings fs = German();
  for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.args, fs), c.text) << c.format;
}

TEST(Format, ProcessSettingsApplyWithoutExplicitOnes) {
  // The overload without settings uses the process-wide ones, which are reset to the defaults
  // afterwards.
  SetFormatSettings(German());
  EXPECT_EQ(Format("%.2f", {1.5}), "1,50");
  SetFormatSettings(TFormatSettings{});
  EXPECT_EQ(Format("%.2f", {1.5}), "1.50");
}

TEST(Format, BadSpecifiersAndArgumentsRaise) {
  const std::vector<Case> cases = {
      {"%d", {1.5}, ""},  // float for an integer type
      {"%f", {1}, ""},    // integer for a float type
      {"%s", {1}, ""},       {"%d", {"1"}, ""},
      {"%p", {1}, ""},       {"%d %d", {1}, ""},  // missing argument
      {"%2:d", {1, 2}, ""},                       // index past the arguments
      {"%", {}, ""},                              // unterminated
      {"%5", {1}, ""},       {"%k", {1}, ""},     // unknown type
      {"%*d", {"x", 1}, ""},
  };
  for (const auto& c : cases) {
    try {
      Format(c.format, c.args, TFormatSettings{});
      // ADD_FAILURE is non-fatal, so the loop goes on to the remaining cases.
      ADD_FAILURE() << "no exception for " << c.format;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Format '" + c.format + "' invalid or incompatible with argument");
    }
  }
}

}  // namespace
}  // namespace kalvex

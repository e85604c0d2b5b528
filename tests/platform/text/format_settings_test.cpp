/*
 * Checks how the locale is turned into TFormatSettings. It covers the translation of strftime date
 * and time patterns into Delphi pattern letters, the values read under the C locale, and the
 * process-wide settings being replaced by SetFormatSettings and re-read from the current locale by
 * ReloadFormatSettings.
 */
#include "platform/text/format_settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace kalvex {
namespace {

TEST(FormatSettings, StrftimePatternsBecomeDelphiPatterns) {
  struct Case {
    std::string strftime, delphi;
  };
  // Minutes become nn so they are not taken for months. No-padding forms such as %e, %-m and %k
  // become single letters, %p becomes ampm, and non-ASCII bytes pass through unquoted.
  const std::vector<Case> cases = {
      {"%m/%d/%y", "mm/dd/yyyy"},  // two-digit years are widened
      {"%m/%d/%Y", "mm/dd/yyyy"},
      {"%d.%m.%Y", "dd.mm.yyyy"},
      {"%Y-%m-%d", "yyyy-mm-dd"},
      {"%F", "yyyy-mm-dd"},
      {"%D", "mm/dd/yyyy"},
      {"%e/%-m/%Y", "d/m/yyyy"},
      {"%-H:%M", "h:nn"},
      {"%H:%M:%S", "hh:nn:ss"},
      {"%T", "hh:nn:ss"},
      {"%I:%M:%S %p", "hh:nn:ss ampm"},
      {"%r", "hh:nn:ss ampm"},
      {"%k.%M", "h.nn"},
      {"%a %d %b %Y", "ddd dd mmm yyyy"},
      {"%Hh%M", "hh\"h\"nn"},  // literal letters are quoted
      {"%Y\xE5\xB9\xB4%m", "yyyy\xE5\xB9\xB4mm"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DelphiPatternFromStrftime(c.strftime), c.delphi) << c.strftime;
}

TEST(FormatSettings, CLocaleGivesDelphiLikeDefaults) {
  // The string returned by setlocale may be overwritten by the next call, so it is copied before
  // the locale is switched.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  const TFormatSettings fs = ReadFormatSettingsFromLocale();
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.DateSeparator, '/');
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.ShortDateFormat, "mm/dd/yyyy");
  EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(fs.TimeAMString, "AM");
  EXPECT_EQ(fs.TimePMString, "PM");
  EXPECT_EQ(fs.CurrencyString, "$");
  EXPECT_EQ(fs.LongMonthNames[0], "January");
  EXPECT_EQ(fs.ShortDayNames[0], "Sun");
}

TEST(FormatSettings, SetReplacesAndReloadRestoresTheLocale) {
  TFormatSettings german;
  german.DecimalSeparator = ',';
  german.ThousandSeparator = '.';
  SetFormatSettings(german);
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(FormatSettings().ThousandSeparator, '.');
  std::setlocale(LC_ALL, "C");
  const TFormatSettings& reloaded = ReloadFormatSettings();
  EXPECT_EQ(reloaded.DecimalSeparator, '.');
  // The reload returns a reference to the same object that FormatSettings() returns.
  EXPECT_EQ(&reloaded, &FormatSettings());
}

}  // namespace
}  // namespace kalvex

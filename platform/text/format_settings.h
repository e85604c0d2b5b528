#pragma once
// Regional settings, taken from the process locale (LC_NUMERIC, LC_TIME) the
// first time they are asked for; programs call setlocale(LC_ALL, "") at start.

#include <array>
#include <string>
#include <string_view>

namespace kalvex {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';  // 0 when the locale groups no digits
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "M/d/yyyy";  // Delphi pattern letters (d, m, y)
  std::string LongTimeFormat = "h:nn:ss";    // Delphi pattern letters (h, n, s, am/pm)
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  // Money amounts (Format's "m"): the symbol, where it stands for positive amounts
  // (0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"), the layout of negative ones (Windows' 16
  // patterns, 0 "($1)", 1 "-$1", ...) and the default count of decimals.
  std::string CurrencyString = "$";
  unsigned char CurrencyFormat = 0;
  unsigned char NegCurrFormat = 0;
  unsigned char CurrencyDecimals = 2;
  // Names for the patterns mmm, mmmm, ddd and dddd; days start with Sunday.
  std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
  std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
};

// The process-wide settings; read from the locale once, then cached.
const TFormatSettings& FormatSettings();
// Re-reads the process locale (after setlocale) and returns the new settings.
const TFormatSettings& ReloadFormatSettings();
// Replaces the process-wide settings; tests use it to pin a region.
void SetFormatSettings(const TFormatSettings& settings);

// The settings the current process locale gives, without touching the cached ones.
TFormatSettings ReadFormatSettingsFromLocale();
// Turns a strftime pattern ("%d.%m.%Y", "%H:%M:%S") into Delphi pattern letters
// ("dd.mm.yyyy", "hh:nn:ss"); literal letters are quoted.
std::string DelphiPatternFromStrftime(std::string_view pattern);

}  // namespace kalvex

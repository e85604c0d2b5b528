#pragma once
// Regional settings, taken from the process locale (LC_NUMERIC, LC_TIME) the
// first time they are asked for; programs call setlocale(LC_ALL, "") at start.

#include <string>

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
};

// The process-wide settings; read from the locale once, then cached.
const TFormatSettings& FormatSettings();
// Re-reads the process locale (after setlocale) and returns the new settings.
const TFormatSettings& ReloadFormatSettings();
// Replaces the process-wide settings; tests use it to pin a region.
void SetFormatSettings(const TFormatSettings& settings);

}  // namespace kalvex

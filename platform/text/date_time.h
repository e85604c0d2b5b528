#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.
// Formatting and parsing follow the regional settings' short date and long time formats.

#include <string>
#include <string_view>

#include "platform/text/format_settings.h"

namespace kalvex {

using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day);              // raises on an invalid date
TDateTime EncodeTime(int hour, int minute, int second, int ms);  // raises on an invalid time
// Values outside 0001-01-01 .. 9999-12-31 (or not finite) decode as all zeros.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms);
TDateTime Now();  // local time
// Joins a date and a time of day; before 1899-12-30 the time counts away from zero.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
// 1 for Sunday to 7 for Saturday; 0 outside the valid range.
int DayOfWeek(TDateTime value);

// Delphi's FormatDateTime pattern language (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy,
// h, hh, n, nn, s, ss, z, zzz, am/pm, "/" and ":" as the separators, quoted text).
std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs);

std::string DateToStr(TDateTime value, const TFormatSettings& fs);
std::string TimeToStr(TDateTime value, const TFormatSettings& fs);
// The date, then a blank and the time unless the time of day is exactly midnight.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs);

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& fs);
bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs);

}  // namespace kalvex

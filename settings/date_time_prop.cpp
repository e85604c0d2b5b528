/*
 * Shows and parses a date-time property through the user's format settings. The type fixed at
 * construction chooses time-only, date-only or full conversion.
 */
#include "settings/date_time_prop.h"

#include "platform/text/format_settings.h"

namespace kalvex {

TdvDateTimeProp::TdvDateTimeProp(TdvRTTIList* AOwner, PPropInfo APropInfo,
                                 TdvDateTimeType ADateTimeType)
    : TdvStandardProp(AOwner, APropInfo), FDateTimeType(ADateTimeType) {}

// The stored float is the date-time value itself; it is read as a double and written back as a
// double variant.
TDateTime TdvDateTimeProp::DateTime() const { return ReadProp().AsDouble(); }

void TdvDateTimeProp::SetDateTime(TDateTime value) { WriteProp(Variant(value)); }

std::string TdvDateTimeProp::GetValue() {
  const TFormatSettings& fs = FormatSettings();
  switch (FDateTimeType) {
    case dttTime:
      return TimeToStr(DateTime(), fs);
    case dttDate:
      return DateToStr(DateTime(), fs);
    // dttDateTime, and any other value, uses the full date and time form.
    default:
      return DateTimeToStr(DateTime(), fs);
  }
}

void TdvDateTimeProp::SetValue(const std::string& Value) {
  const TFormatSettings& fs = FormatSettings();
  TDateTime parsed = 0;
  bool ok = false;
  switch (FDateTimeType) {
    case dttTime:
      ok = TryStrToTime(Value, parsed, fs);
      break;
    case dttDate:
      ok = TryStrToDate(Value, parsed, fs);
      break;
    default:
      ok = TryStrToDateTime(Value, parsed, fs);
      break;
  }
  if (ok) SetDateTime(parsed);
}

}  // namespace kalvex

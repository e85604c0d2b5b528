#pragma once
// TdvDateTimeProp: float properties of the types TDateTime, TDate and TTime,
// as text in the user's date and time formats.

#include <string>

#include "platform/text/date_time.h"
#include "settings/standard_prop.h"

namespace kalvex {

enum TdvDateTimeType : uint8_t { dttTime, dttDate, dttDateTime };

class TdvDateTimeProp : public TdvStandardProp {
 public:
  TdvDateTimeProp(TdvRTTIList* AOwner, PPropInfo APropInfo, TdvDateTimeType ADateTimeType);

  TdvDateTimeType DateTimeType() const { return FDateTimeType; }
  TDateTime DateTime() const;
  void SetDateTime(TDateTime value);

  std::string GetValue() override;
  // A text that does not parse leaves the property unchanged and raises nothing.
  void SetValue(const std::string& Value) override;

 private:
  TdvDateTimeType FDateTimeType;
};

}  // namespace kalvex

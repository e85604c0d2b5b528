#pragma once
// Standard routines kept beside the builtin table: dates and times, float formats, Boolean
// text. Each has the table's signature.

#include "script/builtins.h"

namespace kalvex::script {

#define KALVEX_SCRIPT_MORE_BUILTINS(X)                                                         \
  X(NowFn)                                                                                     \
  X(DateFn) X(TimeFn) X(DateToStrFn) X(TimeToStrFn) X(DateTimeToStrFn) X(FormatDateTimeFn)     \
      X(EncodeDateFn) X(EncodeTimeFn) X(DecodeDateFn) X(DecodeTimeFn) X(DayOfWeekFn)           \
          X(StrToDateFn) X(StrToTimeFn) X(StrToDateTimeFn) X(StrToDateDefFn) X(StrToTimeDefFn) \
              X(StrToDateTimeDefFn) X(FormatFloatFn) X(FloatToStrFFn) X(StrToBoolFn)           \
                  X(StrToBoolDefFn)

#define KALVEX_DECLARE_BUILTIN(name) Value name(Value* a, int argc, ExecContext& ctx);
KALVEX_SCRIPT_MORE_BUILTINS(KALVEX_DECLARE_BUILTIN)
#undef KALVEX_DECLARE_BUILTIN

}  // namespace kalvex::script

// Date, time and conversion routines of the standard library, on the platform's date layer.

#include "script/builtins_more.h"

#include <algorithm>
#include <cmath>

#include "platform/base/errors.h"
#include "platform/text/date_time.h"
#include "platform/text/float_format.h"
#include "platform/text/text_compare.h"
#include "script/format_float.h"

namespace kalvex::script {

namespace {

const std::string& S(const Value& v) { return v.AsString(); }

// Stores into a var parameter of an integer type.
void Put(const Value& ref, int64_t v) { Deref(ref) = Value::I(v); }

// Runs one of the platform's Try parsers with the current format settings. On failure it raises
// the Exception a script can catch, for example "'31/02/x' is not a valid date"; `what` only fills
// in that message.
TDateTime ParseOrRaise(const std::string& text,
                       bool (*parse)(std::string_view, TDateTime&, const TFormatSettings&),
                       const char* what) {
  TDateTime v = 0;
  if (!parse(text, v, FormatSettings())) throw Exception("'" + text + "' is not a valid " + what);
  return v;
}

}  // namespace

Value NowFn(Value*, int, ExecContext&) { return Value::F(Now()); }
// The whole-day part of the current date-time: floor of 45000.75 gives 45000.
Value DateFn(Value*, int, ExecContext&) { return Value::F(std::floor(Now())); }
// The fraction left after dropping whole days: 45000.75 gives 0.75.
Value TimeFn(Value*, int, ExecContext&) {
  TDateTime now = Now();
  return Value::F(now - std::floor(now));
}
Value DateToStrFn(Value* a, int, ExecContext&) {
  return Value::S(DateToStr(a[0].f(), FormatSettings()));
}
Value TimeToStrFn(Value* a, int, ExecContext&) {
  return Value::S(TimeToStr(a[0].f(), FormatSettings()));
}
Value DateTimeToStrFn(Value* a, int, ExecContext&) {
  return Value::S(DateTimeToStr(a[0].f(), FormatSettings()));
}
// A short format pattern can expand into a long result, so the output is checked against the
// length limit and charged to the run's string budget before it becomes a script value; passing
// either limit throws RuntimeAbort.
Value FormatDateTimeFn(Value* a, int, ExecContext& ctx) {
  std::string out = FormatDateTime(S(a[0]), a[1].f(), FormatSettings());
  CheckStringSize(out.size(), ctx);
  return Value::TakeString(std::move(out));
}
Value EncodeDateFn(Value* a, int, ExecContext&) {
  return Value::F(EncodeDate(static_cast<int>(a[0].i()), static_cast<int>(a[1].i()),
                             static_cast<int>(a[2].i())));
}
Value EncodeTimeFn(Value* a, int, ExecContext&) {
  return Value::F(EncodeTime(static_cast<int>(a[0].i()), static_cast<int>(a[1].i()),
                             static_cast<int>(a[2].i()), static_cast<int>(a[3].i())));
}
// A procedure: year, month and day go back through the var parameters a[1] to a[3], and the empty
// Value is its result.
Value DecodeDateFn(Value* a, int, ExecContext&) {
  int y = 0, m = 0, d = 0;
  DecodeDate(a[0].f(), y, m, d);
  Put(a[1], y);
  Put(a[2], m);
  Put(a[3], d);
  return Value();
}
Value DecodeTimeFn(Value* a, int, ExecContext&) {
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(a[0].f(), h, n, s, ms);
  Put(a[1], h);
  Put(a[2], n);
  Put(a[3], s);
  Put(a[4], ms);
  return Value();
}
Value DayOfWeekFn(Value* a, int, ExecContext&) { return Value::I(DayOfWeek(a[0].f())); }
Value StrToDateFn(Value* a, int, ExecContext&) {
  return Value::F(ParseOrRaise(S(a[0]), TryStrToDate, "date"));
}
Value StrToTimeFn(Value* a, int, ExecContext&) {
  return Value::F(ParseOrRaise(S(a[0]), TryStrToTime, "time"));
}
Value StrToDateTimeFn(Value* a, int, ExecContext&) {
  return Value::F(ParseOrRaise(S(a[0]), TryStrToDateTime, "date and time"));
}
// The Def variants never raise. When the text does not parse they return the second argument
// unchanged.
Value StrToDateDefFn(Value* a, int, ExecContext&) {
  TDateTime v = 0;
  return Value::F(TryStrToDate(S(a[0]), v, FormatSettings()) ? v : a[1].f());
}
Value StrToTimeDefFn(Value* a, int, ExecContext&) {
  TDateTime v = 0;
  return Value::F(TryStrToTime(S(a[0]), v, FormatSettings()) ? v : a[1].f());
}
Value StrToDateTimeDefFn(Value* a, int, ExecContext&) {
  TDateTime v = 0;
  return Value::F(TryStrToDateTime(S(a[0]), v, FormatSettings()) ? v : a[1].f());
}

// Gets the same length and budget check as FormatDateTime, because the pattern decides how long
// the result is.
Value FormatFloatFn(Value* a, int, ExecContext& ctx) {
  std::string out = FormatFloat(S(a[0]), a[1].f(), FormatSettings());
  CheckStringSize(out.size(), ctx);
  return Value::TakeString(std::move(out));
}
Value FloatToStrFFn(Value* a, int, ExecContext&) {
  // Precision is kept to 1..18 and digits to 0..18, so a script asking for precision 25 gets 18
  // and precision 0 gets 1.
  auto precision = static_cast<int>(std::clamp<int64_t>(a[2].i(), 1, 18));
  auto digits = static_cast<int>(std::clamp<int64_t>(a[3].i(), 0, 18));
  return Value::S(FloatToStrF(a[0].f(), static_cast<TFloatFormat>(a[1].i()), precision, digits,
                              FormatSettings()));
}

// "True"/"False" in any case, or a number (non-zero is True).
bool TryStrToBool(const std::string& text, bool& v) {
  // The comma expression sets v and then reports success.
  if (SameText(text, "True")) return v = true, true;
  if (SameText(text, "False")) return v = false, true;
  // Any other text is read as a number: "2" and "-1" give True, "0" and "0.0" give False, and
  // "yes" fails.
  double number = 0;
  if (!TryStrToFloat(text, number)) return false;
  v = number != 0;
  return true;
}
Value StrToBoolFn(Value* a, int, ExecContext&) {
  bool v = false;
  if (!TryStrToBool(S(a[0]), v)) throw Exception("'" + S(a[0]) + "' is not a valid boolean value");
  // The Boolean is returned as integer 1 or 0.
  return Value::I(v);
}
Value StrToBoolDefFn(Value* a, int, ExecContext&) {
  bool v = false;
  // The default is the integer a[1], so any non-zero value counts as True.
  return Value::I(TryStrToBool(S(a[0]), v) ? v : a[1].i() != 0);
}

}  // namespace kalvex::script

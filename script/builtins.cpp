/*
 * Implements the script's built-in routines as functions taking an argument array, a count and the
 * execution context. kBuiltins lists them by name, argument signature and result type. FindBuiltin
 * maps a name in any letter case to the range of adjacent entries sharing it, so overloads such as
 * Abs or StringReplace are told apart from their signatures, and GetBuiltin returns an entry by
 * index. String-building routines charge their results against the context's string limits.
 */
#include "script/builtins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/errors.h"
#include "platform/text/float_format.h"
#include "platform/text/format.h"
#include "platform/text/str_to_int.h"
#include "platform/text/text_compare.h"
#include "script/builtins_more.h"
#include "script/name_table.h"
#include "script/runtime_error.h"

namespace kalvex::script {

// Limits one string's length to ctx.max_string; unlike ChargeString it consumes nothing.
void CheckStringLength(size_t size, const ExecContext& ctx) {
  if (size > ctx.max_string) throw RuntimeAbort("Out of memory: string too long");
}

// Draws from ctx.string_budget, which only shrinks here, so the text built over a run is capped in
// total; checking before subtracting keeps the unsigned budget from wrapping.
void ChargeString(size_t size, ExecContext& ctx) {
  if (size > ctx.string_budget) throw RuntimeAbort("Out of memory: too much text built");
  ctx.string_budget -= size;
}

// Both limits for one new string: the length cap first, then the total budget.
void CheckStringSize(size_t size, ExecContext& ctx) {
  CheckStringLength(size, ctx);
  ChargeString(size, ctx);
}

namespace {

const std::string& S(const Value& v) { return v.AsString(); }

// Rejects NaN, infinities and values outside the int64 range before the cast, which has no defined
// result for them; -2^63 itself passes, +2^63 does not.
int64_t ToInt64(double v) {
  if (!std::isfinite(v) || v >= 9.2233720368547758e18 || v < -9.2233720368547758e18)
    throw RuntimeError("Invalid floating point operation");
  return static_cast<int64_t>(v);
}

Value IntToStrFn(Value* a, int, ExecContext&) { return Value::S(std::to_string(a[0].i())); }
Value StrToIntFn(Value* a, int, ExecContext&) { return Value::I(StrToInt(S(a[0]))); }
Value StrToIntDefFn(Value* a, int, ExecContext&) {
  auto v = TryStrToInt(S(a[0]));
  return Value::I(v ? *v : a[1].i());
}
Value StrToInt64Fn(Value* a, int, ExecContext&) {
  auto v = TryStrToInt64(S(a[0]));
  if (!v) throw Exception("'" + S(a[0]) + "' is not a valid integer value");
  return Value::I(*v);
}
Value StrToInt64DefFn(Value* a, int, ExecContext&) {
  auto v = TryStrToInt64(S(a[0]));
  return Value::I(v ? *v : a[1].i());
}
Value FloatToStrFn(Value* a, int, ExecContext&) { return Value::S(FloatToStr(a[0].f())); }
Value StrToFloatFn(Value* a, int, ExecContext&) { return Value::F(StrToFloat(S(a[0]))); }
Value StrToFloatDefFn(Value* a, int, ExecContext&) {
  double v = 0;
  return Value::F(TryStrToFloat(S(a[0]), v) ? v : a[1].f());
}

// The index is 1-based, and below 1 counts as 1; a start past the end or a non-positive count
// gives ''. substr stops at the string's end, so Copy('abcdef', 3, 10) gives 'cdef'.
Value CopyFn(Value* a, int, ExecContext&) {
  const std::string& s = S(a[0]);
  int64_t index = std::max<int64_t>(a[1].i(), 1);
  int64_t count = a[2].i();
  if (count <= 0 || index > static_cast<int64_t>(s.size())) return Value::S("");
  return Value::S(std::string_view(s).substr(
      static_cast<size_t>(index - 1),
      static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(s.size())))));
}

// Gives the 1-based position of the first match, or 0 for none; an empty substring also gives 0.
// Pos('c', 'abcd') is 3.
Value PosFn(Value* a, int, ExecContext&) {
  const std::string& sub = S(a[0]);
  if (sub.empty()) return Value::I(0);
  size_t at = S(a[1]).find(sub);
  return Value::I(at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1);
}

// The first argument is by reference (signature 'S'), so the result is written back through Deref;
// an index out of range or a non-positive count leaves it untouched. Deleting 3 from index 2 of
// 'abcdef' leaves 'aef'.
Value DeleteFn(Value* a, int, ExecContext&) {
  Value& target = Deref(a[0]);
  std::string s = S(target);
  int64_t index = a[1].i(), count = a[2].i();
  if (index < 1 || index > static_cast<int64_t>(s.size()) || count <= 0) return Value();
  s.erase(static_cast<size_t>(index - 1),
          static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(s.size()))));
  target = Value::S(s);
  return Value();
}

// The index is clamped into 1..length+1, so 0 inserts in front and any value past the end appends;
// the combined length is checked and charged before inserting.
Value InsertFn(Value* a, int, ExecContext& ctx) {
  Value& target = Deref(a[1]);
  std::string s = S(target);
  int64_t index = std::clamp<int64_t>(a[2].i(), 1, static_cast<int64_t>(s.size()) + 1);
  CheckStringSize(s.size() + S(a[0]).size(), ctx);
  s.insert(static_cast<size_t>(index - 1), S(a[0]));
  target = Value::S(s);
  return Value();
}

Value UpperCaseFn(Value* a, int, ExecContext&) { return Value::S(UpperCase(S(a[0]))); }
Value LowerCaseFn(Value* a, int, ExecContext&) { return Value::S(LowerCase(S(a[0]))); }

// Windows-1252 letters beyond ASCII fold too.
unsigned char AnsiUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 16;
  if (c == 0xFF) return 0x9F;
  return c;
}
unsigned char AnsiLower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 16;
  if (c == 0x9F) return 0xFF;
  return c;
}
Value AnsiUpperCaseFn(Value* a, int, ExecContext&) {
  std::string s = S(a[0]);
  for (char& c : s) c = static_cast<char>(AnsiUpper(static_cast<unsigned char>(c)));
  return Value::S(s);
}
Value AnsiLowerCaseFn(Value* a, int, ExecContext&) {
  std::string s = S(a[0]);
  for (char& c : s) c = static_cast<char>(AnsiLower(static_cast<unsigned char>(c)));
  return Value::S(s);
}

Value TrimFn(Value* a, int, ExecContext&) { return Value::S(Trim(S(a[0]))); }
Value TrimLeftFn(Value* a, int, ExecContext&) { return Value::S(TrimLeft(S(a[0]))); }
Value TrimRightFn(Value* a, int, ExecContext&) { return Value::S(TrimRight(S(a[0]))); }

// A non-positive count gives ''; otherwise the count is checked against both limits before
// allocating, and the character code is cut to its low byte.
Value StringOfCharFn(Value* a, int, ExecContext& ctx) {
  int64_t n = a[1].i();
  if (n <= 0) return Value::S("");
  CheckStringSize(static_cast<size_t>(n), ctx);
  return Value::S(std::string(static_cast<size_t>(n), static_cast<char>(a[0].i())));
}

Value RoundFn(Value* a, int, ExecContext&) { return Value::I(ToInt64(std::nearbyint(a[0].f()))); }
Value TruncFn(Value* a, int, ExecContext&) { return Value::I(ToInt64(std::trunc(a[0].f()))); }
Value SqrtFn(Value* a, int, ExecContext&) { return Value::F(std::sqrt(a[0].f())); }
Value SinFn(Value* a, int, ExecContext&) { return Value::F(std::sin(a[0].f())); }
Value CosFn(Value* a, int, ExecContext&) { return Value::F(std::cos(a[0].f())); }
Value ExpFn(Value* a, int, ExecContext&) { return Value::F(std::exp(a[0].f())); }
Value LnFn(Value* a, int, ExecContext&) { return Value::F(std::log(a[0].f())); }
Value IntFn(Value* a, int, ExecContext&) { return Value::F(std::trunc(a[0].f())); }
Value FracFn(Value* a, int, ExecContext&) { return Value::F(a[0].f() - std::trunc(a[0].f())); }
Value PowerFn(Value* a, int, ExecContext&) { return Value::F(std::pow(a[0].f(), a[1].f())); }
// Negates through uint64, where wrapping is defined, so the lowest int64 comes back unchanged.
Value AbsIFn(Value* a, int, ExecContext&) {
  int64_t v = a[0].i();
  return Value::I(v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v);
}
Value AbsFFn(Value* a, int, ExecContext&) { return Value::F(std::fabs(a[0].f())); }

// Three shift-and-xor steps advance the context's state, then a multiply scrambles the output; a
// zero state stays zero, which is why Randomize never leaves it at zero.
uint64_t NextRandom(ExecContext& ctx) {
  uint64_t x = ctx.random_state;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  ctx.random_state = x;
  return x * 0x2545F4914F6CDD1DULL;
}
// A non-positive range gives 0; otherwise the remainder lies in 0..n-1.
Value RandomIFn(Value* a, int, ExecContext& ctx) {
  int64_t n = a[0].i();
  return Value::I(n <= 0 ? 0 : static_cast<int64_t>(NextRandom(ctx) % static_cast<uint64_t>(n)));
}
Value RandomFFn(Value*, int, ExecContext& ctx) {
  // The top 53 bits divided by 2^53 give a double in [0, 1).
  return Value::F(static_cast<double>(NextRandom(ctx) >> 11) / 9007199254740992.0);
}
Value RandomizeFn(Value*, int, ExecContext& ctx) {
  // Mixes the context's address and a fixed constant into the state, so the sequence depends on
  // the context, not on the time.
  ctx.random_state ^= reinterpret_cast<uintptr_t>(&ctx) ^ 0x9E3779B97F4A7C15ULL;
  if (ctx.random_state == 0) ctx.random_state = 1;
  return Value();
}

// Digits come from the two's-complement bits, so a negative number gives 16 digits. Zeros pad on
// the left up to the width, which is capped at 64: IntToHex(255, 4) gives '00FF'.
Value IntToHexFn(Value* a, int, ExecContext&) {
  static const char kDigits[] = "0123456789ABCDEF";
  uint64_t v = static_cast<uint64_t>(a[0].i());
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v);
  int64_t width = std::min<int64_t>(a[1].i(), 64);
  if (static_cast<int64_t>(out.size()) < width) out.insert(0, width - out.size(), '0');
  return Value::S(out);
}

Value FormatFn(Value* a, int, ExecContext& ctx) {
  // Checked and charged after formatting, since only then is the length known.
  std::string out = ScriptFormat(S(a[0]), a[1]);
  CheckStringSize(out.size(), ctx);
  return Value::S(out);
}

Value CompareTextFn(Value* a, int, ExecContext&) { return Value::I(CompareText(S(a[0]), S(a[1]))); }
Value CompareStrFn(Value* a, int, ExecContext&) { return Value::I(S(a[0]).compare(S(a[1]))); }
Value SameTextFn(Value* a, int, ExecContext&) { return Value::I(SameText(S(a[0]), S(a[1]))); }
// Doubles every single quote and wraps the text in quotes, so it's becomes 'it''s'; the size
// counted includes the closing quote added below.
Value QuotedStrFn(Value* a, int, ExecContext& ctx) {
  std::string out = "'";
  for (char c : S(a[0])) {
    if (c == '\'') out += '\'';
    out += c;
  }
  CheckStringSize(out.size() + 1, ctx);
  return Value::S(out + "'");
}
// Delphi's StringReplace: the first match, or every one; with ignore_case letters match
// without regard to case (Windows-1252 letters included).
Value ReplaceText(const Value& text, const std::string& from, const std::string& to, bool all,
                  bool ignore_case, ExecContext& ctx) {
  // With ignore_case both texts are folded byte by byte, which keeps lengths equal, so positions
  // found in the folded copy index the original alike.
  const std::string& s = text.AsString();
  if (from.empty()) return text;
  std::string folded_s, folded_from;
  if (ignore_case) {
    folded_s = s;
    folded_from = from;
    for (char& c : folded_s) c = static_cast<char>(AnsiUpper(static_cast<unsigned char>(c)));
    for (char& c : folded_from) c = static_cast<char>(AnsiUpper(static_cast<unsigned char>(c)));
  }
  const std::string& hay = ignore_case ? folded_s : s;
  const std::string& needle = ignore_case ? folded_from : from;
  size_t first = hay.find(needle);
  if (first == std::string::npos) {
    ChargeString(s.size(), ctx);  // as for a copy, though the text is shared
    return text;
  }
  std::string out;
  size_t at = 0;
  // Each pass copies up to the hit, appends the replacement and resumes after the match, so
  // matches never overlap: replacing 'aa' by 'b' in 'aaa' gives 'ba'.
  for (size_t hit = first; hit != std::string::npos; hit = all ? hay.find(needle, at) : hit) {
    out.append(s, at, hit - at);
    out += to;
    // Only the length is checked on each pass; the total is charged once at the end.
    CheckStringLength(out.size(), ctx);
    at = hit + needle.size();
    if (!all) break;
  }
  out.append(s, at);
  ChargeString(out.size(), ctx);
  return Value::TakeString(std::move(out));
}
// The older three-argument form replaces every match.
Value StringReplaceAllFn(Value* a, int, ExecContext& ctx) {
  return ReplaceText(a[0], S(a[1]), S(a[2]), true, false, ctx);
}
// Flags: bit 0 rfReplaceAll, bit 1 rfIgnoreCase.
Value StringReplaceFn(Value* a, int, ExecContext& ctx) {
  // The flags come from the first byte of the set argument's string; an empty one gives 0, meaning
  // first match only and case-sensitive.
  auto flags = static_cast<unsigned char>(S(a[3]).empty() ? 0 : S(a[3])[0]);
  return ReplaceText(a[0], S(a[1]), S(a[2]), flags & 1, flags & 2, ctx);
}

Value UpCaseFn(Value* a, int, ExecContext&) {
  int64_t c = a[0].i();
  return Value::I(c >= 'a' && c <= 'z' ? c - 32 : c);
}
Value OddFn(Value* a, int, ExecContext&) { return Value::I(a[0].i() & 1); }
// Multiplies in uint64 so an overflow wraps with a defined result.
Value SqrIFn(Value* a, int, ExecContext&) {
  auto v = static_cast<uint64_t>(a[0].i());
  return Value::I(static_cast<int64_t>(v * v));
}
Value SqrFFn(Value* a, int, ExecContext&) { return Value::F(a[0].f() * a[0].f()); }
// The position of the last character of S that is one of Delimiters; 0 when none is.
Value LastDelimiterFn(Value* a, int, ExecContext&) {
  // find_last_of scans from the end for any delimiter, so delimiters '.\' in 'C:\a.b' give 5.
  size_t at = S(a[1]).find_last_of(S(a[0]));
  return Value::I(at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1);
}

// The optional second argument picks words; without it, or when false, true gives '-1' and false
// '0'.
Value BoolToStrFn(Value* a, int argc, ExecContext&) {
  bool words = argc > 1 && a[1].i() != 0;
  if (a[0].i() != 0) return Value::S(words ? "True" : "-1");
  return Value::S(words ? "False" : "0");
}

// GetExceptionMessage shares this function; both return the message the context keeps for the
// current exception.
Value ExceptionParamFn(Value*, int, ExecContext& ctx) { return Value::S(ctx.exception_message); }
Value ExceptionTypeFn(Value*, int, ExecContext& ctx) { return Value::I(ctx.exception_code); }

// Entries of one name must stay adjacent, since FindBuiltin groups neighbours only. In the
// signatures 's' is a string, 'i' an integer and 'e' a float, and a capital, as in Delete's 'S',
// marks an argument the routine writes back to. The last letter is the result type, with 'v' for
// none.
const BuiltinInfo kBuiltins[] = {
    {"IntToStr", "i", 's', IntToStrFn},
    {"StrToInt", "s", 'i', StrToIntFn},
    {"StrToIntDef", "si", 'i', StrToIntDefFn},
    {"StrToInt64", "s", 'i', StrToInt64Fn},
    {"StrToInt64Def", "si", 'i', StrToInt64DefFn},
    {"FloatToStr", "e", 's', FloatToStrFn},
    {"StrToFloat", "s", 'e', StrToFloatFn},
    {"StrToFloatDef", "se", 'e', StrToFloatDefFn},
    {"Copy", "sii", 's', CopyFn},
    {"Pos", "ss", 'i', PosFn},
    {"Delete", "Sii", 'v', DeleteFn},
    {"Insert", "sSi", 'v', InsertFn},
    {"UpperCase", "s", 's', UpperCaseFn},
    {"LowerCase", "s", 's', LowerCaseFn},
    {"AnsiUpperCase", "s", 's', AnsiUpperCaseFn},
    {"AnsiLowerCase", "s", 's', AnsiLowerCaseFn},
    {"Trim", "s", 's', TrimFn},
    {"TrimLeft", "s", 's', TrimLeftFn},
    {"TrimRight", "s", 's', TrimRightFn},
    {"StringOfChar", "ci", 's', StringOfCharFn},
    {"Round", "e", 'i', RoundFn},
    {"Trunc", "e", 'i', TruncFn},
    {"Sqrt", "e", 'e', SqrtFn},
    {"Sin", "e", 'e', SinFn},
    {"Cos", "e", 'e', CosFn},
    {"Exp", "e", 'e', ExpFn},
    {"Ln", "e", 'e', LnFn},
    {"Int", "e", 'e', IntFn},
    {"Frac", "e", 'e', FracFn},
    {"Power", "ee", 'e', PowerFn},
    {"Abs", "i", 'i', AbsIFn},
    {"Abs", "e", 'e', AbsFFn},
    {"Sqr", "i", 'i', SqrIFn},
    {"Sqr", "e", 'e', SqrFFn},
    {"UpCase", "c", 'c', UpCaseFn},
    {"Odd", "i", 'b', OddFn},
    {"LastDelimiter", "ss", 'i', LastDelimiterFn},
    {"AnsiPos", "ss", 'i', PosFn},
    {"Random", "i", 'i', RandomIFn},
    {"Random", "", 'e', RandomFFn},
    {"Randomize", "", 'v', RandomizeFn},
    {"IntToHex", "ii", 's', IntToHexFn},
    {"Format", "sa", 's', FormatFn},
    {"CompareText", "ss", 'i', CompareTextFn},
    {"CompareStr", "ss", 'i', CompareStrFn},
    {"SameText", "ss", 'b', SameTextFn},
    {"QuotedStr", "s", 's', QuotedStrFn},
    {"StringReplace", "sss", 's', StringReplaceAllFn},
    {"StringReplace", "sssr", 's', StringReplaceFn},
    {"StrToBool", "s", 'b', StrToBoolFn},
    {"StrToBoolDef", "sb", 'b', StrToBoolDefFn},
    {"FormatFloat", "se", 's', FormatFloatFn},
    {"FloatToStrF", "egii", 's', FloatToStrFFn},
    {"Now", "", 'e', NowFn},
    {"Date", "", 'e', DateFn},
    {"Time", "", 'e', TimeFn},
    {"DateToStr", "e", 's', DateToStrFn},
    {"TimeToStr", "e", 's', TimeToStrFn},
    {"DateTimeToStr", "e", 's', DateTimeToStrFn},
    {"FormatDateTime", "se", 's', FormatDateTimeFn},
    {"EncodeDate", "iii", 'e', EncodeDateFn},
    {"EncodeTime", "iiii", 'e', EncodeTimeFn},
    {"DecodeDate", "eIII", 'v', DecodeDateFn},
    {"DecodeTime", "eIIII", 'v', DecodeTimeFn},
    {"DayOfWeek", "e", 'i', DayOfWeekFn},
    {"StrToDate", "s", 'e', StrToDateFn},
    {"StrToDateDef", "se", 'e', StrToDateDefFn},
    {"StrToTime", "s", 'e', StrToTimeFn},
    {"StrToTimeDef", "se", 'e', StrToTimeDefFn},
    {"StrToDateTime", "s", 'e', StrToDateTimeFn},
    {"StrToDateTimeDef", "se", 'e', StrToDateTimeDefFn},
    {"BoolToStr", "b", 's', BoolToStrFn},
    {"BoolToStr", "bb", 's', BoolToStrFn},
    {"ExceptionParam", "", 's', ExceptionParamFn},
    {"GetExceptionMessage", "", 's', ExceptionParamFn},
    {"ExceptionType", "", 'i', ExceptionTypeFn},
};

// Floats, strings and integers map to their own argument kinds; any other value is passed as its
// heap pointer.
FormatArg ToFormatArg(const Value& v) {
  switch (v.kind()) {
    case Value::Float:
      return FormatArg(v.f());
    case Value::Str:
      return FormatArg(v.AsString());
    case Value::Int:
      return FormatArg(static_cast<long long>(v.i()));
    default:
      return FormatArg(static_cast<const void*>(v.heap()));
  }
}

}  // namespace

std::pair<int, int> FindBuiltin(std::string_view name) {
  struct Range {
    int first, count;
  };
  // Built once; the names are the table's own literals.
  static const auto* const kIndex = [] {
    // ranges is static and filled completely before any address is taken, so the pointers stored
    // in the index stay valid.
    static std::vector<Range> ranges;
    auto* index = new NameTable<const Range>();
    int count = static_cast<int>(std::size(kBuiltins));
    for (int i = 0; i < count;) {
      int n = 1;
      while (i + n < count && SameText(kBuiltins[i + n].name, kBuiltins[i].name)) ++n;
      ranges.push_back(Range{i, n});
      i += n;
    }
    for (const Range& r : ranges) {
      // An earlier entry of the same name is the one found.
      if (!index->Find(kBuiltins[r.first].name)) index->Put(kBuiltins[r.first].name, &r);
    }
    return index;
  }();
  const Range* r = kIndex->Find(name);
  // An unknown name gives (-1, 0); 'abs' gives the first Abs index and a count of 2.
  return r ? std::pair<int, int>(r->first, r->count) : std::pair<int, int>(-1, 0);
}

const BuiltinInfo& GetBuiltin(int id) { return kBuiltins[id]; }

std::string ScriptFormat(const std::string& format, const Value& args) {
  std::vector<FormatArg> a;
  // Only a non-null aggregate contributes arguments; any other value formats with none.
  if (args.kind() == Value::Agg && args.heap())
    for (const Value& v : static_cast<AggObj*>(args.heap())->items) a.push_back(ToFormatArg(v));
  // The formatter takes an initializer list, so the argument count is spelled out.
  switch (a.size()) {
#define KALVEX_FMT_CASE(n, ...) \
  case n:                       \
    return Format(format, {__VA_ARGS__});
    KALVEX_FMT_CASE(0)
    KALVEX_FMT_CASE(1, a[0])
    KALVEX_FMT_CASE(2, a[0], a[1])
    KALVEX_FMT_CASE(3, a[0], a[1], a[2])
    KALVEX_FMT_CASE(4, a[0], a[1], a[2], a[3])
    KALVEX_FMT_CASE(5, a[0], a[1], a[2], a[3], a[4])
    KALVEX_FMT_CASE(6, a[0], a[1], a[2], a[3], a[4], a[5])
    KALVEX_FMT_CASE(7, a[0], a[1], a[2], a[3], a[4], a[5], a[6])
    KALVEX_FMT_CASE(8, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7])
    KALVEX_FMT_CASE(9, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])
    KALVEX_FMT_CASE(10, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9])
    KALVEX_FMT_CASE(11, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10])
    KALVEX_FMT_CASE(12, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11])
#undef KALVEX_FMT_CASE
    default:
      // Thirteen or more values have no case and are refused as a runtime error.
      throw RuntimeError("Too many arguments for Format");
  }
}

}  // namespace kalvex::script

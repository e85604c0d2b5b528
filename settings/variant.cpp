/*
 * Converts the value held in a Variant into text, integers, floats, Booleans, objects or arrays,
 * raising the variant cast or overflow error when it does not convert. VarType is the index of the
 * active std::variant alternative, so the alternative order in variant.h must match the TVarType
 * enumerators: monostate is varEmpty, NullTag is varNull, and so on. Every As* method switches on
 * that index and reads the matching alternative with std::get. The Raise functions are noreturn,
 * so a method may end on a raise without a return.
 */
#include "settings/variant.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/base/errors.h"
#include "platform/text/float_format.h"
#include "platform/text/str_to_int.h"
#include "platform/text/text_compare.h"

namespace kalvex {

namespace {

// The integer nearest to `value`, halves to the even neighbour; raises when out of range.
int64_t RoundToInt64(double value, TVarType from) {
  // With the default rounding mode 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  double rounded = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
  // -2^63 is exact in a double and in range, while 2^63 is one past INT64_MAX, hence the strict
  // upper bound. NaN fails both comparisons, so it raises too instead of reaching an undefined
  // cast.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
    RaiseVarOverflowError(from, "Int64");
  }
  return static_cast<int64_t>(rounded);
}

std::optional<bool> BooleanText(const std::string& text) {
  if (SameText(text, "True")) return true;
  if (SameText(text, "False")) return false;
  return std::nullopt;
}

}  // namespace

// A default-constructed Variant holds monostate, which is varEmpty; null needs the separate
// NullTag alternative.
Variant Variant::Null() {
  Variant v;
  v.value_ = NullTag{};
  return v;
}

// Null, objects and arrays fall to the default case and raise with "UnicodeString" as the target.
std::string Variant::AsString() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return {};
    case TVarType::varBoolean:
      return std::get<bool>(value_) ? "True" : "False";
    case TVarType::varInteger:
      return std::to_string(std::get<int64_t>(value_));
    case TVarType::varDouble:
      return FloatToStr(std::get<double>(value_));
    case TVarType::varString:
      return std::get<std::string>(value_);
    default:
      RaiseVarCastError(VarType(), "UnicodeString");
  }
}

// A text tries an integer parse first, then a float that is rounded, then "True"/"False": "2.5"
// gives 2 and "True" gives -1. Null, objects, arrays and text matching none of these reach the
// raise after the switch.
int64_t Variant::AsInt64() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return 0;
    case TVarType::varBoolean:
      return std::get<bool>(value_) ? -1 : 0;
    case TVarType::varInteger:
      return std::get<int64_t>(value_);
    case TVarType::varDouble:
      return RoundToInt64(std::get<double>(value_), VarType());
    case TVarType::varString: {
      const auto& text = std::get<std::string>(value_);
      if (auto parsed = TryStrToInt64(text)) return *parsed;
      double number = 0;
      if (TryStrToFloat(text, number)) return RoundToInt64(number, VarType());
      if (auto flag = BooleanText(text)) return *flag ? -1 : 0;
      break;
    }
    default:
      break;
  }
  RaiseVarCastError(VarType(), "Int64");
}

// A text tries a float parse before "True"/"False"; a float out of range passes through unchanged,
// since no overflow check applies here.
double Variant::AsDouble() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return 0;
    case TVarType::varBoolean:
      return std::get<bool>(value_) ? -1 : 0;
    case TVarType::varInteger:
      return static_cast<double>(std::get<int64_t>(value_));
    case TVarType::varDouble:
      return std::get<double>(value_);
    case TVarType::varString: {
      const auto& text = std::get<std::string>(value_);
      double number = 0;
      if (TryStrToFloat(text, number)) return number;
      if (auto flag = BooleanText(text)) return *flag ? -1 : 0;
      break;
    }
    default:
      break;
  }
  RaiseVarCastError(VarType(), "Double");
}

// A text is matched against "True"/"False" before it is parsed as a number, so "0.0" gives false
// and "2" gives true. A NaN double compares unequal to 0 and gives true.
bool Variant::AsBoolean() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return false;
    case TVarType::varBoolean:
      return std::get<bool>(value_);
    case TVarType::varInteger:
      return std::get<int64_t>(value_) != 0;
    case TVarType::varDouble:
      return std::get<double>(value_) != 0;
    case TVarType::varString: {
      const auto& text = std::get<std::string>(value_);
      if (auto flag = BooleanText(text)) return *flag;
      double number = 0;
      if (TryStrToFloat(text, number)) return number != 0;
      break;
    }
    default:
      break;
  }
  RaiseVarCastError(VarType(), "Boolean");
}

// Empty gives nullptr without a cast error, but Null raises.
TObject* Variant::AsObject() const {
  if (IsEmpty()) return nullptr;
  if (VarType() != TVarType::varObject) RaiseVarCastError(VarType(), "Object");
  return std::get<TObject*>(value_);
}

// Returns a copy of the items; empty gives an empty vector, while Null raises.
std::vector<Variant> Variant::AsArray() const {
  if (IsEmpty()) return {};
  if (VarType() != TVarType::varArray) RaiseVarCastError(VarType(), "Array");
  return std::get<std::vector<Variant>>(value_);
}

// The text for varInteger is "Int64", matching the 64-bit alternative; a value outside the
// enumerators gives "Unknown".
std::string VarTypeAsText(TVarType type) {
  switch (type) {
    case TVarType::varEmpty:
      return "Empty";
    case TVarType::varNull:
      return "Null";
    case TVarType::varBoolean:
      return "Boolean";
    case TVarType::varInteger:
      return "Int64";
    case TVarType::varDouble:
      return "Double";
    case TVarType::varString:
      return "UnicodeString";
    case TVarType::varObject:
      return "Object";
    case TVarType::varArray:
      return "Array Variant";
  }
  return "Unknown";
}

void RaiseVarCastError(TVarType from, const std::string& to) {
  throw Exception("Could not convert variant of type (" + VarTypeAsText(from) + ") into type (" +
                  to + ")");
}

void RaiseVarOverflowError(TVarType from, const std::string& to) {
  throw Exception("Arithmetic overflow converting variant of type (" + VarTypeAsText(from) +
                  ") into type (" + to + ")");
}

}  // namespace kalvex

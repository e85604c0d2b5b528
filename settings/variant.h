#pragma once
// The value that crosses a published property's accessors, and the value of
// Variant properties: empty, null, Boolean, integer (every ordinal: integers,
// characters, enumerations, sets, Booleans of ordinal properties), float, text,
// object or array of variants. Conversions follow the variant rules and raise
// the variant conversion error when a value does not convert.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kalvex {

class TObject;

enum class TVarType {
  varEmpty,
  varNull,
  varBoolean,
  varInteger,
  varDouble,
  varString,
  varObject,
  varArray
};

class Variant {
 public:
  Variant() = default;
  Variant(bool value) : value_(value) {}
  Variant(int value) : value_(int64_t{value}) {}
  Variant(int64_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(std::string value) : value_(std::move(value)) {}
  Variant(const char* value) : value_(std::string(value)) {}
  Variant(TObject* value) : value_(value) {}
  Variant(std::vector<Variant> items) : value_(std::move(items)) {}
  static Variant Null();

  TVarType VarType() const { return static_cast<TVarType>(value_.index()); }
  bool IsEmpty() const { return VarType() == TVarType::varEmpty; }
  bool IsNull() const { return VarType() == TVarType::varNull; }

  // Text: "" for empty, "True"/"False", decimal integers, floats in the general
  // format with 15 digits; null, objects and arrays raise.
  std::string AsString() const;
  // Empty gives 0; true gives -1; floats round to the nearest (halves to even);
  // texts must hold an integer, a float or "True"/"False".
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  // The object of an object variant; none for empty; other states raise.
  TObject* AsObject() const;
  // The items of an array variant; none for empty; other states raise.
  std::vector<Variant> AsArray() const;

  bool operator==(const Variant& other) const { return value_ == other.value_; }

 private:
  struct NullTag {
    bool operator==(const NullTag&) const { return true; }
  };
  std::variant<std::monostate, NullTag, bool, int64_t, double, std::string, TObject*,
               std::vector<Variant>>
      value_;
};

// The text of a variant type in conversion errors ("Null", "UnicodeString"...).
std::string VarTypeAsText(TVarType type);
// Raises "Could not convert variant of type (<from>) into type (<to>)".
[[noreturn]] void RaiseVarCastError(TVarType from, const std::string& to);
// Raises "Arithmetic overflow converting variant of type (<from>) into type (<to>)".
[[noreturn]] void RaiseVarOverflowError(TVarType from, const std::string& to);

}  // namespace kalvex

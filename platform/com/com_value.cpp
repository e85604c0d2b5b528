/*
 * Each ComValue factory sets the type tag and the matching variant alternative together. The
 * accessors read the alternative back through Read.
 */
#include "platform/base/errors.h"
#include "platform/com/com.h"

namespace kalvex {

namespace {

// get_if gives null when the variant holds another alternative, and Read then throws. For example,
// AsI4 on a value made by UI4 throws "Type mismatch"; no numeric conversion is attempted.
template <typename T>
const T& Read(const std::variant<std::monostate, int32_t, uint32_t, int64_t, double, bool,
                                 std::string>& value) {
  const T* held = std::get_if<T>(&value);
  if (held == nullptr) throw Exception("Type mismatch");
  return *held;
}

}  // namespace

ComValue ComValue::I4(int32_t v) {
  ComValue value;
  value.type_ = VarType::VT_I4;
  value.value_ = v;
  return value;
}

ComValue ComValue::UI4(uint32_t v) {
  ComValue value;
  value.type_ = VarType::VT_UI4;
  value.value_ = v;
  return value;
}

ComValue ComValue::I8(int64_t v) {
  ComValue value;
  value.type_ = VarType::VT_I8;
  value.value_ = v;
  return value;
}

ComValue ComValue::R8(double v) {
  ComValue value;
  value.type_ = VarType::VT_R8;
  value.value_ = v;
  return value;
}

ComValue ComValue::Bool(bool v) {
  ComValue value;
  value.type_ = VarType::VT_BOOL;
  value.value_ = v;
  return value;
}

ComValue ComValue::BStr(std::string utf8) {
  ComValue value;
  value.type_ = VarType::VT_BSTR;
  value.value_ = std::move(utf8);
  return value;
}

// The accessors go by the alternative actually held, not by `type_`.
int32_t ComValue::AsI4() const { return Read<int32_t>(value_); }
uint32_t ComValue::AsUI4() const { return Read<uint32_t>(value_); }
int64_t ComValue::AsI8() const { return Read<int64_t>(value_); }
double ComValue::AsR8() const { return Read<double>(value_); }
bool ComValue::AsBool() const { return Read<bool>(value_); }
const std::string& ComValue::AsBStr() const { return Read<std::string>(value_); }

}  // namespace kalvex

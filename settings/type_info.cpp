/*
 * Builds the runtime type descriptions that the property wrappers read: enumerations with their
 * name lists and ordinal bounds, sets and dynamic arrays pointing at their element type, class
 * types, and a fixed group of predefined simple and float types. Each predefined description is
 * made once, as a function-local static on the first call, and returned by reference, so
 * references to it stay valid for the rest of the program. Set and array descriptions keep the
 * element description's address, so that description must outlive them.
 */
#include "settings/type_info.h"

#include <utility>

#include "settings/class_info.h"

namespace kalvex {

namespace {

TTypeInfo Simple(TTypeKind kind, std::string name) {
  TTypeInfo info;
  info.Kind = kind;
  info.Name = std::move(name);
  return info;
}

TTypeInfo Float(std::string name, TFloatType float_type) {
  TTypeInfo info = Simple(tkFloat, std::move(name));
  info.Data.FloatType = float_type;
  return info;
}

}  // namespace

std::string GetEnumName(const TTypeInfo& type, int64_t ordinal) {
  const auto& names = type.Data.NameList;
  // Ordinals outside the bounds, or past the end of the name list, give an empty name, which
  // callers treat as no element.
  if (ordinal < type.Data.MinValue || ordinal > type.Data.MaxValue) return {};
  auto index = static_cast<size_t>(ordinal - type.Data.MinValue);
  return index < names.size() ? names[index] : std::string();
}

TTypeInfo MakeEnumTypeInfo(std::string name, std::vector<std::string> names, int64_t min_value) {
  TTypeInfo info = Simple(tkEnumeration, std::move(name));
  info.Data.MinValue = min_value;
  // The bounds follow from the name count: three names from min_value 0 give MaxValue 2, and an
  // empty list gives MaxValue min_value - 1, an empty range.
  info.Data.MaxValue = min_value + static_cast<int64_t>(names.size()) - 1;
  info.Data.NameList = std::move(names);
  return info;
}

TTypeInfo MakeSetTypeInfo(std::string name, const TTypeInfo& element) {
  TTypeInfo info = Simple(tkSet, std::move(name));
  info.Data.CompType = &element;
  return info;
}

TTypeInfo MakeDynArrayTypeInfo(std::string name, const TTypeInfo& element) {
  TTypeInfo info = Simple(tkDynArray, std::move(name));
  info.Data.ElType = &element;
  return info;
}

TTypeInfo MakeClassTypeInfo(TClass cls) {
  TTypeInfo info = Simple(tkClass, cls->ClassName());
  info.Data.ClassType = cls;
  return info;
}

#define KALVEX_TYPE_INFO(function, make) \
  const TTypeInfo& function() {          \
    static const TTypeInfo info = make;  \
    return info;                         \
  }

KALVEX_TYPE_INFO(TypeInfoInteger, Simple(tkInteger, "Integer"))
KALVEX_TYPE_INFO(TypeInfoInt64, Simple(tkInt64, "Int64"))
KALVEX_TYPE_INFO(TypeInfoBoolean, MakeEnumTypeInfo("Boolean", {"False", "True"}))
KALVEX_TYPE_INFO(TypeInfoAnsiChar, Simple(tkChar, "AnsiChar"))
KALVEX_TYPE_INFO(TypeInfoWideChar, Simple(tkWChar, "Char"))
KALVEX_TYPE_INFO(TypeInfoSingle, Float("Single", ftSingle))
KALVEX_TYPE_INFO(TypeInfoDouble, Float("Double", ftDouble))
KALVEX_TYPE_INFO(TypeInfoExtended, Float("Extended", ftExtended))
KALVEX_TYPE_INFO(TypeInfoComp, Float("Comp", ftComp))
KALVEX_TYPE_INFO(TypeInfoCurrency, Float("Currency", ftCurr))
KALVEX_TYPE_INFO(TypeInfoDateTime, Float("TDateTime", ftDouble))
KALVEX_TYPE_INFO(TypeInfoDate, Float("TDate", ftDouble))
KALVEX_TYPE_INFO(TypeInfoTime, Float("TTime", ftDouble))
KALVEX_TYPE_INFO(TypeInfoString, Simple(tkUString, "string"))
KALVEX_TYPE_INFO(TypeInfoAnsiString, Simple(tkLString, "AnsiString"))
KALVEX_TYPE_INFO(TypeInfoShortString, Simple(tkString, "ShortString"))
KALVEX_TYPE_INFO(TypeInfoWideString, Simple(tkWString, "WideString"))
KALVEX_TYPE_INFO(TypeInfoVariant, Simple(tkVariant, "Variant"))

#undef KALVEX_TYPE_INFO

}  // namespace kalvex

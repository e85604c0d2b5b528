#pragma once
// Type information of published properties: the kind of each type and the
// kind-specific data that the property wrappers need to turn values into text.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kalvex {

class TClassInfo;
using TClass = const TClassInfo*;

// Ordinals 0 to 21; TTypeKinds holds bit n for the kind of ordinal n.
enum TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkClassRef,
  tkPointer,
  tkProcedure,
};

static_assert(tkProcedure == 21, "kinds keep their ordinals");

using TTypeKinds = uint32_t;
inline constexpr TTypeKinds tkAny = 0x3FFFFF;

constexpr TTypeKinds KindBit(TTypeKind kind) { return TTypeKinds{1} << kind; }
constexpr TTypeKinds MakeTypeKinds(std::initializer_list<TTypeKind> kinds) {
  TTypeKinds mask = 0;
  for (TTypeKind kind : kinds) mask |= KindBit(kind);
  return mask;
}
constexpr bool KindIn(TTypeKind kind, TTypeKinds kinds) { return (kinds & KindBit(kind)) != 0; }

enum TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

struct TTypeInfo;
using PTypeInfo = const TTypeInfo*;

struct TTypeData {
  // tkEnumeration: ordinals MinValue..MaxValue, NameList[i] naming ordinal MinValue + i.
  int64_t MinValue = 0;
  int64_t MaxValue = 0;
  std::vector<std::string> NameList;
  TFloatType FloatType = ftDouble;  // tkFloat
  PTypeInfo CompType = nullptr;     // tkSet: the element enumeration
  TClass ClassType = nullptr;       // tkClass: the declared class
  PTypeInfo ElType = nullptr;       // tkDynArray: the element type
};

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  std::string Name;  // as declared: "Integer", "Boolean", "string", "TDateTime"...
  TTypeData Data;
};

// The element name of an enumeration ordinal; empty outside the type's range.
std::string GetEnumName(const TTypeInfo& type, int64_t ordinal);
// An enumeration type named `name` whose ordinals start at `min_value`.
TTypeInfo MakeEnumTypeInfo(std::string name, std::vector<std::string> names, int64_t min_value = 0);
// A set of `element` (an enumeration); values are bit masks, bit n for ordinal n (0..31).
TTypeInfo MakeSetTypeInfo(std::string name, const TTypeInfo& element);
TTypeInfo MakeDynArrayTypeInfo(std::string name, const TTypeInfo& element);
TTypeInfo MakeClassTypeInfo(TClass cls);

// The standard types, one shared instance each.
const TTypeInfo& TypeInfoInteger();      // tkInteger "Integer" (32-bit)
const TTypeInfo& TypeInfoInt64();        // tkInt64 "Int64"
const TTypeInfo& TypeInfoBoolean();      // tkEnumeration "Boolean": False, True
const TTypeInfo& TypeInfoAnsiChar();     // tkChar "AnsiChar" (one Windows-1252 byte)
const TTypeInfo& TypeInfoWideChar();     // tkWChar "Char" (one UTF-16 code unit)
const TTypeInfo& TypeInfoSingle();       // tkFloat ftSingle
const TTypeInfo& TypeInfoDouble();       // tkFloat ftDouble
const TTypeInfo& TypeInfoExtended();     // tkFloat ftExtended
const TTypeInfo& TypeInfoComp();         // tkFloat ftComp
const TTypeInfo& TypeInfoCurrency();     // tkFloat ftCurr
const TTypeInfo& TypeInfoDateTime();     // tkFloat "TDateTime"
const TTypeInfo& TypeInfoDate();         // tkFloat "TDate"
const TTypeInfo& TypeInfoTime();         // tkFloat "TTime"
const TTypeInfo& TypeInfoString();       // tkUString "string" (UTF-8 in memory)
const TTypeInfo& TypeInfoAnsiString();   // tkLString "AnsiString" (Windows-1252 bytes in memory)
const TTypeInfo& TypeInfoShortString();  // tkString "ShortString" (at most 255 Windows-1252 bytes)
const TTypeInfo& TypeInfoWideString();   // tkWString "WideString"
const TTypeInfo& TypeInfoVariant();      // tkVariant "Variant"

}  // namespace kalvex

/*
 * Builds TPropInfo records whose getter and setter closures cast the TObject to the declaring
 * class and convert the member's value to and from Variant. TypeInfoTraits picks the type
 * information from the C++ type, and VariantTraits does the conversion, going element by element
 * for std::vector. Type information for object pointers and vectors is built once per C++ type in
 * a function-local static and returned by address, so every property of that type shares one
 * record.
 */
#pragma once
// Declaring published properties: Published() builds a TPropInfo from a field
// or an accessor pair, deducing the type information of standard C++ types.
// Enumerations, sets (uint32_t bit masks) and date-time floats name their type
// information explicitly:
//   Published("Size", &TFoo::FSize)
//   Published("Mode", &TFoo::FMode, &ModeTypeInfo())
//   Published("Language", &TFoo::GetLanguage, &TFoo::SetLanguage)
//   PublishedReadOnly("Version", &TFoo::GetVersion)

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "settings/class_info.h"
#include "settings/type_info.h"
#include "settings/variant.h"

namespace kalvex {

// Type information deduced from a C++ type; no primary definition, so an
// undeducible type (an enum, a set mask) must name its type information.
template <class T>
struct TypeInfoTraits;

template <>
struct TypeInfoTraits<int32_t> {
  static PTypeInfo Get() { return &TypeInfoInteger(); }
};
template <>
struct TypeInfoTraits<int64_t> {
  static PTypeInfo Get() { return &TypeInfoInt64(); }
};
template <>
struct TypeInfoTraits<bool> {
  static PTypeInfo Get() { return &TypeInfoBoolean(); }
};
template <>
struct TypeInfoTraits<char> {
  static PTypeInfo Get() { return &TypeInfoAnsiChar(); }
};
template <>
struct TypeInfoTraits<char16_t> {
  static PTypeInfo Get() { return &TypeInfoWideChar(); }
};
template <>
struct TypeInfoTraits<float> {
  static PTypeInfo Get() { return &TypeInfoSingle(); }
};
template <>
struct TypeInfoTraits<double> {
  static PTypeInfo Get() { return &TypeInfoDouble(); }
};
template <>
struct TypeInfoTraits<std::string> {
  static PTypeInfo Get() { return &TypeInfoString(); }
};
template <>
struct TypeInfoTraits<Variant> {
  static PTypeInfo Get() { return &TypeInfoVariant(); }
};
// Only pointers to TObject descendants match, and the class info comes from T::StaticClass, so T
// must declare one.
template <std::derived_from<TObject> T>
struct TypeInfoTraits<T*> {
  static PTypeInfo Get() {
    static const TTypeInfo info = MakeClassTypeInfo(T::StaticClass());
    return &info;
  }
};
template <class E>
struct TypeInfoTraits<std::vector<E>> {
  static PTypeInfo Get() {
    // The name is "array of " plus the element type's name, and the element info comes through the
    // same traits.
    static const TTypeInfo info = MakeDynArrayTypeInfo("array of " + TypeInfoTraits<E>::Get()->Name,
                                                       *TypeInfoTraits<E>::Get());
    return &info;
  }
};

template <class T>
PTypeInfo TypeInfoOf() {
  // Const, volatile and reference qualifiers are stripped, so a getter returning const
  // std::string& finds the std::string entry.
  return TypeInfoTraits<std::remove_cvref_t<T>>::Get();
}

// How a C++ value crosses the accessor boundary.
template <class T>
struct VariantTraits {
  static Variant To(const T& value) {
    if constexpr (std::is_same_v<T, Variant>) {
      return value;
    } else if constexpr (std::is_same_v<T, char>) {
      // The value goes through unsigned char, so a char with byte value 200 becomes 200 rather
      // than -56 where char is signed.
      return Variant(int64_t{static_cast<unsigned char>(value)});
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      // bool is integral and becomes 1 or 0, and an enum becomes its ordinal.
      return Variant(static_cast<int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
      return Variant(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
      return Variant(value);
    } else {
      static_assert(std::is_pointer_v<T>, "no accessor conversion for this type");
      // Any other non-pointer type stops compilation here, and a pointer is upcast to TObject*.
      return Variant(static_cast<TObject*>(value));
    }
  }
  static T From(const Variant& value) {
    if constexpr (std::is_same_v<T, Variant>) {
      return value;
    } else if constexpr (std::is_same_v<T, bool>) {
      return value.AsInt64() != 0;
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      return static_cast<T>(value.AsInt64());
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(value.AsDouble());
    } else if constexpr (std::is_same_v<T, std::string>) {
      return value.AsString();
    } else {
      // This yields nullptr when the held object is not a T.
      return dynamic_cast<T>(value.AsObject());
    }
  }
};

template <class E>
struct VariantTraits<std::vector<E>> {
  static Variant To(const std::vector<E>& items) {
    std::vector<Variant> result;
    result.reserve(items.size());
    for (const E& item : items) result.push_back(VariantTraits<E>::To(item));
    return Variant(std::move(result));
  }
  static std::vector<E> From(const Variant& value) {
    std::vector<E> result;
    for (const Variant& item : value.AsArray()) result.push_back(VariantTraits<E>::From(item));
    return result;
  }
};

// The constraint keeps member-function pointers out, so a getter and setter pair selects the
// overload below. The default type is evaluated at each call. An enumeration or a uint32_t set
// mask has no TypeInfoTraits specialization, so leaving out the type fails to compile.
template <class C, class T>
requires(!std::is_function_v<T>) TPropInfo
    Published(std::string name, T C::*field, PTypeInfo type = TypeInfoOf<T>()) {
  return TPropInfo{std::move(name), type,
                   [field](const TObject& obj) {
                     return VariantTraits<T>::To(static_cast<const C&>(obj).*field);
                   },
                   [field](TObject& obj, const Variant& value) {
                     static_cast<C&>(obj).*field = VariantTraits<T>::From(value);
                   }};
}

// The getter and setter may belong to different classes, such as a getter declared in a base, and
// each closure casts to its own class.
template <class CG, class R, class CS, class A>
TPropInfo Published(std::string name, R (CG::*get)() const, void (CS::*set)(A),
                    PTypeInfo type = TypeInfoOf<R>()) {
  using T = std::remove_cvref_t<R>;
  // The setter's parameter type is stripped of const and reference, so a setter taking const
  // std::string& converts from the variant as std::string.
  return TPropInfo{
      std::move(name), type,
      [get](const TObject& obj) {
        return VariantTraits<T>::To((static_cast<const CG&>(obj).*get)());
      },
      [set](TObject& obj, const Variant& value) {
        (static_cast<CS&>(obj).*set)(VariantTraits<std::remove_cvref_t<A>>::From(value));
      }};
}

template <class CG, class R>
TPropInfo PublishedReadOnly(std::string name, R (CG::*get)() const,
                            PTypeInfo type = TypeInfoOf<R>()) {
  using T = std::remove_cvref_t<R>;
  // The null setter leaves SetProc empty, which marks the property read-only.
  return TPropInfo{std::move(name), type,
                   [get](const TObject& obj) {
                     return VariantTraits<T>::To((static_cast<const CG&>(obj).*get)());
                   },
                   nullptr};
}

}  // namespace kalvex

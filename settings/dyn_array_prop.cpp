/*
 * Keeps a dynamic-array property as a local vector of variants, converted from the accessor's
 * element form when the wrapper is built. Each element is exposed as a child wrapper named by its
 * index. An item edit changes the local copy, then writes the whole array back with every element
 * converted to the element type. Ordinals are range-checked on the way back, and ANSI strings are
 * recoded to and from UTF-8.
 */
#include "settings/dyn_array_prop.h"

#include <limits>

#include "platform/base/errors.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"
#include "settings/rtti_list.h"

namespace kalvex {

namespace {

// Booleans share the enumeration kind, so only the type name, compared without regard to case,
// tells them apart.
bool IsBooleanType(const TTypeInfo& type) {
  return type.Kind == tkEnumeration && SameText(type.Name, "Boolean");
}

// An element as the accessor gives it, turned into its variant form.
Variant ElementToVariant(const Variant& raw, const TTypeInfo& element) {
  switch (element.Kind) {
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkWChar:
      return Variant(raw.AsInt64());
    case tkEnumeration:
      // A Boolean element becomes a boolean variant; any other enumeration stays its ordinal.
      if (IsBooleanType(element)) return Variant(raw.AsInt64() != 0);
      return Variant(raw.AsInt64());
    case tkFloat:
      return Variant(raw.AsDouble());
    case tkString:
    case tkLString:
      return Variant(AnsiToUtf8(raw.AsString()));
    case tkUString:
      return Variant(raw.AsString());
    case tkVariant:
      return raw;
    default:
      RaiseVarCastError(raw.VarType(), element.Name);
  }
}

// An out-of-range ordinal raises the overflow error rather than being truncated. For a tkChar
// element the range is 0 to 255, so 255 passes and 256 fails.
int64_t CheckedOrdinal(const Variant& value, int64_t low, int64_t high, const std::string& to) {
  int64_t ordinal = value.AsInt64();
  if (ordinal < low || ordinal > high) RaiseVarOverflowError(value.VarType(), to);
  return ordinal;
}

// A variant converted to the element type, in the form the accessor takes.
Variant VariantToElement(const Variant& value, const TTypeInfo& element) {
  switch (element.Kind) {
    case tkInteger:
      return Variant(CheckedOrdinal(value, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max(), element.Name));
    case tkInt64:
      return Variant(value.AsInt64());
    case tkChar:
      return Variant(CheckedOrdinal(value, 0, 0xFF, element.Name));
    case tkWChar:
      return Variant(CheckedOrdinal(value, 0, 0xFFFF, element.Name));
    case tkEnumeration:
      // Booleans go back as ordinal 1 or 0 from the variant's boolean value. Other enumerations
      // must lie between the type's MinValue and MaxValue.
      if (IsBooleanType(element)) return Variant(int64_t{value.AsBoolean() ? 1 : 0});
      return Variant(
          CheckedOrdinal(value, element.Data.MinValue, element.Data.MaxValue, element.Name));
    case tkFloat:
      return Variant(value.AsDouble());
    case tkString:
    case tkLString:
      return Variant(Utf8ToAnsi(value.AsString()));
    case tkUString:
      return Variant(value.AsString());
    case tkVariant:
      return value;
    default:
      RaiseVarCastError(value.VarType(), element.Name);
  }
}

}  // namespace

TdvDynArrayProp::TdvDynArrayProp(TdvRTTIList* AOwner, PPropInfo APropInfo)
    : TdvRTTIProp(AOwner, APropInfo) {
  const TTypeInfo& element = ElementType();
  // The array is read only here, so later changes made to the object elsewhere are not seen by
  // this wrapper.
  for (const Variant& raw : ReadProp().AsArray()) v.push_back(ElementToVariant(raw, element));
  FCanHaveChilds = v.size() >= 2;
}

const TTypeInfo& TdvDynArrayProp::ElementType() const { return *PropType().Data.ElType; }

std::string TdvDynArrayProp::GetValue() { return "(Array)"; }

void TdvDynArrayProp::SetValue(const std::string& /*Value*/) {}

bool TdvDynArrayProp::CreateChilds() {
  if (FChilds != nullptr) return true;
  FChilds = std::make_unique<TdvRTTIList>();
  FOwner->CopyEventsTo(*FChilds);
  // Unsorted, so the children stay in index order.
  FChilds->SetDontSort(true);
  for (int index = 0; index < ItemCount(); ++index) {
    // Each item shares the array's property info and owner, and reaches its element only through
    // this wrapper and its index.
    FChilds->Add(std::make_unique<TdvDynArrayItem>(FOwner, FPropInfo, this, index));
  }
  return true;
}

Variant TdvDynArrayProp::GetItemValue(int n) const {
  if (n < 0 || n >= ItemCount()) RaiseListIndexError(n);
  return v[static_cast<size_t>(n)];
}

void TdvDynArrayProp::SetItemValue(int n, const std::string& Value) {
  if (n < 0 || n >= ItemCount()) RaiseListIndexError(n);
  // The local copy is updated first, so the conversion below sees the new text alongside the
  // unchanged elements.
  v[static_cast<size_t>(n)] = Variant(Value);
  const TTypeInfo& element = ElementType();
  std::vector<Variant> converted;
  converted.reserve(v.size());
  for (const Variant& item : v) converted.push_back(VariantToElement(item, element));
  WriteProp(Variant(std::move(converted)));
}

TdvDynArrayItem::TdvDynArrayItem(TdvRTTIList* AOwner, PPropInfo APropInfo,
                                 TdvDynArrayProp* ADynArray, int AIndex)
    : TdvRTTIProp(AOwner, APropInfo), FDynArray(ADynArray), FIndex(AIndex) {
  // Index 3 gives the child name "[3]".
  FName = "[" + std::to_string(AIndex) + "]";
}

std::string TdvDynArrayItem::GetValue() { return FDynArray->GetItemValue(FIndex).AsString(); }

void TdvDynArrayItem::SetValue(const std::string& Value) { FDynArray->SetItemValue(FIndex, Value); }

}  // namespace kalvex

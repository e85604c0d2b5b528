/*
 * Holds the state shared by every property wrapper: the property info, the owner list and an
 * optional child list. Values flow through ReadProp and WriteProp, which take the owner's current
 * object and call the property's getter or setter; descendants build their text forms on top of
 * these. SwapValue combines GetValues, GetValue and SetValue to step a value through its
 * candidates.
 */
#include "settings/rtti_prop.h"

#include "platform/base/errors.h"
#include "settings/rtti_list.h"
#include "settings/strings.h"

namespace kalvex {

TdvRTTIProp::TdvRTTIProp(TdvRTTIList* AOwner, PPropInfo APropInfo)
    : FPropInfo(APropInfo), FOwner(AOwner) {
  if (APropInfo != nullptr) {
    FName = APropInfo->Name;
    // A property without a setter marks the wrapper read-only; WriteProperty still makes its own
    // check before writing.
    FReadonly = !APropInfo->SetProc;
  }
}

TdvRTTIProp::~TdvRTTIProp() = default;

// Goes through the owner's IndexOf, which may sort the owner's list first.
int TdvRTTIProp::Index() const { return FOwner->IndexOf(this); }

PTypeInfo TdvRTTIProp::GetPropTypeInfo(PPropInfo APropInfo) const { return APropInfo->PropType; }

std::string TdvRTTIProp::GetName() const { return FName; }

TdvRTTIList* TdvRTTIProp::GetChilds() const { return FChilds.get(); }

std::string TdvRTTIProp::GetTypeName() const {
  return FPropInfo != nullptr ? GetPropTypeInfo(FPropInfo)->Name : std::string();
}

TTypeKind TdvRTTIProp::GetTypeKind() const {
  return FPropInfo != nullptr ? GetPropTypeInfo(FPropInfo)->Kind : tkUnknown;
}

bool TdvRTTIProp::CreateChilds() { return false; }

bool TdvRTTIProp::HasValues() { return GetValues() != nullptr; }

std::unique_ptr<TStrings> TdvRTTIProp::GetValues() { return nullptr; }

void TdvRTTIProp::SwapValue() {
  std::unique_ptr<TStrings> values = GetValues();
  // There is nothing to cycle with no list or a single candidate, and a current value not found
  // among the candidates is left unchanged.
  if (values == nullptr || values->Count() <= 1) return;
  int position = values->IndexOf(GetValue());
  if (position < 0) return;
  // The next candidate wraps to the first: with candidates False, True and value True, position 1
  // plus 1 equals Count 2, so False is written.
  SetValue(values->Strings(position + 1 < values->Count() ? position + 1 : 0));
}

void TdvRTTIProp::DestroyChilds() { FChilds.reset(); }

const TTypeInfo& TdvRTTIProp::PropType() const {
  if (FPropInfo == nullptr) throw Exception("The property wrapper has no property");
  return *GetPropTypeInfo(FPropInfo);
}

Variant TdvRTTIProp::ReadProperty(const TObject* obj) const {
  if (FPropInfo == nullptr || obj == nullptr) {
    throw Exception("No object holds the property '" + FName + "'");
  }
  return FPropInfo->GetProc(*obj);
}

void TdvRTTIProp::WriteProperty(TObject* obj, const Variant& value) const {
  if (FPropInfo == nullptr || obj == nullptr) {
    throw Exception("No object holds the property '" + FName + "'");
  }
  if (!FPropInfo->SetProc) throw Exception("Property '" + FName + "' is read-only");
  FPropInfo->SetProc(*obj, value);
}

Variant TdvRTTIProp::ReadProp() const { return ReadProperty(FOwner->Obj()); }

void TdvRTTIProp::WriteProp(const Variant& value) const { WriteProperty(FOwner->Obj(), value); }

}  // namespace kalvex

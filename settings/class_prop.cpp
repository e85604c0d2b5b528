/*
 * Wraps an object-valued published property, reading and writing through the base wrapper's
 * ReadProp and WriteProp. The owner list's events turn objects into names and back and supply the
 * choice list. They are also copied to the child list built from the held object.
 */
#include "settings/class_prop.h"

#include "settings/rtti_list.h"
#include "settings/strings.h"

namespace kalvex {

TdvClassProp::TdvClassProp(TdvRTTIList* AOwner, PPropInfo APropInfo)
    : TdvRTTIProp(AOwner, APropInfo) {
  UpdateCanHaveChilds();
}

TObject* TdvClassProp::GetObject() const { return ReadProp().AsObject(); }

void TdvClassProp::SetObject(TObject* AObject) {
  // An object of another class is dropped rather than stored, so the property then holds none.
  bool fits = AObject != nullptr && AObject->InheritsFrom(ClassType());
  WriteProp(Variant(fits ? AObject : nullptr));
  // This is recomputed after every write, since a new object may publish no properties or may be
  // none.
  UpdateCanHaveChilds();
}

void TdvClassProp::UpdateCanHaveChilds() {
  TObject* held = GetObject();
  FCanHaveChilds = held != nullptr && !held->ClassType()->GetPropList().empty();
}

TStrings* TdvClassProp::HeldStrings() const { return dynamic_cast<TStrings*>(GetObject()); }

std::string TdvClassProp::GetValue() {
  if (TStrings* strings = HeldStrings()) return strings->Text();
  TObject* held = GetObject();
  if (held == nullptr) return "()";
  return FOwner->DoGetObjectName(held);
}

void TdvClassProp::SetValue(const std::string& Value) {
  if (TStrings* strings = HeldStrings()) {
    strings->SetText(Value);
    return;
  }
  SetObject(Value.empty() ? nullptr : FOwner->DoGetObject(Value));
}

bool TdvClassProp::CreateChilds() {
  if (FChilds != nullptr) return true;
  TObject* held = GetObject();
  if (held == nullptr) return true;
  FChilds = std::make_unique<TdvRTTIList>(held);
  FOwner->CopyEventsTo(*FChilds);
  return true;
}

std::unique_ptr<TStrings> TdvClassProp::GetValues() {
  auto values = std::make_unique<TStringList>();
  FOwner->DoGetObjectList(ClassType(), values.get());
  return values;
}

}  // namespace kalvex

#pragma once
// TdvClassProp: an object-valued property. A string list reads and takes its
// lines as text; any other object is named through the owner list's events,
// and its own published properties become the children.

#include <memory>
#include <string>

#include "settings/rtti_prop.h"

namespace kalvex {

class TdvClassProp : public TdvRTTIProp {
 public:
  TdvClassProp(TdvRTTIList* AOwner, PPropInfo APropInfo);

  // The object the property holds, or none.
  TObject* GetObject() const;
  // Stores `AObject` when it is an instance of the declared class or of a
  // descendant; otherwise the property is set to none.
  void SetObject(TObject* AObject);
  // The property's declared class.
  TClass ClassType() const { return PropType().Data.ClassType; }

  // A string list's text; "()" for no object; else the owner list's name for it.
  std::string GetValue() override;
  // A string list takes the text as its lines; otherwise the owner list's
  // OnGetObject chooses the object (none for an empty text).
  void SetValue(const std::string& Value) override;
  bool CreateChilds() override;
  // Always a list, filled by the owner list's OnGetObjectList.
  std::unique_ptr<TStrings> GetValues() override;

 private:
  void UpdateCanHaveChilds();
  TStrings* HeldStrings() const;
};

}  // namespace kalvex

#pragma once
// TdvSetProp: a set property as "[a,c]"; its children are one TdvSetItemProp
// per element, reading "True" when the element is in the set.

#include <cstdint>
#include <memory>
#include <string>

#include "settings/rtti_prop.h"

namespace kalvex {

class TdvSetProp : public TdvRTTIProp {
 public:
  TdvSetProp(TdvRTTIList* AOwner, PPropInfo APropInfo);

  std::string GetValue() override;
  // Raises "Invalid property element: %s" for a word that names no element.
  void SetValue(const std::string& Value) override;
  bool CreateChilds() override;

  // Element n (its ordinal) of the set; elements above 31 are never members.
  void IncludeElement(int n);
  void ExcludeElement(int n);
  bool HasElement(int n);

 private:
  const TTypeInfo& ElementType() const;
  uint32_t ReadSet() const;
  void WriteSet(uint32_t members) const;
};

class TdvSetItemProp : public TdvRTTIProp {
 public:
  TdvSetItemProp(TdvRTTIList* AOwner, TdvSetProp* ASet, PPropInfo APropInfo, int AItem,
                 std::string AName);

  // "True" when the element is in the set, else "False".
  std::string GetValue() override;
  // "True" (any letter case) includes the element; any other text excludes it.
  void SetValue(const std::string& Value) override;
  std::unique_ptr<TStrings> GetValues() override;

 private:
  int FItem;
  TdvSetProp* FSet;
};

}  // namespace kalvex

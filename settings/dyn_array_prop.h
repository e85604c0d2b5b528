#pragma once
// TdvDynArrayProp: a dynamic-array property, copied once into a variant array
// when the wrapper is made; its children are one TdvDynArrayItem per element,
// and writing an item writes the whole copy back to the object.

#include <string>
#include <vector>

#include "settings/rtti_prop.h"

namespace kalvex {

class TdvDynArrayProp : public TdvRTTIProp {
 public:
  // Raises the variant conversion error when an element type has no variant form.
  TdvDynArrayProp(TdvRTTIList* AOwner, PPropInfo APropInfo);

  // "(Array)".
  std::string GetValue() override;
  // Does nothing.
  void SetValue(const std::string& Value) override;
  bool CreateChilds() override;

  int ItemCount() const { return static_cast<int>(v.size()); }
  Variant GetItemValue(int n) const;
  // Stores `Value` as text at n, then writes every element back converted to
  // the element type; an element that does not convert raises the variant
  // conversion error and the object keeps its array.
  void SetItemValue(int n, const std::string& Value);

 private:
  const TTypeInfo& ElementType() const;
  std::vector<Variant> v;
};

class TdvDynArrayItem : public TdvRTTIProp {
 public:
  TdvDynArrayItem(TdvRTTIList* AOwner, PPropInfo APropInfo, TdvDynArrayProp* ADynArray, int AIndex);

  // The element's text by the variant rules.
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;

 private:
  TdvDynArrayProp* FDynArray;
  int FIndex;
};

}  // namespace kalvex

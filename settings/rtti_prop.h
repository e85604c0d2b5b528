#pragma once
// TdvRTTIProp: the base of the property wrappers. A wrapper stands for one
// published property of its owner list's object and turns the value into text
// and back; descendants give the text forms of each kind.

#include <memory>
#include <string>

#include "settings/class_info.h"
#include "settings/type_info.h"
#include "settings/variant.h"

namespace kalvex {

class TdvRTTIList;
class TStrings;

class TdvRTTIProp {
 public:
  // `APropInfo` may be none; the wrapper is then unnamed and writable.
  TdvRTTIProp(TdvRTTIList* AOwner, PPropInfo APropInfo);
  virtual ~TdvRTTIProp();
  TdvRTTIProp(const TdvRTTIProp&) = delete;
  TdvRTTIProp& operator=(const TdvRTTIProp&) = delete;

  PPropInfo PropInfo() const { return FPropInfo; }
  TdvRTTIList* Owner() const { return FOwner; }
  bool ReadOnly() const { return FReadonly; }
  bool CanHaveChilds() const { return FCanHaveChilds; }
  bool PropDraw() const { return FPropDraw; }
  // Owner()->IndexOf(this).
  int Index() const;

  virtual PTypeInfo GetPropTypeInfo(PPropInfo APropInfo) const;
  virtual std::string GetName() const;
  virtual TdvRTTIList* GetChilds() const;
  virtual std::string GetValue() = 0;
  virtual void SetValue(const std::string& Value) = 0;
  virtual std::string GetTypeName() const;
  virtual TTypeKind GetTypeKind() const;
  // Makes the child list; false when the wrapper has no children.
  virtual bool CreateChilds();
  // True when GetValues gives a list.
  virtual bool HasValues();
  // The candidate texts of the value, owned by the caller; none when there are none.
  virtual std::unique_ptr<TStrings> GetValues();
  // Moves the value to the next candidate of GetValues, wrapping to the first.
  virtual void SwapValue();
  virtual void DestroyChilds();

 protected:
  // The property's type information; raises when the wrapper has no property.
  const TTypeInfo& PropType() const;
  // Reads or writes the property on `obj` through its accessors; a property
  // without write access refuses the write with an error.
  Variant ReadProperty(const TObject* obj) const;
  void WriteProperty(TObject* obj, const Variant& value) const;
  // The same on the owner list's object.
  Variant ReadProp() const;
  void WriteProp(const Variant& value) const;

  PPropInfo FPropInfo;
  TdvRTTIList* FOwner;
  std::unique_ptr<TdvRTTIList> FChilds;
  bool FReadonly = false;
  bool FPropDraw = false;
  bool FCanHaveChilds = false;
  std::string FName;
};

}  // namespace kalvex

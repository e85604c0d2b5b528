#pragma once
// Classes that publish properties: each declares one TClassInfo naming its
// parent's and listing its own published properties, and returns it from the
// virtual ClassType() of the TObject root (Published() is in settings/published.h).
//
//   class TFoo : public TPersistent {
//    public:
//     static TClass StaticClass();
//     TClass ClassType() const override { return StaticClass(); }
//     ...
//   };
//   TClass TFoo::StaticClass() {
//     static const TClassInfo info("TFoo", TPersistent::StaticClass(),
//                                  {Published("Size", &TFoo::FSize)});
//     return &info;
//   }

#include <functional>
#include <string>
#include <vector>

#include "settings/type_info.h"
#include "settings/variant.h"

namespace kalvex {

class TObject;

// One published property: all reads and writes go through its accessors.
struct TPropInfo {
  std::string Name;
  PTypeInfo PropType = nullptr;
  std::function<Variant(const TObject&)> GetProc;
  std::function<void(TObject&, const Variant&)> SetProc;  // empty for a read-only property
};
using PPropInfo = const TPropInfo*;

class TClassInfo {
 public:
  TClassInfo(std::string name, TClass parent, std::vector<TPropInfo> props);
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const std::string& ClassName() const { return name_; }
  TClass ClassParent() const { return parent_; }
  // True for this class and every descendant of `ancestor`.
  bool InheritsFrom(TClass ancestor) const;
  // Own and inherited published properties, a redeclared one once (the most
  // derived declaration), in declaration order from the most derived class up.
  std::vector<PPropInfo> GetPropList() const;

 private:
  std::string name_;
  TClass parent_;
  std::vector<TPropInfo> props_;
};

class TObject {
 public:
  virtual ~TObject() = default;

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  const std::string& ClassName() const { return ClassType()->ClassName(); }
  // True when this object is an instance of `cls` or of a descendant.
  bool InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }
};

class TPersistent : public TObject {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }
};

}  // namespace kalvex

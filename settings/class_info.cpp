/*
 * Class descriptors form a chain through their parent pointers that ends at TObject's, whose
 * parent is null. Inheritance tests and property lists both walk that chain from the class itself
 * upwards.
 */
#include "settings/class_info.h"

#include <utility>

#include "platform/text/text_compare.h"

namespace kalvex {

TClassInfo::TClassInfo(std::string name, TClass parent, std::vector<TPropInfo> props)
    : name_(std::move(name)), parent_(parent), props_(std::move(props)) {}

bool TClassInfo::InheritsFrom(TClass ancestor) const {
  for (TClass cls = this; cls != nullptr; cls = cls->parent_) {
    if (cls == ancestor) return true;
  }
  return false;
}

std::vector<PPropInfo> TClassInfo::GetPropList() const {
  std::vector<PPropInfo> result;
  auto declared = [&result](const std::string& name) {
    for (PPropInfo prop : result) {
      if (SameText(prop->Name, name)) return true;
    }
    return false;
  };
  // The most derived class comes first. So when TFoo and its parent both declare "Size", in any
  // letter case, only TFoo's entry is kept.
  for (TClass cls = this; cls != nullptr; cls = cls->parent_) {
    for (const TPropInfo& prop : cls->props_) {
      if (!declared(prop.Name)) result.push_back(&prop);
    }
  }
  return result;
}

TClass TObject::StaticClass() {
  static const TClassInfo info("TObject", nullptr, {});
  return &info;
}

TClass TPersistent::StaticClass() {
  static const TClassInfo info("TPersistent", TObject::StaticClass(), {});
  return &info;
}

}  // namespace kalvex

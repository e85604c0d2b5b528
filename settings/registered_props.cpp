/*
 * Looks up the wrapper class registered for a type name, comparing names without regard to case
 * and returning the first match, or nullptr when none matches. The count reports the table's size.
 */
#include "settings/registered_props.h"

#include <string>
#include <vector>

#include "platform/text/text_compare.h"

namespace kalvex {

namespace {

struct TRegisteredPropClass {
  std::string TypeName;  // up to 255 characters
  TdvRTTIPropClass PropClass;
};

const std::vector<TRegisteredPropClass>& RegisteredClasses() {
  static const std::vector<TRegisteredPropClass> table;
  return table;
}

}  // namespace

TdvRTTIPropClass FindRegisteredPropClass(std::string_view TypeName) {
  for (const TRegisteredPropClass& entry : RegisteredClasses()) {
    if (SameText(entry.TypeName, TypeName)) return entry.PropClass;
  }
  return nullptr;
}

int RegisteredPropClassCount() { return static_cast<int>(RegisteredClasses().size()); }

}  // namespace kalvex

#pragma once
// The process-wide table of wrapper classes registered for type names. Nothing
// in this system registers one, so the table stays empty and lookups find none.

#include <memory>
#include <string_view>

#include "settings/class_info.h"

namespace kalvex {

class TdvRTTIList;
class TdvRTTIProp;

// A wrapper class: its constructor taking the owner list and the property.
using TdvRTTIPropClass = std::unique_ptr<TdvRTTIProp> (*)(TdvRTTIList* AOwner, PPropInfo APropInfo);

// The class of the first entry whose type name equals `TypeName` ignoring letter case, or none.
TdvRTTIPropClass FindRegisteredPropClass(std::string_view TypeName);
// Number of registered entries.
int RegisteredPropClassCount();

}  // namespace kalvex

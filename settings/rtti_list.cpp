/*
 * Builds and keeps, for one object, a list of wrappers over its published properties whose type
 * kind passes the filter. SetObj and SetFilter lead to Rebuild, which clears the list, collects
 * the class's property infos, drops those outside the filter, orders them by name ignoring case
 * and turns each into a wrapper through CreateWrapper. The list owns the wrappers, so Clear
 * destroys them. The FSorted flag makes GetItem and IndexOf sort lazily after any Add. The three
 * event handlers let wrappers ask the host for objects and their names, and CopyEventsTo passes
 * them on to child lists.
 */
#include "settings/rtti_list.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/text/text_compare.h"
#include "settings/class_prop.h"
#include "settings/date_time_prop.h"
#include "settings/dyn_array_prop.h"
#include "settings/registered_props.h"
#include "settings/set_prop.h"
#include "settings/standard_prop.h"
#include "settings/strings.h"

namespace kalvex {

TdvRTTIList::TdvRTTIList() = default;

TdvRTTIList::TdvRTTIList(TObject* AObj) { SetObj(AObj); }

TdvRTTIList::~TdvRTTIList() { Clear(); }

void TdvRTTIList::SetObj(TObject* AObj) {
  // Reassigning the same object keeps the existing wrappers alive, so pointers already handed out
  // stay valid; a rebuild would destroy them.
  if (AObj == FObj) return;
  FObj = AObj;
  Rebuild();
}

void TdvRTTIList::SetFilter(TTypeKinds AFilter) {
  if (AFilter == FFilter) return;
  FFilter = AFilter;
  // Without an object there is nothing to rebuild; the new filter takes effect at the next SetObj.
  if (FObj != nullptr) Rebuild();
}

TdvRTTIProp* TdvRTTIList::GetItem(int Index) {
  if (!FSorted) Sort();
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return FList[static_cast<size_t>(Index)].get();
}

int TdvRTTIList::IndexOf(const TdvRTTIProp* Prop) {
  if (!FSorted) Sort();
  for (int i = 0; i < Count(); ++i) {
    if (FList[static_cast<size_t>(i)].get() == Prop) return i;
  }
  return -1;
}

void TdvRTTIList::Add(std::unique_ptr<TdvRTTIProp> Prop) {
  FList.push_back(std::move(Prop));
  FSorted = false;
}

TdvRTTIProp* TdvRTTIList::PropByName(std::string_view Name) {
  for (int i = 0; i < Count(); ++i) {
    // GetItem sorts on its first call, so the scan runs in sorted order and returns the first
    // match in that order.
    TdvRTTIProp* prop = GetItem(i);
    if (SameText(prop->GetName(), Name)) return prop;
  }
  return nullptr;
}

TObject* TdvRTTIList::DoGetObject(const std::string& Name) {
  return FOnGetObject ? FOnGetObject(this, Name) : nullptr;
}

std::string TdvRTTIList::DoGetObjectName(TObject* AObject) {
  std::string name = AObject->ClassName();
  if (FonGetObjectName) name = FonGetObjectName(this, AObject);
  return name;
}

void TdvRTTIList::DoGetObjectList(TClass AClass, TStrings* List) {
  if (FOnGetObjectList) FOnGetObjectList(this, AClass, List);
}

void TdvRTTIList::CopyEventsTo(TdvRTTIList& child) const {
  child.FOnGetObject = FOnGetObject;
  child.FonGetObjectName = FonGetObjectName;
  child.FOnGetObjectList = FOnGetObjectList;
}

void TdvRTTIList::Rebuild() {
  Clear();
  if (FObj == nullptr) return;
  std::vector<PPropInfo> props = FObj->ClassType()->GetPropList();
  std::erase_if(props, [this](PPropInfo p) { return !KindIn(p->PropType->Kind, FFilter); });
  std::stable_sort(props.begin(), props.end(),
                   [](PPropInfo a, PPropInfo b) { return CompareText(a->Name, b->Name) < 0; });
  // Each Add clears FSorted, so the first GetItem still runs Sort; with DontSort set, Sort only
  // marks the list sorted and this name order stays.
  for (PPropInfo prop : props) Add(CreateWrapper(prop));
}

std::unique_ptr<TdvRTTIProp> TdvRTTIList::CreateWrapper(PPropInfo APropInfo) {
  const TTypeInfo& type = *APropInfo->PropType;
  // A registered class for the type name wins over every built-in choice, including the date and
  // time cases below.
  if (TdvRTTIPropClass registered = FindRegisteredPropClass(type.Name)) {
    return registered(this, APropInfo);
  }
  switch (type.Kind) {
    case tkFloat:
      // Date and time types are float kinds told apart only by their type name, compared ignoring
      // case, so "TDateTime" matches here.
      if (SameText(type.Name, "TDATETIME")) {
        return std::make_unique<TdvDateTimeProp>(this, APropInfo, dttDateTime);
      }
      if (SameText(type.Name, "TDATE")) {
        return std::make_unique<TdvDateTimeProp>(this, APropInfo, dttDate);
      }
      if (SameText(type.Name, "TTIME")) {
        return std::make_unique<TdvDateTimeProp>(this, APropInfo, dttTime);
      }
      return std::make_unique<TdvStandardProp>(this, APropInfo);
    case tkSet:
      return std::make_unique<TdvSetProp>(this, APropInfo);
    case tkClass:
      return std::make_unique<TdvClassProp>(this, APropInfo);
    case tkDynArray:
      return std::make_unique<TdvDynArrayProp>(this, APropInfo);
    default:
      return std::make_unique<TdvStandardProp>(this, APropInfo);
  }
}

void TdvRTTIList::Clear() {
  FList.clear();
  FSorted = false;
}

void TdvRTTIList::Sort() {
  if (!FDontSort) {
    std::stable_sort(FList.begin(), FList.end(), [](const auto& a, const auto& b) {
      return CompareText(a->GetName(), b->GetName()) < 0;
    });
  }
  FSorted = true;
}

}  // namespace kalvex

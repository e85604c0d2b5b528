#pragma once
// TdvRTTIList: the published properties of one object, each behind a wrapper
// that reads and writes the property's value as text.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/class_info.h"
#include "settings/type_info.h"

namespace kalvex {

class TdvRTTIList;
class TdvRTTIProp;
class TStrings;

// Returns the object that `Name` names, or none.
using TOnGetObjectEvent = std::function<TObject*(TdvRTTIList* Sender, const std::string& Name)>;
// Returns the text shown for an object held by an object property.
using TOnGetObjectNameEvent = std::function<std::string(TdvRTTIList* Sender, TObject* Object)>;
// Fills `List` with the names of the objects of class `Classtype`.
using TOnGetObjectListEvent =
    std::function<void(TdvRTTIList* Sender, TClass Classtype, TStrings* List)>;

// Not thread-safe: one thread at a time. Wrappers handed out stay valid until
// the next rebuild or the list's destruction; the list never owns Obj.
class TdvRTTIList {
 public:
  TdvRTTIList();
  explicit TdvRTTIList(TObject* AObj);
  ~TdvRTTIList();
  TdvRTTIList(const TdvRTTIList&) = delete;
  TdvRTTIList& operator=(const TdvRTTIList&) = delete;

  TObject* Obj() const { return FObj; }
  // A different object rebuilds the list (none empties it); the same one does nothing.
  void SetObj(TObject* AObj);
  TTypeKinds Filter() const { return FFilter; }
  // A different filter rebuilds the list when an object is assigned.
  void SetFilter(TTypeKinds AFilter);
  bool DontSort() const { return FDontSort; }
  void SetDontSort(bool ADontSort) { FDontSort = ADontSort; }

  int Count() const { return static_cast<int>(FList.size()); }
  // Sorts first when needed; raises "List index out of bounds (%d)" outside 0..Count-1.
  TdvRTTIProp* GetItem(int Index);
  // Sorts first when needed; -1 when `Prop` is not in the list.
  int IndexOf(const TdvRTTIProp* Prop);
  // Takes ownership and marks the list unsorted.
  void Add(std::unique_ptr<TdvRTTIProp> Prop);
  // The wrapper whose name equals `Name` ignoring letter case, or none.
  TdvRTTIProp* PropByName(std::string_view Name);

  const TOnGetObjectEvent& OnGetObject() const { return FOnGetObject; }
  void SetOnGetObject(TOnGetObjectEvent handler) { FOnGetObject = std::move(handler); }
  const TOnGetObjectNameEvent& OnGetObjectName() const { return FonGetObjectName; }
  void SetOnGetObjectName(TOnGetObjectNameEvent handler) { FonGetObjectName = std::move(handler); }
  const TOnGetObjectListEvent& OnGetObjectList() const { return FOnGetObjectList; }
  void SetOnGetObjectList(TOnGetObjectListEvent handler) { FOnGetObjectList = std::move(handler); }

  // Event dispatch for the wrappers, with this list as Sender.
  TObject* DoGetObject(const std::string& Name);
  std::string DoGetObjectName(TObject* AObject);
  void DoGetObjectList(TClass AClass, TStrings* List);
  // Gives `child` copies of this list's three event handlers.
  void CopyEventsTo(TdvRTTIList& child) const;

 private:
  void Rebuild();
  void Clear();
  void Sort();
  std::unique_ptr<TdvRTTIProp> CreateWrapper(PPropInfo APropInfo);

  bool FSorted = false;
  bool FDontSort = false;
  TObject* FObj = nullptr;
  std::vector<std::unique_ptr<TdvRTTIProp>> FList;
  TTypeKinds FFilter = tkAny;
  TOnGetObjectEvent FOnGetObject;
  TOnGetObjectNameEvent FonGetObjectName;
  TOnGetObjectListEvent FOnGetObjectList;
};

}  // namespace kalvex

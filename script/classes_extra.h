#pragma once
// The classes library's other classes as scripts use them: TComponent, TBits, the streams
// (TStream, TCustomMemoryStream, TMemoryStream, TStringStream, TFileStream; THandleStream and
// TResourceStream as types only), the collections (TCollection, TOwnedCollection,
// TCollectionItem) and TParser.

#include <fstream>
#include <string>
#include <vector>

#include "script/objects.h"

namespace kalvex::script {

extern const ClassInfo kTComponentClass;
extern const ClassInfo kTBitsClass;
extern const ClassInfo kTStreamClass;
extern const ClassInfo kTHandleStreamClass;
extern const ClassInfo kTFileStreamClass;
extern const ClassInfo kTCustomMemoryStreamClass;
extern const ClassInfo kTMemoryStreamClass;
extern const ClassInfo kTStringStreamClass;
extern const ClassInfo kTResourceStreamClass;
extern const ClassInfo kTCollectionClass;
extern const ClassInfo kTOwnedCollectionClass;
extern const ClassInfo kTCollectionItemClass;

// An object that owns others (a component its components, a collection its items): freeing
// it frees them, and an owned object freed first leaves its owner's list.
struct ScriptOwner : ScriptObject {
  using ScriptObject::ScriptObject;
  ~ScriptOwner() override;
  void Adopt(const Value& child);
  void Release(ScriptObject* child);
  void FreeContents() override;
  std::vector<Value> owned;
};

// The members of the classes above, and the objects they make.
const MemberInfo* FindExtraMember(const ClassInfo* cls, std::string_view name);
bool IsExtraConstructor(MemberId id);
Value CreateExtraObject(const ClassInfo* cls);  // nil for a class not made here
Value CallExtraMember(MemberId id, Value* args, bool file_access);
// The classes, in the order their numbers continue the basic ones.
const std::vector<const ClassInfo*>& ExtraClasses();

}  // namespace kalvex::script

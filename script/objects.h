#pragma once
// The classes scripts can use: TObject, TPersistent, TStrings, TStringList and Exception.
// Objects are counted references; Free empties an object and marks it freed, so
// a script that goes on using it gets a run-time error instead of a crash.

#include <string>
#include <string_view>
#include <vector>

#include "script/value.h"

namespace kalvex::script {

struct ClassInfo {
  const char* name;
  const ClassInfo* parent;
  bool creatable;  // the script may call Create on it
  bool InheritsFrom(const ClassInfo* other) const;
};

extern const ClassInfo kTObjectClass;
extern const ClassInfo kTPersistentClass;
extern const ClassInfo kTStringsClass;
extern const ClassInfo kTStringListClass;
extern const ClassInfo kExceptionClass;

// Every class by a number the byte code names it with.
int ClassIndex(const ClassInfo* cls);
const ClassInfo* ClassAt(int index);

struct ScriptObject : HeapObj {
  explicit ScriptObject(const ClassInfo* c) : HeapObj(Kind::Object), cls(c) {}
  const ClassInfo* cls;
  bool freed = false;
  bool host_owned = false;              // handed out by the host: the script's Free leaves it alone
  struct ScriptOwner* owner = nullptr;  // the object that owns this one, if any
  virtual void FreeContents();
};

// An exception object: what "raise" throws and "on E: Exception do" names.
struct ScriptException : ScriptObject {
  explicit ScriptException(std::string text = {})
      : ScriptObject(&kExceptionClass), message(std::move(text)) {}
  std::string message;
};
// The live object of class `cls` (or a descendant) that `v` holds; raises for nil, a freed
// object or another class.
ScriptObject* CheckedObject(const Value& v, const ClassInfo* cls);

// The message of an exception object (empty for nil or another class).
const std::string& ExceptionMessage(const Value& object);

// A list of strings with Delphi's TStringList behaviour: lines "name=value" are reached by
// name through Names/Values, text compares without regard to case unless CaseSensitive,
// and each line may carry an object.
class ScriptStringList : public ScriptObject {
 public:
  enum Duplicates { dupIgnore, dupAccept, dupError };

  ScriptStringList() : ScriptObject(&kTStringListClass) {}

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Get(int index) const;
  void Put(int index, std::string_view text);
  int Add(std::string_view text, script::Value object = {});
  void Insert(int index, std::string_view text, script::Value object = {});
  void Delete(int index);
  void Clear() { items_.clear(); }
  void Exchange(int a, int b);
  void Move(int from, int to);
  const script::Value& Object(int index) const;
  void PutObject(int index, script::Value object);
  // Lets go of the lines' objects, so lists that hold one another are freed.
  void DropObjects();
  int IndexOf(std::string_view text) const;
  // Binary search, as on a sorted list: true when found; `index` is where `text` is or goes.
  bool Find(std::string_view text, int& index) const;
  int IndexOfName(std::string_view name) const;
  std::string Name(int index) const;
  std::string Value(std::string_view name) const;
  // Value without a copy; valid until the list changes.
  std::string_view ValueView(std::string_view name) const;
  void SetValue(std::string_view name, std::string_view value);
  std::string ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, std::string_view value);
  std::string Text() const;
  void SetText(std::string_view text);
  std::string CommaText() const { return delimitedText(',', '"', false); }
  void SetCommaText(std::string_view text) { setDelimitedText(text, ',', '"', false); }
  std::string DelimitedText() const {
    return delimitedText(delimiter, quote_char, strict_delimiter);
  }
  void SetDelimitedText(std::string_view text) {
    setDelimitedText(text, delimiter, quote_char, strict_delimiter);
  }
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  void Sort();
  void FreeContents() override {
    items_.clear();
    ScriptObject::FreeContents();
  }

  char delimiter = ',';
  char quote_char = '"';
  bool strict_delimiter = false;
  char name_value_separator = '=';
  bool case_sensitive = false;
  Duplicates duplicates = dupIgnore;
  bool held = false;  // among the run's holders (MemberContext), until the run lets go of them

 private:
  struct Item {
    std::string text;
    script::Value object;
  };
  void check(int index) const;
  int compare(std::string_view a, std::string_view b) const;
  std::string delimitedText(char delim, char quote, bool strict) const;
  void setDelimitedText(std::string_view text, char delim, char quote, bool strict);

  std::vector<Item> items_;
  bool sorted_ = false;
};

// Members of the classes as the compiler sees them. Signature letters: i Integer,
// s String, b Boolean, c Char, o TStrings, j TObject, d TDuplicates, a array of const,
// I var Integer, v nothing.
enum class MemberId : uint8_t {
  Create,
  CreateMessage,
  CreateFmt,
  Message,
  SetMessage,
  Free,
  ClassName,
  Add,
  Append,
  Delete,
  Clear,
  Insert,
  IndexOf,
  IndexOfName,
  Sort,
  AddStrings,
  Assign,
  Count,
  AddObject,
  Find,
  Exchange,
  Move,
  BeginUpdate,
  EndUpdate,
  // the lines: Strings .. SetValueFromIndex
  Strings,
  SetStrings,
  Objects,
  SetObjects,
  Names,
  Values,
  SetValues,
  ValueFromIndex,
  SetValueFromIndex,
  // the whole text: Text .. SetDelimitedText
  Text,
  SetText,
  CommaText,
  SetCommaText,
  DelimitedText,
  SetDelimitedText,
  // the settings: Sorted .. SetCaseSensitive
  Sorted,
  SetSorted,
  Delimiter,
  SetDelimiter,
  QuoteChar,
  SetQuoteChar,
  StrictDelimiter,
  SetStrictDelimiter,
  NameValueSeparator,
  SetNameValueSeparator,
  Duplicates,
  SetDuplicates,
  CaseSensitive,
  SetCaseSensitive,
  // TComponent
  CreateComponent,
  ComponentName,
  SetComponentName,
  Tag,
  SetTag,
  Owner,
  ComponentCount,
  Components,
  FindComponent,
  // TBits
  BitsSize,
  SetBitsSize,
  Bits,
  SetBits,
  OpenBit,
  // streams
  CreateStringStream,
  CreateFileStream,
  Position,
  SetPosition,
  StreamSize,
  SetStreamSize,
  Seek,
  Read,
  Write,
  CopyFrom,
  ReadString,
  WriteString,
  DataString,
  StreamClear,
  LoadFromFile,
  SaveToFile,
  // collections
  CreateCollection,
  CreateOwnedCollection,
  CreateItem,
  CollectionAdd,
  CollectionInsert,
  CollectionDelete,
  CollectionClear,
  CollectionCount,
  CollectionUpdate,
  Items,
  ItemIndex,
  SetItemIndex,
  ItemCollection,
  ItemId,
  DisplayName,
  SetDisplayName,
  // TParser
  CreateParser,
  NextToken,
  ParserToken,
  TokenString,
  TokenInt,
  TokenFloat,
  TokenSymbolIs,
  CheckToken,
  CheckTokenSymbol,
  ParserSourceLine,
};

struct MemberInfo {
  const char* name;
  const ClassInfo* owner;
  MemberId id;
  const char* params;  // methods: the parameters; properties: the index parameters
  char result;
  bool is_property;
  MemberId setter;  // properties with a setter; Create when read-only
  bool is_default;  // the default property (list[i])
};

// The member of `cls` (or an ancestor) named `name`, or null.
const MemberInfo* FindMember(const ClassInfo* cls, std::string_view name);
const MemberInfo* DefaultProperty(const ClassInfo* cls);

// Whether `m` makes a new object (Create and its forms).
bool IsConstructor(const MemberInfo* m);

// What members share within one run.
struct MemberContext {
  std::vector<Value> holders;  // lists given objects: the run lets go of those at its end
  bool file_access = true;     // whether streams may open files
};

// Runs a member on args[0] with the arguments after it; the result for functions and getters.
Value CallMember(MemberId id, Value* args, int argc, MemberContext& ctx);
// A new script-owned object of a creatable class.
Value CreateObject(const ClassInfo* cls);

}  // namespace kalvex::script

#include "script/objects.h"

#include <algorithm>
#include <iterator>

#include "platform/text_compare.h"
#include "script/builtins.h"
#include "script/name_table.h"
#include "script/runtime_error.h"

namespace kalvex::script {

const ClassInfo kTObjectClass{"TObject", nullptr, true};
const ClassInfo kTPersistentClass{"TPersistent", &kTObjectClass, false};
const ClassInfo kTStringsClass{"TStrings", &kTPersistentClass, false};
const ClassInfo kTStringListClass{"TStringList", &kTStringsClass, true};
const ClassInfo kExceptionClass{"Exception", &kTObjectClass, true};

namespace {
const ClassInfo* const kClasses[] = {&kTObjectClass, &kTPersistentClass, &kTStringsClass,
                                     &kTStringListClass, &kExceptionClass};
}  // namespace

int ClassIndex(const ClassInfo* cls) {
  for (size_t i = 0; i < std::size(kClasses); ++i)
    if (kClasses[i] == cls) return static_cast<int>(i);
  return 0;
}

const ClassInfo* ClassAt(int index) { return kClasses[index]; }

const std::string& ExceptionMessage(const Value& object) {
  static const std::string kNone;
  auto* obj = static_cast<ScriptObject*>(object.heap());
  if (object.kind() != Value::Obj || !obj || !obj->cls->InheritsFrom(&kExceptionClass))
    return kNone;
  return static_cast<ScriptException*>(obj)->message;
}

bool ClassInfo::InheritsFrom(const ClassInfo* other) const {
  for (const ClassInfo* c = this; c; c = c->parent)
    if (c == other) return true;
  return false;
}

// ---- the string list -------------------------------------------------------

void ScriptStringList::check(int index) const {
  if (index < 0 || index >= Count())
    throw RuntimeError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& ScriptStringList::Get(int index) const {
  check(index);
  return items_[index];
}

void ScriptStringList::Put(int index, std::string_view text) {
  if (sorted_) throw RuntimeError("Operation not allowed on sorted list");
  check(index);
  items_[index] = std::string(text);
}

int ScriptStringList::findSorted(std::string_view text, bool& found) const {
  auto it = std::lower_bound(
      items_.begin(), items_.end(), text,
      [](const std::string& a, std::string_view b) { return CompareText(a, b) < 0; });
  found = it != items_.end() && CompareText(*it, text) == 0;
  return static_cast<int>(it - items_.begin());
}

int ScriptStringList::Add(std::string_view text) {
  if (!sorted_) {
    items_.emplace_back(text);
    return Count() - 1;
  }
  bool found = false;
  int at = findSorted(text, found);
  if (found) return at;  // a sorted list ignores duplicates
  items_.insert(items_.begin() + at, std::string(text));
  return at;
}

void ScriptStringList::Insert(int index, std::string_view text) {
  if (sorted_) throw RuntimeError("Operation not allowed on sorted list");
  if (index < 0 || index > Count())
    throw RuntimeError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, std::string(text));
}

void ScriptStringList::Delete(int index) {
  check(index);
  items_.erase(items_.begin() + index);
}

int ScriptStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    bool found = false;
    int at = findSorted(text, found);
    return found ? at : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (SameText(items_[i], text)) return i;
  return -1;
}

// A line's name ends at its first '=': a name holding '=' matches no line.
int ScriptStringList::IndexOfName(std::string_view name) const {
  if (name.find('=') != std::string_view::npos) return -1;
  size_t n = name.size();
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = items_[i];
    if (line.size() > n && line[n] == '=' &&
        SameFoldedName(std::string_view(line).substr(0, n), name))
      return i;
  }
  return -1;
}

std::string ScriptStringList::Name(int index) const {
  const std::string& line = Get(index);
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string ScriptStringList::Value(std::string_view name) const {
  return std::string(ValueView(name));
}

std::string_view ScriptStringList::ValueView(std::string_view name) const {
  int i = IndexOfName(name);
  if (i < 0) return {};
  return std::string_view(items_[i]).substr(name.size() + 1);  // the name ends at its '='
}

void ScriptStringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i < 0)
    Add(line);
  else
    items_[i] = line;
}

std::string ScriptStringList::Text() const {
  std::string out;
  for (const std::string& s : items_) {
    out += s;
    out += "\r\n";
  }
  return out;
}

void ScriptStringList::SetText(std::string_view text) {
  items_.clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    Add(text.substr(at, end - at));
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
  }
}

std::string ScriptStringList::CommaText() const {
  std::string out;
  for (size_t n = 0; n < items_.size(); ++n) {
    const std::string& s = items_[n];
    if (n) out += ',';
    bool quote = s.empty() || std::any_of(s.begin(), s.end(), [](char c) {
                   return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
                 });
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void ScriptStringList::SetCommaText(std::string_view text) {
  items_.clear();
  size_t i = 0;
  auto blank = [&](size_t at) { return static_cast<unsigned char>(text[at]) <= ' '; };
  while (i < text.size() && blank(i)) ++i;
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        item += text[i];
      }
    } else {
      while (i < text.size() && text[i] != ',' && !blank(i)) item += text[i++];
    }
    Add(item);
    while (i < text.size() && blank(i)) ++i;
    if (i < text.size() && text[i] == ',') {
      ++i;
      while (i < text.size() && blank(i)) ++i;
      if (i == text.size()) Add("");
    }
  }
}

void ScriptStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

void ScriptStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [](const std::string& a, const std::string& b) {
    return CompareText(a, b) < 0;
  });
}

// ---- members ---------------------------------------------------------------

namespace {

constexpr MemberId kNoSetter = MemberId::Create;

// A class's own members come before its ancestors' of the same name.
const MemberInfo kMembers[] = {
    {"Create", &kExceptionClass, MemberId::CreateMessage, "s", 'o', false, kNoSetter, false},
    {"CreateFmt", &kExceptionClass, MemberId::CreateFmt, "sa", 'o', false, kNoSetter, false},
    {"Message", &kExceptionClass, MemberId::Message, "", 's', true, MemberId::SetMessage, false},
    {"Create", &kTObjectClass, MemberId::Create, "", 'o', false, kNoSetter, false},
    {"Free", &kTObjectClass, MemberId::Free, "", 'v', false, kNoSetter, false},
    {"ClassName", &kTObjectClass, MemberId::ClassName, "", 's', false, kNoSetter, false},
    {"Add", &kTStringsClass, MemberId::Add, "s", 'i', false, kNoSetter, false},
    {"Append", &kTStringsClass, MemberId::Append, "s", 'v', false, kNoSetter, false},
    {"Delete", &kTStringsClass, MemberId::Delete, "i", 'v', false, kNoSetter, false},
    {"Clear", &kTStringsClass, MemberId::Clear, "", 'v', false, kNoSetter, false},
    {"Insert", &kTStringsClass, MemberId::Insert, "is", 'v', false, kNoSetter, false},
    {"IndexOf", &kTStringsClass, MemberId::IndexOf, "s", 'i', false, kNoSetter, false},
    {"IndexOfName", &kTStringsClass, MemberId::IndexOfName, "s", 'i', false, kNoSetter, false},
    {"AddStrings", &kTStringsClass, MemberId::AddStrings, "o", 'v', false, kNoSetter, false},
    {"Assign", &kTStringsClass, MemberId::Assign, "o", 'v', false, kNoSetter, false},
    {"Sort", &kTStringListClass, MemberId::Sort, "", 'v', false, kNoSetter, false},
    {"Count", &kTStringsClass, MemberId::Count, "", 'i', true, kNoSetter, false},
    {"Strings", &kTStringsClass, MemberId::Strings, "i", 's', true, MemberId::SetStrings, true},
    {"Names", &kTStringsClass, MemberId::Names, "i", 's', true, kNoSetter, false},
    {"Values", &kTStringsClass, MemberId::Values, "s", 's', true, MemberId::SetValues, false},
    {"Text", &kTStringsClass, MemberId::Text, "", 's', true, MemberId::SetText, false},
    {"CommaText", &kTStringsClass, MemberId::CommaText, "", 's', true, MemberId::SetCommaText,
     false},
    {"Sorted", &kTStringListClass, MemberId::Sorted, "", 'b', true, MemberId::SetSorted, false},
};

ScriptObject* Self(const Value& v) {
  auto* obj = static_cast<ScriptObject*>(v.heap());
  if (v.kind() != Value::Obj || !obj) throw RuntimeError("Nil object access");
  if (obj->freed) throw RuntimeError("Access to a freed object");
  return obj;
}

ScriptStringList* List(const Value& v) {
  ScriptObject* obj = Self(v);
  if (!obj->cls->InheritsFrom(&kTStringsClass)) throw RuntimeError("Invalid type cast");
  return static_cast<ScriptStringList*>(obj);
}

int Index(const Value& v) {
  int64_t i = v.i();
  if (i < INT32_MIN || i > INT32_MAX)
    throw RuntimeError("List index out of bounds (" + std::to_string(i) + ")");
  return static_cast<int>(i);
}

Value StringsMember(MemberId id, Value* a) {
  ScriptStringList* list = List(a[0]);
  switch (id) {
    case MemberId::Add:
      return Value::I(list->Add(a[1].AsString()));
    case MemberId::Append:
      list->Add(a[1].AsString());
      break;
    case MemberId::Delete:
      list->Delete(Index(a[1]));
      break;
    case MemberId::Clear:
      list->Clear();
      break;
    case MemberId::Insert:
      list->Insert(Index(a[1]), a[2].AsString());
      break;
    case MemberId::IndexOf:
      return Value::I(list->IndexOf(a[1].AsString()));
    case MemberId::IndexOfName:
      return Value::I(list->IndexOfName(a[1].AsString()));
    case MemberId::Sort:
      list->Sort();
      break;
    case MemberId::AddStrings:
    case MemberId::Assign: {
      ScriptStringList* other = List(a[1]);
      std::vector<std::string> lines;
      for (int i = 0; i < other->Count(); ++i) lines.push_back(other->Get(i));
      if (id == MemberId::Assign) list->Clear();
      for (const std::string& s : lines) list->Add(s);
      break;
    }
    case MemberId::Count:
      return Value::I(list->Count());
    case MemberId::Strings:
      return Value::S(list->Get(Index(a[1])));
    case MemberId::SetStrings:
      list->Put(Index(a[1]), a[2].AsString());
      break;
    case MemberId::Names:
      return Value::S(list->Name(Index(a[1])));
    case MemberId::Values:
      return Value::S(list->ValueView(a[1].AsString()));
    case MemberId::SetValues:
      list->SetValue(a[1].AsString(), a[2].AsString());
      break;
    case MemberId::Text:
      return Value::S(list->Text());
    case MemberId::SetText:
      list->SetText(a[1].AsString());
      break;
    case MemberId::CommaText:
      return Value::S(list->CommaText());
    case MemberId::SetCommaText:
      list->SetCommaText(a[1].AsString());
      break;
    case MemberId::Sorted:
      return Value::I(list->Sorted());
    case MemberId::SetSorted:
      list->SetSorted(a[1].i() != 0);
      break;
    default:
      break;
  }
  return Value();
}

Value ExceptionMember(MemberId id, Value* a) {
  ScriptObject* obj = Self(a[0]);
  if (!obj->cls->InheritsFrom(&kExceptionClass)) throw RuntimeError("Invalid type cast");
  auto* e = static_cast<ScriptException*>(obj);
  switch (id) {
    case MemberId::CreateMessage:
      e->message = a[1].AsString();
      return a[0];
    case MemberId::CreateFmt:
      e->message = ScriptFormat(a[1].AsString(), a[2]);
      return a[0];
    case MemberId::Message:
      return Value::S(e->message);
    default:
      e->message = a[1].AsString();
      return Value();
  }
}

}  // namespace

const MemberInfo* FindMember(const ClassInfo* cls, std::string_view name) {
  for (const MemberInfo& m : kMembers)
    if (cls->InheritsFrom(m.owner) && SameText(m.name, name)) return &m;
  return nullptr;
}

const MemberInfo* DefaultProperty(const ClassInfo* cls) {
  for (const MemberInfo& m : kMembers)
    if (m.is_default && cls->InheritsFrom(m.owner)) return &m;
  return nullptr;
}

bool IsConstructor(const MemberInfo* m) {
  return m->id == MemberId::Create || m->id == MemberId::CreateMessage ||
         m->id == MemberId::CreateFmt;
}

Value CreateObject(const ClassInfo* cls) {
  if (cls == &kTStringListClass) return Value::Heap(Value::Obj, new ScriptStringList());
  if (cls == &kExceptionClass) return Value::Heap(Value::Obj, new ScriptException());
  return Value::Heap(Value::Obj, new ScriptObject(cls));
}

Value CallMember(MemberId id, Value* args, int /*argc*/) {
  if (id == MemberId::Free) {
    auto* obj = static_cast<ScriptObject*>(args[0].heap());
    if (!obj || obj->host_owned) return Value();  // Free on nil does nothing, as in Delphi
    if (obj->freed) throw RuntimeError("Access to a freed object");
    obj->FreeContents();
    obj->freed = true;
    return Value();
  }
  if (id == MemberId::ClassName) return Value::S(Self(args[0])->cls->name);
  if (id >= MemberId::CreateMessage && id <= MemberId::SetMessage) return ExceptionMember(id, args);
  return StringsMember(id, args);
}

}  // namespace kalvex::script

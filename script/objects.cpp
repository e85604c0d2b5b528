/*
 * Implements the classes scripts can use: their descriptors and numbering, checked access to
 * objects, the string list's behaviour, and the member table with its dispatch. A member is looked
 * up by name through FindMember or DefaultProperty. Its id later comes back to CallMember with the
 * object in args[0] and the arguments after it. CallMember routes by ranges of MemberId (extra
 * classes, then Exception, then everything of TStrings), so those ranges in the enum must stay
 * contiguous and in order. Lists given heap objects are recorded once among the run's
 * MemberContext holders, guarded by each list's held flag.
 */
#include "script/objects.h"

#include <algorithm>
#include <iterator>

#include "platform/text/text_compare.h"
#include "script/builtins.h"
#include "script/classes_extra.h"
#include "script/name_table.h"
#include "script/runtime_error.h"

namespace kalvex::script {

// Parents form the chain InheritsFrom walks. TPersistent and TStrings are marked not creatable,
// leaving TObject, TStringList and Exception as the creatable ones here.
const ClassInfo kTObjectClass{"TObject", nullptr, true};
const ClassInfo kTPersistentClass{"TPersistent", &kTObjectClass, false};
const ClassInfo kTStringsClass{"TStrings", &kTPersistentClass, false};
const ClassInfo kTStringListClass{"TStringList", &kTStringsClass, true};
const ClassInfo kExceptionClass{"Exception", &kTObjectClass, true};

namespace {
// The position in this array is the class number: 0 to 4 for these, and the extra classes follow
// from 5 on.
const ClassInfo* const kClasses[] = {&kTObjectClass, &kTPersistentClass, &kTStringsClass,
                                     &kTStringListClass, &kExceptionClass};
}  // namespace

// Searches the built-in classes, then the extras offset by the built-in count; a class found in
// neither gets 0, the same number as TObject.
int ClassIndex(const ClassInfo* cls) {
  for (size_t i = 0; i < std::size(kClasses); ++i)
    if (kClasses[i] == cls) return static_cast<int>(i);
  const auto& extra = ExtraClasses();
  for (size_t i = 0; i < extra.size(); ++i)
    if (extra[i] == cls) return static_cast<int>(std::size(kClasses) + i);
  return 0;
}

// No range check is made, so the index must be one ClassIndex gave. Example: with five built-ins,
// index 6 reads ExtraClasses()[1].
const ClassInfo* ClassAt(int index) {
  auto i = static_cast<size_t>(index);
  return i < std::size(kClasses) ? kClasses[i] : ExtraClasses()[i - std::size(kClasses)];
}

// Checks run in the order nil, freed, class, so a freed object of the wrong class reports being
// freed rather than a bad cast.
ScriptObject* CheckedObject(const Value& v, const ClassInfo* cls) {
  auto* obj = static_cast<ScriptObject*>(v.heap());
  if (v.kind() != Value::Obj || !obj) throw RuntimeError("Nil object access");
  if (obj->freed) throw RuntimeError("Access to a freed object");
  if (!obj->cls->InheritsFrom(cls)) throw RuntimeError("Invalid type cast");
  return obj;
}

const std::string& ExceptionMessage(const Value& object) {
  // Returned by reference, so the empty result must outlive every call; a function-local static
  // does.
  static const std::string kNone;
  auto* obj = static_cast<ScriptObject*>(object.heap());
  // Unlike CheckedObject this raises nothing, so it can be asked of any value.
  if (object.kind() != Value::Obj || !obj || !obj->cls->InheritsFrom(&kExceptionClass))
    return kNone;
  return static_cast<ScriptException*>(obj)->message;
}

// Starts at this class itself, so a class inherits from itself; a null `other` never matches and
// gives false.
bool ClassInfo::InheritsFrom(const ClassInfo* other) const {
  for (const ClassInfo* c = this; c; c = c->parent)
    if (c == other) return true;
  return false;
}

// ---- the string list -------------------------------------------------------

void ScriptStringList::check(int index) const {
  // Valid indexes are 0..Count()-1, and the message carries the bad index.
  if (index < 0 || index >= Count())
    throw RuntimeError("List index out of bounds (" + std::to_string(index) + ")");
}

int ScriptStringList::compare(std::string_view a, std::string_view b) const {
  // Every search, sort and duplicate test goes through here, so case_sensitive decides all of
  // them.
  return case_sensitive ? a.compare(b) : CompareText(a, b);
}

const std::string& ScriptStringList::Get(int index) const {
  check(index);
  return items_[index].text;
}

void ScriptStringList::Put(int index, std::string_view text) {
  // A sorted list keeps its order only through Add, so writing a line in place is refused.
  if (sorted_) throw RuntimeError("Operation not allowed on sorted list");
  check(index);
  items_[index].text = std::string(text);
}

bool ScriptStringList::Find(std::string_view text, int& index) const {
  // Needs the lines ordered by the current compare. Example: lines a and c with text b give index
  // 1 and false.
  auto it = std::lower_bound(items_.begin(), items_.end(), text,
                             [this](const Item& a, std::string_view b) {
                               return compare(a.text, b) < 0;
                             });
  index = static_cast<int>(it - items_.begin());
  return it != items_.end() && compare(it->text, text) == 0;
}

int ScriptStringList::Add(std::string_view text, script::Value object) {
  if (!sorted_) {
    items_.push_back(Item{std::string(text), std::move(object)});
    return Count() - 1;
  }
  // A sorted list inserts at the lower bound Find gives: dupIgnore returns the existing line's
  // index without adding, dupError raises, and dupAccept inserts before the equal lines already
  // there.
  int at = 0;
  if (Find(text, at)) {
    if (duplicates == dupIgnore) return at;
    if (duplicates == dupError) throw RuntimeError("String list does not allow duplicates");
  }
  items_.insert(items_.begin() + at, Item{std::string(text), std::move(object)});
  return at;
}

void ScriptStringList::Insert(int index, std::string_view text, script::Value object) {
  if (sorted_) throw RuntimeError("Operation not allowed on sorted list");
  // Count() itself is allowed here, which appends at the end.
  if (index < 0 || index > Count())
    throw RuntimeError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, Item{std::string(text), std::move(object)});
}

void ScriptStringList::Delete(int index) {
  check(index);
  items_.erase(items_.begin() + index);
}

void ScriptStringList::Exchange(int a, int b) {
  check(a);
  check(b);
  std::swap(items_[a], items_[b]);
}

void ScriptStringList::Move(int from, int to) {
  // Returning first means Move(i, i) succeeds even on a sorted list or with an index out of range.
  if (from == to) return;
  if (sorted_) throw RuntimeError("Operation not allowed on sorted list");  // before any loss
  check(from);
  // Checked against the count before the delete; afterwards the count is one less, which Insert
  // still accepts. Example: three lines, Move(0, 2) deletes down to two lines and inserts at 2,
  // the end.
  if (to < 0 || to >= Count())
    throw RuntimeError("List index out of bounds (" + std::to_string(to) + ")");
  // A copy, since Delete destroys the item in the vector.
  Item item = items_[from];
  Delete(from);
  Insert(to, item.text, item.object);
}

const script::Value& ScriptStringList::Object(int index) const {
  check(index);
  return items_[index].object;
}

void ScriptStringList::PutObject(int index, script::Value object) {
  check(index);
  items_[index].object = std::move(object);
}

void ScriptStringList::DropObjects() {
  // Each object is replaced by an empty Value, releasing the reference while the lines stay.
  for (Item& item : items_) item.object = script::Value();
}

int ScriptStringList::IndexOf(std::string_view text) const {
  int at = 0;
  // A sorted list is searched by halves, an unsorted one line by line, both with compare.
  if (sorted_) return Find(text, at) ? at : -1;
  for (int i = 0; i < Count(); ++i)
    if (compare(items_[i].text, text) == 0) return i;
  return -1;
}

// A line's name ends at its first separator: a name holding one matches no line.
int ScriptStringList::IndexOfName(std::string_view name) const {
  // Example with '=': line key=1 matches name key, or KEY unless case_sensitive; a line key with
  // no separator matches nothing, and an empty name matches a line that starts with '='.
  if (name.find(name_value_separator) != std::string_view::npos) return -1;
  size_t n = name.size();
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = items_[i].text;
    // The byte just after the name must be the separator, which also requires the line to be
    // longer than the name.
    if (line.size() <= n || line[n] != name_value_separator) continue;
    std::string_view line_name = std::string_view(line).substr(0, n);
    // Case folding here is ASCII only, through SameFoldedName, while the other searches use
    // compare.
    if (case_sensitive ? line_name == name : SameFoldedName(line_name, name)) return i;
  }
  return -1;
}

std::string ScriptStringList::Name(int index) const {
  const std::string& line = Get(index);
  size_t sep = line.find(name_value_separator);
  // The text before the first separator, or empty when the line has none; Get raises for a bad
  // index.
  return sep == std::string::npos ? std::string() : line.substr(0, sep);
}

std::string ScriptStringList::Value(std::string_view name) const {
  return std::string(ValueView(name));
}

std::string_view ScriptStringList::ValueView(std::string_view name) const {
  int i = IndexOfName(name);
  // Also empty when the name is found with an empty value, so the two cases look alike.
  if (i < 0) return {};
  return std::string_view(items_[i].text).substr(name.size() + 1);  // the name ends there
}

void ScriptStringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  // An empty value removes the line, so Values[n] := '' deletes it; nothing happens when no line
  // has that name.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // The whole line is rewritten, so the name takes the case given here.
  std::string line = std::string(name) + name_value_separator + std::string(value);
  // A new line goes through Add, so a sorted list places it and the duplicates rule applies.
  if (i < 0)
    Add(line);
  else
    items_[i].text = line;
}

std::string ScriptStringList::ValueFromIndex(int index) const {
  const std::string& line = Get(index);
  size_t sep = line.find(name_value_separator);
  return sep == std::string::npos ? std::string() : line.substr(sep + 1);
}

void ScriptStringList::SetValueFromIndex(int index, std::string_view value) {
  // As in SetValue, an empty value deletes; Delete raises when the index is past the end.
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  // A negative index starts a new empty line and writes into it.
  if (index < 0) index = Add("");
  // Keeps the line's name: line a=1 with value 2 becomes a=2, while a line without a separator has
  // an empty name and becomes =2.
  Put(index, Name(index) + name_value_separator + std::string(value));
}

std::string ScriptStringList::Text() const {
  // Every line, the last one too, ends with CR LF; an empty list gives an empty string.
  std::string out;
  for (const Item& item : items_) {
    out += item.text;
    out += "\r\n";
  }
  return out;
}

void ScriptStringList::SetText(std::string_view text) {
  // Lines end at CR, LF or CR LF: a CR LF b LF gives a and b, a final break adds no empty line,
  // and two LFs give two empty lines.
  items_.clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    // Each line goes through Add, so a sorted list orders the lines and under dupIgnore drops
    // repeats.
    Add(text.substr(at, end - at));
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
  }
}

// Items holding a blank or control character (unless strict), the quote or the delimiter
// are quoted; a list of one empty line gives two quotes.
std::string ScriptStringList::delimitedText(char delim, char quote, bool strict) const {
  // Without this, a single empty line and an empty list would both give an empty string.
  if (items_.size() == 1 && items_[0].text.empty()) return std::string(2, quote);
  std::string out;
  for (size_t n = 0; n < items_.size(); ++n) {
    const std::string& s = items_[n].text;
    if (n) out += delim;
    // Example with comma and double quote: lines a b and x"y give "a b","x""y", the inner quote
    // doubled.
    bool quoted = std::any_of(s.begin(), s.end(), [&](char c) {
      return (!strict && static_cast<unsigned char>(c) <= ' ') || c == quote || c == delim;
    });
    if (!quoted) {
      out += s;
      continue;
    }
    out += quote;
    for (char c : s) {
      if (c == quote) out += quote;
      out += c;
    }
    out += quote;
  }
  return out;
}

void ScriptStringList::setDelimitedText(std::string_view text, char delim, char quote,
                                        bool strict) {
  // Parsing stops at a NUL byte as well as at the end of the text; an empty text leaves an empty
  // list.
  items_.clear();
  size_t i = 0;
  auto blank = [&](size_t at) {
    return !strict && at < text.size() && text[at] != 0 && static_cast<unsigned char>(text[at]) <= ' ';
  };
  while (blank(i)) ++i;
  while (i < text.size() && text[i] != '\0') {
    std::string item;
    // Inside quotes a doubled quote stands for one, and the delimiter and blanks are kept; an
    // unclosed quote takes the rest of the text.
    if (text[i] == quote) {
      for (++i; i < text.size(); ++i) {
        if (text[i] == quote) {
          if (i + 1 < text.size() && text[i + 1] == quote) {
            item += quote;
            ++i;
            continue;
          }
          ++i;
          break;
        }
        item += text[i];
      }
    } else {
      // Unless strict, a blank ends an unquoted item just as the delimiter does, so a b gives two
      // lines.
      while (i < text.size() && text[i] != delim &&
             (strict || static_cast<unsigned char>(text[i]) > ' '))
        item += text[i++];
    }
    Add(item);
    while (blank(i)) ++i;
    // Two delimiters in a row give an empty line between them: a,,b gives a, an empty line and b.
    if (i < text.size() && text[i] == delim) {
      // Only a delimiter that is the very last byte adds a trailing empty line: a, gives a and an
      // empty line, but a, followed by a blank gives just a.
      if (i + 1 == text.size()) Add("");
      ++i;
      while (blank(i)) ++i;
    }
  }
}

void ScriptStringList::SetSorted(bool sorted) {
  // Only switching sorting on reorders; switching it off leaves the lines as they are.
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

void ScriptStringList::Sort() {
  // Stable, so lines that compare equal keep their order.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return compare(a.text, b.text) < 0; });
}

// ---- members ---------------------------------------------------------------

namespace {

// Create is never a setter, so its id marks a read-only property.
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
    {"AddObject", &kTStringsClass, MemberId::AddObject, "sj", 'i', false, kNoSetter, false},
    {"Append", &kTStringsClass, MemberId::Append, "s", 'v', false, kNoSetter, false},
    {"Delete", &kTStringsClass, MemberId::Delete, "i", 'v', false, kNoSetter, false},
    {"Clear", &kTStringsClass, MemberId::Clear, "", 'v', false, kNoSetter, false},
    {"Insert", &kTStringsClass, MemberId::Insert, "is", 'v', false, kNoSetter, false},
    {"IndexOf", &kTStringsClass, MemberId::IndexOf, "s", 'i', false, kNoSetter, false},
    {"IndexOfName", &kTStringsClass, MemberId::IndexOfName, "s", 'i', false, kNoSetter, false},
    {"AddStrings", &kTStringsClass, MemberId::AddStrings, "o", 'v', false, kNoSetter, false},
    {"Assign", &kTStringsClass, MemberId::Assign, "o", 'v', false, kNoSetter, false},
    {"Exchange", &kTStringsClass, MemberId::Exchange, "ii", 'v', false, kNoSetter, false},
    {"Move", &kTStringsClass, MemberId::Move, "ii", 'v', false, kNoSetter, false},
    {"BeginUpdate", &kTStringsClass, MemberId::BeginUpdate, "", 'v', false, kNoSetter, false},
    {"EndUpdate", &kTStringsClass, MemberId::EndUpdate, "", 'v', false, kNoSetter, false},
    {"Sort", &kTStringListClass, MemberId::Sort, "", 'v', false, kNoSetter, false},
    {"Find", &kTStringListClass, MemberId::Find, "sI", 'b', false, kNoSetter, false},
    {"Count", &kTStringsClass, MemberId::Count, "", 'i', true, kNoSetter, false},
    {"Strings", &kTStringsClass, MemberId::Strings, "i", 's', true, MemberId::SetStrings, true},
    {"Objects", &kTStringsClass, MemberId::Objects, "i", 'j', true, MemberId::SetObjects, false},
    {"Names", &kTStringsClass, MemberId::Names, "i", 's', true, kNoSetter, false},
    {"Values", &kTStringsClass, MemberId::Values, "s", 's', true, MemberId::SetValues, false},
    {"ValueFromIndex", &kTStringsClass, MemberId::ValueFromIndex, "i", 's', true,
     MemberId::SetValueFromIndex, false},
    {"Text", &kTStringsClass, MemberId::Text, "", 's', true, MemberId::SetText, false},
    {"CommaText", &kTStringsClass, MemberId::CommaText, "", 's', true, MemberId::SetCommaText,
     false},
    {"DelimitedText", &kTStringsClass, MemberId::DelimitedText, "", 's', true,
     MemberId::SetDelimitedText, false},
    {"Delimiter", &kTStringsClass, MemberId::Delimiter, "", 'c', true, MemberId::SetDelimiter,
     false},
    {"QuoteChar", &kTStringsClass, MemberId::QuoteChar, "", 'c', true, MemberId::SetQuoteChar,
     false},
    {"StrictDelimiter", &kTStringsClass, MemberId::StrictDelimiter, "", 'b', true,
     MemberId::SetStrictDelimiter, false},
    {"NameValueSeparator", &kTStringsClass, MemberId::NameValueSeparator, "", 'c', true,
     MemberId::SetNameValueSeparator, false},
    {"Sorted", &kTStringListClass, MemberId::Sorted, "", 'b', true, MemberId::SetSorted, false},
    {"Duplicates", &kTStringListClass, MemberId::Duplicates, "", 'd', true,
     MemberId::SetDuplicates, false},
    {"CaseSensitive", &kTStringListClass, MemberId::CaseSensitive, "", 'b', true,
     MemberId::SetCaseSensitive, false},
};

// Any live object passes, since every class here descends from TObject.
ScriptObject* Self(const Value& v) { return CheckedObject(v, &kTObjectClass); }

ScriptStringList* List(const Value& v) {
  // Accepts TStrings or any descendant before the cast.
  return static_cast<ScriptStringList*>(CheckedObject(v, &kTStringsClass));
}

int Index(const Value& v) {
  int64_t i = v.i();
  // Checked before narrowing, so a large value raises rather than wrapping: 4294967296 would
  // otherwise become index 0.
  if (i < INT32_MIN || i > INT32_MAX)
    throw RuntimeError("List index out of bounds (" + std::to_string(i) + ")");
  return static_cast<int>(i);
}

// The list's settings: Delimiter, QuoteChar, StrictDelimiter, NameValueSeparator,
// Duplicates, CaseSensitive and Sorted.
Value ListSetting(ScriptStringList* list, MemberId id, const Value* a) {
  // A character argument arrives as an integer; only its low byte is kept.
  auto ch = [&a] { return static_cast<char>(a[1].i()); };
  switch (id) {
    case MemberId::Delimiter:
      // Read through unsigned char, so characters above 127 come back as 128..255 rather than
      // negative.
      return Value::I(static_cast<unsigned char>(list->delimiter));
    case MemberId::SetDelimiter:
      list->delimiter = ch();
      break;
    case MemberId::QuoteChar:
      return Value::I(static_cast<unsigned char>(list->quote_char));
    case MemberId::SetQuoteChar:
      list->quote_char = ch();
      break;
    case MemberId::StrictDelimiter:
      return Value::I(list->strict_delimiter);
    case MemberId::SetStrictDelimiter:
      list->strict_delimiter = a[1].i() != 0;
      break;
    case MemberId::NameValueSeparator:
      return Value::I(static_cast<unsigned char>(list->name_value_separator));
    case MemberId::SetNameValueSeparator:
      list->name_value_separator = ch();
      break;
    case MemberId::Duplicates:
      return Value::I(list->duplicates);
    case MemberId::SetDuplicates:
      list->duplicates = static_cast<ScriptStringList::Duplicates>(a[1].i());
      break;
    case MemberId::CaseSensitive:
      return Value::I(list->case_sensitive);
    case MemberId::SetCaseSensitive:
      list->case_sensitive = a[1].i() != 0;
      break;
    case MemberId::Sorted:
      return Value::I(list->Sorted());
    // StringsMember sends only Sorted..SetCaseSensitive here, so the default is SetSorted.
    default:
      // Through SetSorted rather than the field, so switching on sorts the lines.
      list->SetSorted(a[1].i() != 0);
      break;
  }
  return Value();
}

// Text of the whole list: Text, CommaText, DelimitedText.
Value ListText(ScriptStringList* list, MemberId id, const Value* a) {
  switch (id) {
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
    case MemberId::DelimitedText:
      return Value::S(list->DelimitedText());
    // The only id left in the Text..SetDelimitedText range is SetDelimitedText.
    default:
      list->SetDelimitedText(a[1].AsString());
      break;
  }
  return Value();
}

// Records a list given an object among the run's holders, once.
void Hold(ScriptStringList* list, const Value& self, std::vector<Value>& holders) {
  // The held flag keeps the holders vector to one entry per list, however many objects it is
  // given.
  if (list->held) return;
  list->held = true;
  // The list's own Value from args[0] is stored, so the run can reach the list at its end.
  holders.push_back(self);
}

// The lines by index or name: Strings, Objects, Names, Values, ValueFromIndex.
Value ListItem(ScriptStringList* list, MemberId id, const Value* a, std::vector<Value>& holders) {
  switch (id) {
    case MemberId::Strings:
      return Value::S(list->Get(Index(a[1])));
    case MemberId::SetStrings:
      list->Put(Index(a[1]), a[2].AsString());
      break;
    case MemberId::Objects:
      return list->Object(Index(a[1]));
    case MemberId::SetObjects:
      // Only values carrying a heap object are recorded, and the list is recorded before PutObject
      // checks the index.
      if (a[2].heap()) Hold(list, a[0], holders);
      list->PutObject(Index(a[1]), a[2]);
      break;
    case MemberId::Names:
      return Value::S(list->Name(Index(a[1])));
    case MemberId::Values:
      // The view is copied into a new string before anything can change the list.
      return Value::S(list->ValueView(a[1].AsString()));
    case MemberId::SetValues:
      list->SetValue(a[1].AsString(), a[2].AsString());
      break;
    case MemberId::ValueFromIndex:
      return Value::S(list->ValueFromIndex(Index(a[1])));
    default:
      list->SetValueFromIndex(Index(a[1]), a[2].AsString());
      break;
  }
  return Value();
}

// Adding, removing and finding lines.
Value ListMethod(ScriptStringList* list, MemberId id, const Value* a, std::vector<Value>& holders) {
  switch (id) {
    case MemberId::Add:
      return Value::I(list->Add(a[1].AsString()));
    case MemberId::AddObject:
      if (a[2].heap()) Hold(list, a[0], holders);
      return Value::I(list->Add(a[1].AsString(), a[2]));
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
    case MemberId::Find: {
      int at = 0;
      bool found = list->Find(a[1].AsString(), at);
      // Deref writes through the var parameter; the index is set even when the text is not found,
      // giving the insertion point.
      Deref(a[2]) = Value::I(at);
      return Value::I(found);
    }
    case MemberId::Exchange:
      list->Exchange(Index(a[1]), Index(a[2]));
      break;
    case MemberId::Move:
      list->Move(Index(a[1]), Index(a[2]));
      break;
    case MemberId::Sort:
      list->Sort();
      break;
    default:
      break;  // BeginUpdate and EndUpdate: nothing is drawn
  }
  return Value();
}

// AddStrings and Assign copy the lines and their objects.
void CopyLines(ScriptStringList* list, MemberId id, const Value* a, std::vector<Value>& holders) {
  ScriptStringList* other = List(a[1]);
  // The lines are copied out first, so Assign or AddStrings with the list itself as the source
  // still sees them after Clear empties it or while Add grows it.
  std::vector<std::pair<std::string, Value>> lines;
  for (int i = 0; i < other->Count(); ++i) lines.emplace_back(other->Get(i), other->Object(i));
  // Assign also copies the text settings, but not Sorted, CaseSensitive or Duplicates, which stay
  // as this list has them.
  if (id == MemberId::Assign) {
    list->Clear();
    list->delimiter = other->delimiter;
    list->quote_char = other->quote_char;
    list->strict_delimiter = other->strict_delimiter;
    list->name_value_separator = other->name_value_separator;
  }
  for (auto& [text, object] : lines) {
    if (object.heap()) Hold(list, a[0], holders);
    // Through Add, so this list's sorted and duplicates rules apply to the copied lines.
    list->Add(text, std::move(object));
  }
}

Value StringsMember(MemberId id, Value* a, std::vector<Value>& holders) {
  // Everything below needs a live TStrings in args[0]; List raises otherwise.
  ScriptStringList* list = List(a[0]);
  if (id == MemberId::AddStrings || id == MemberId::Assign) {
    CopyLines(list, id, a, holders);
    return Value();
  }
  // Count lies outside the three ranges, so it is tested on its own; ids in none of them fall to
  // ListMethod.
  if (id == MemberId::Count) return Value::I(list->Count());
  if (id >= MemberId::Strings && id <= MemberId::SetValueFromIndex)
    return ListItem(list, id, a, holders);
  if (id >= MemberId::Text && id <= MemberId::SetDelimitedText) return ListText(list, id, a);
  if (id >= MemberId::Sorted && id <= MemberId::SetCaseSensitive) return ListSetting(list, id, a);
  return ListMethod(list, id, a, holders);
}

Value ExceptionMember(MemberId id, Value* a) {
  // The constructors store the message and return args[0] itself, so a Create expression yields
  // the object.
  auto* e = static_cast<ScriptException*>(CheckedObject(a[0], &kExceptionClass));
  switch (id) {
    case MemberId::CreateMessage:
      e->message = a[1].AsString();
      return a[0];
    case MemberId::CreateFmt:
      e->message = ScriptFormat(a[1].AsString(), a[2]);
      return a[0];
    case MemberId::Message:
      return Value::S(e->message);
    // Only SetMessage is left for the default.
    default:
      e->message = a[1].AsString();
      return Value();
  }
}

}  // namespace

// The other classes' own members (their constructors among them) come before TObject's.
const MemberInfo* FindMember(const ClassInfo* cls, std::string_view name) {
  // Takes the first entry whose name matches and whose owner cls inherits from; table order puts a
  // class's own members before inherited ones.
  const MemberInfo* found = nullptr;
  for (const MemberInfo& m : kMembers) {
    if (SameText(m.name, name) && cls->InheritsFrom(m.owner)) {
      found = &m;
      break;
    }
  }
  // A member owned by TObject may be replaced by one from the extra classes: Create on an extra
  // class finds TObject's Create here, and the extra class's own member is used if FindExtraMember
  // gives one.
  if (found && found->owner != &kTObjectClass) return found;
  const MemberInfo* extra = FindExtraMember(cls, name);
  return extra ? extra : found;
}

const MemberInfo* DefaultProperty(const ClassInfo* cls) {
  // The first entry marked default wins; in this table that is Strings.
  for (const MemberInfo& m : kMembers)
    if (m.is_default && cls->InheritsFrom(m.owner)) return &m;
  // Classes under TBits use their Bits member as the default.
  if (cls->InheritsFrom(&kTBitsClass)) return FindExtraMember(cls, "Bits");
  return nullptr;
}

bool IsConstructor(const MemberInfo* m) {
  return m->id == MemberId::Create || m->id == MemberId::CreateMessage ||
         m->id == MemberId::CreateFmt || IsExtraConstructor(m->id);
}

Value CreateObject(const ClassInfo* cls) {
  // Classes with their own C++ type come first; CreateExtraObject gives a Value without a heap
  // object when the class is not one of its own, and any other class becomes a plain ScriptObject.
  if (cls == &kTStringListClass) return Value::Heap(Value::Obj, new ScriptStringList());
  if (cls == &kExceptionClass) return Value::Heap(Value::Obj, new ScriptException());
  Value extra = CreateExtraObject(cls);
  if (extra.heap()) return extra;
  return Value::Heap(Value::Obj, new ScriptObject(cls));
}

Value CallMember(MemberId id, Value* args, int /*argc*/, MemberContext& ctx) {
  // Free is handled before any class check, so nil and host-owned objects pass quietly, and
  // freeing twice raises.
  if (id == MemberId::Free) {
    auto* obj = static_cast<ScriptObject*>(args[0].heap());
    if (!obj || obj->host_owned) return Value();  // Free on nil does nothing, as in Delphi
    if (obj->freed) throw RuntimeError("Access to a freed object");
    // FreeContents is virtual: a string list clears its lines there before the object is marked
    // freed.
    obj->FreeContents();
    obj->freed = true;
    return Value();
  }
  // Through Self, so ClassName on a freed object raises.
  if (id == MemberId::ClassName) return Value::S(Self(args[0])->cls->name);
  // Relies on the enum placing every extra-class id from CreateComponent on.
  if (id >= MemberId::CreateComponent) return CallExtraMember(id, args, ctx.file_access);
  if (id >= MemberId::CreateMessage && id <= MemberId::SetMessage) return ExceptionMember(id, args);
  // What remains are TStrings members, and List rejects any other object.
  return StringsMember(id, args, ctx.holders);
}

}  // namespace kalvex::script

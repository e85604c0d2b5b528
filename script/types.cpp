/*
 * Builds the compiler's type objects and describes them in messages. One process-wide table holds
 * the built-in integer, float, boolean, char, string and class types; its private constructor
 * builds them once. Every ordinary TypeTable copies pointers to those shared types and lists their
 * names through Named(), while its own Make calls create the types one compile declares. Describe
 * and Cells walk element and field types recursively.
 */
#include "script/types.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "script/classes_extra.h"
#include "script/objects.h"

namespace kalvex::script {

std::string Type::Describe() const {
  // A declared name wins, so only unnamed types get a text built from their structure, such as
  // "array[1..3] of Integer".
  if (!name.empty()) return name;
  switch (kind) {
    case TypeKind::StaticArray:
      return "array[" + std::to_string(low) + ".." + std::to_string(high) + "] of " +
             (element ? element->Describe() : "?");
    case TypeKind::DynArray:
      return "array of " + (element ? element->Describe() : "?");
    case TypeKind::Record:
      return "record";
    case TypeKind::Enum:
      return "enumeration";
    case TypeKind::ConstArray:
      return "array of const";
    case TypeKind::Procedural:
      // A procedural type's element is its result type, so a null element means a procedure.
      return element ? "function" : "procedure";
    case TypeKind::Set:
      // A set without a base type is the empty set "[]".
      return element ? "set of " + element->Describe() : "empty set";
    case TypeKind::Nil:
      return "nil";
    default:
      return "?";
  }
}

int64_t Type::Cells() const {
  // One cell for the aggregate itself plus its contents. array[1..3] of Integer gives 1 + 3 * 1 =
  // 4; a record of an Integer and an array[0..1] of Integer gives 1 + 1 + (1 + 2) = 5.
  if (kind == TypeKind::StaticArray) return 1 + Length() * element->Cells();
  if (kind != TypeKind::Record) return 1;
  int64_t n = 1;
  for (const Field& f : fields) n += f.type->Cells();
  return n;
}

// Never destroyed, so compiles running while the process ends still find them.
const TypeTable& TypeTable::Builtins() {
  // A function-local static is built once, even when several threads call this first at the same
  // time.
  static const TypeTable* const shared = new TypeTable(BuildBuiltins{});
  return *shared;
}

// Every per-compile table first makes sure the built-in table exists, then points at its types. No
// Type is copied, so comparing a pointer with, for example, integer matches the shared object.
TypeTable::TypeTable() {
  const TypeTable& b = Builtins();
  error = b.error;
  void_type = b.void_type;
  boolean = b.boolean;
  char_type = b.char_type;
  string = b.string;
  nil = b.nil;
  const_array = b.const_array;
  int64 = b.int64;
  integer = b.integer;
  extended = b.extended;
  // Integer() and Float() on this table then return the same shared objects as on the built-in
  // table.
  std::copy(std::begin(b.ints_), std::end(b.ints_), ints_);
  std::copy(std::begin(b.floats_), std::end(b.floats_), floats_);
  // Named() lists the built-in names; this table's own_named_ stays empty.
  named_ = &b.own_named_;
}

TypeTable::TypeTable(BuildBuiltins) {
  // The built-in table lists names in its own vector and points named_ at it.
  std::vector<std::pair<std::string, Type*>>& named = own_named_;
  named_ = &own_named_;
  struct IntSpec {
    const char* name;
    int64_t low, high;
  };
  static constexpr IntSpec kInts[] = {{"Byte", 0, 255},
                                      {"ShortInt", -128, 127},
                                      {"Word", 0, 65535},
                                      {"SmallInt", -32768, 32767},
                                      {"Integer", INT32_MIN, INT32_MAX},
                                      {"Cardinal", 0, UINT32_MAX},
                                      {"Int64", INT64_MIN, INT64_MAX}};
  // The loop index is also the IntKind number, so kInts must follow the enum order: Byte is 0,
  // Cardinal 5, Int64 6.
  for (int i = 0; i < 7; ++i) {
    ints_[i] = Make(TypeKind::Int, kInts[i].name);
    ints_[i]->int_kind = static_cast<IntKind>(i);
    ints_[i]->low = kInts[i].low;
    ints_[i]->high = kInts[i].high;
    named.emplace_back(kInts[i].name, ints_[i]);
  }
  static constexpr const char* kFloats[] = {"Single", "Double", "Extended", "Currency"};
  for (int i = 0; i < 4; ++i) {
    floats_[i] = Make(TypeKind::Float, kFloats[i]);
    floats_[i]->float_kind = static_cast<FloatKind>(i);
    named.emplace_back(kFloats[i], floats_[i]);
  }
  error = Make(TypeKind::Error, "?");
  void_type = Make(TypeKind::Void, "untyped");
  boolean = Make(TypeKind::Bool, "Boolean");
  boolean->high = 1;
  char_type = Make(TypeKind::Char, "Char");
  char_type->high = 255;
  string = Make(TypeKind::String, "String");
  nil = Make(TypeKind::Nil, "nil");
  const_array = Make(TypeKind::ConstArray, "array of const");
  // Integer() and Float() read ints_ and floats_, so these lines need the loops above to have run
  // first.
  int64 = Integer(IntKind::Int64);
  integer = Integer(IntKind::Integer);
  extended = Float(FloatKind::Extended);
  // Aliases reuse an existing type object. TDateTime is the very Double type, and Describe shows
  // it as "Double".
  named.emplace_back("TDateTime", Float(FloatKind::Double));
  named.emplace_back("TDate", Float(FloatKind::Double));
  named.emplace_back("TTime", Float(FloatKind::Double));
  named.emplace_back("LongInt", integer);
  named.emplace_back("LongWord", Integer(IntKind::Cardinal));
  named.emplace_back("DWord", Integer(IntKind::Cardinal));
  named.emplace_back("Boolean", boolean);
  named.emplace_back("Char", char_type);
  named.emplace_back("AnsiChar", char_type);
  named.emplace_back("WideChar", char_type);
  named.emplace_back("String", string);
  named.emplace_back("AnsiString", string);
  named.emplace_back("WideString", string);
  named.emplace_back("UnicodeString", string);
  named.emplace_back("ShortString", string);
  named.emplace_back("TObject", Make(TypeKind::Class, "TObject"));
  // back() is the entry just added; cls links the compile-time class type to its runtime class.
  named.back().second->cls = &kTObjectClass;
  named.emplace_back("TPersistent", Make(TypeKind::Class, "TPersistent"));
  named.back().second->cls = &kTPersistentClass;
  named.emplace_back("TStrings", Make(TypeKind::Class, "TStrings"));
  named.back().second->cls = &kTStringsClass;
  named.emplace_back("TStringList", Make(TypeKind::Class, "TStringList"));
  named.back().second->cls = &kTStringListClass;
  named.emplace_back("Exception", Make(TypeKind::Class, "Exception"));
  named.back().second->cls = &kExceptionClass;
  // Each class in ExtraClasses gets a class type under its own name.
  for (const ClassInfo* cls : ExtraClasses()) {
    named.emplace_back(cls->name, Make(TypeKind::Class, cls->name));
    named.back().second->cls = cls;
  }
}

Type* TypeTable::Make(TypeKind kind, std::string name) {
  // Each Type sits in its own heap block, so the pointers handed out stay valid while owned_
  // grows, for as long as the table lives.
  owned_.push_back(std::make_unique<Type>());
  Type* t = owned_.back().get();
  t->kind = kind;
  t->name = std::move(name);
  return t;
}

}  // namespace kalvex::script

#pragma once
// The compiler's view of types.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kalvex::script {

struct ClassInfo;

enum class TypeKind : uint8_t {
  Error,  // stands for a type that could not be worked out; fits everywhere
  Void,
  Int,
  Float,
  Bool,
  Char,
  String,
  Enum,
  StaticArray,
  DynArray,
  Record,
  Class,
  ConstArray,  // "array of const"
  Nil,
  Set,         // element: the base type, or null for the empty set "[]"
  Procedural,  // fields: the parameters, param_modes their modes, element the result or null
};

enum class IntKind : uint8_t { Byte, ShortInt, Word, SmallInt, Integer, Cardinal, Int64 };

// `v` wrapped to the size of integer kind `kind` (an IntKind's number), as a store does.
inline int64_t WrapInt(int64_t v, int kind) {
  switch (kind) {
    case 0:
      return static_cast<uint8_t>(v);
    case 1:
      return static_cast<int8_t>(v);
    case 2:
      return static_cast<uint16_t>(v);
    case 3:
      return static_cast<int16_t>(v);
    case 4:
      return static_cast<int32_t>(v);
    case 5:
      return static_cast<uint32_t>(v);
    default:
      return v;
  }
}
enum class FloatKind : uint8_t { Single, Double, Extended, Currency };

struct Type;

struct Field {
  std::string name;
  Type* type;
};

struct Type {
  TypeKind kind;
  std::string name;
  IntKind int_kind = IntKind::Int64;
  FloatKind float_kind = FloatKind::Double;
  Type* element = nullptr;           // arrays
  int64_t low = 0, high = -1;        // static arrays: index bounds; ordinals: value bounds
  Type* index_type = nullptr;        // static arrays indexed by an enumeration, Char or Boolean
  Type* base = nullptr;              // subranges: the type whose values they narrow
  bool open_array = false;           // a parameter's "array of T": static arrays are passed too
  std::vector<uint8_t> param_modes;  // procedural types: ParamMode of each parameter
  std::vector<Field> fields;         // records
  std::vector<std::string> enum_names;
  const ClassInfo* cls = nullptr;

  bool IsOrdinal() const {
    return kind == TypeKind::Int || kind == TypeKind::Bool || kind == TypeKind::Char ||
           kind == TypeKind::Enum;
  }
  // The type a subrange narrows, or the type itself.
  const Type* Root() const { return base ? base : this; }
  bool IsNumeric() const { return kind == TypeKind::Int || kind == TypeKind::Float; }
  bool IsStringLike() const { return kind == TypeKind::String || kind == TypeKind::Char; }
  // Copied on assignment.
  bool IsValueAggregate() const {
    return kind == TypeKind::StaticArray || kind == TypeKind::Record;
  }
  int64_t Length() const { return high - low + 1; }
  // Values a variable of this type holds, nested records and static arrays included.
  int64_t Cells() const;
  // The name a message shows.
  std::string Describe() const;
};

// Owns the types one compile declares. The built-in types are made once and shared
// by every table; nothing may change them.
class TypeTable {
 public:
  TypeTable();
  TypeTable(const TypeTable&) = delete;
  TypeTable& operator=(const TypeTable&) = delete;
  Type* Make(TypeKind kind, std::string name = {});
  Type* Integer(IntKind kind) { return ints_[static_cast<int>(kind)]; }
  Type* Float(FloatKind kind) { return floats_[static_cast<int>(kind)]; }

  Type* error;
  Type* void_type;
  Type* boolean;
  Type* char_type;
  Type* string;
  Type* nil;
  Type* const_array;
  Type* int64;
  Type* integer;
  Type* extended;
  // The built-in type names with their types ("Integer", "AnsiString", ...).
  const std::vector<std::pair<std::string, Type*>>& Named() const { return *named_; }

 private:
  struct BuildBuiltins {};
  explicit TypeTable(BuildBuiltins);
  static const TypeTable& Builtins();

  const std::vector<std::pair<std::string, Type*>>* named_ = nullptr;
  std::vector<std::pair<std::string, Type*>> own_named_;
  std::vector<std::unique_ptr<Type>> owned_;
  Type* ints_[7];
  Type* floats_[4];
};

}  // namespace kalvex::script

/*
 * Turns parsed type expressions into Type objects, decides when two types match or one can be
 * assigned to another, emits the stack operations that convert a value between types, and folds
 * constant expressions at compile time. resolveType dispatches each kind of type expression to a
 * builder, and the array, set and record builders call back into it for their element and field
 * types. Subrange and array bounds go through evalConst, which recurses into evalConstBinary and
 * evalConstSet. The Error type is treated as compatible with everything, so one bad declaration
 * yields a single message rather than a cascade.
 */
#include <cmath>

#include "platform/text/text_compare.h"
#include "script/codegen.h"
#include "script/objects.h"
#include "script/set_ops.h"

namespace kalvex::script {

namespace {
// Larger static arrays are refused at compile time instead of exhausting memory at run time.
constexpr int64_t kMaxStaticArray = 1 << 20;
}  // namespace

// A null expression yields the Error type. kSameType takes the caller's previous type, which lets
// recordType give a field the type of the field before it. A procedural type resolves a result
// type only for function headings; procedures pass nullptr.
Type* CodeGenerator::resolveType(TypeExpr* t, Type* previous) {
  if (!t) return types_.error;
  switch (t->kind) {
    case TypeExprKind::Named:
      if (t->name == kSameType) return previous ? previous : types_.error;
      return namedType(t->name, t->where);
    case TypeExprKind::StaticArray:
    case TypeExprKind::DynArray:
      return arrayType(t);
    case TypeExprKind::ArrayOfConst:
      return types_.const_array;
    case TypeExprKind::Record:
      return recordType(t);
    case TypeExprKind::Enum:
      return enumType(t);
    case TypeExprKind::Subrange:
      return subrangeType(t);
    case TypeExprKind::Set:
      return setType(t);
    case TypeExprKind::Procedural:
      return proceduralType(paramInfos(*t->heading), t->heading->is_function
                                                         ? resolveType(t->heading->result.get())
                                                         : nullptr);
  }
  return types_.error;
}

// low..high: a type of its own, holding the values of its bounds' type between them.
Type* CodeGenerator::subrangeType(TypeExpr* t) {
  // Both bounds must fold to constants of an ordinal type; lo == hi is accepted and gives a
  // one-value range.
  auto low = evalConst(*t->ranges[0].first);
  auto high = evalConst(*t->ranges[0].second);
  if (!low || !high || !low->type->IsOrdinal()) {
    error(t->where, "Constant expression expected");
    return types_.error;
  }
  const Type* root = low->type->Root();
  // Two integer bounds are accepted even when intTypeFor gave them different integer types, for
  // example 0..3000000000, where only the high bound is int64. Any other pairing must share a root
  // type, such as two values of one enumeration.
  bool both_ints = root->kind == TypeKind::Int && high->type->kind == TypeKind::Int;
  if (!both_ints && root != high->type->Root()) {
    error(t->where, "Type mismatch: " + low->type->Describe() + " and " + high->type->Describe() +
                        " cannot bound one range");
    return types_.error;
  }
  int64_t lo = low->value.i(), hi = high->value.i();
  if (hi < lo) {
    error(t->where, "Low bound exceeds high bound");
    return types_.error;
  }
  // The new type keeps its root's kind and enum names, so values of an enumeration subrange still
  // print and compare as that enumeration.
  Type* r = types_.Make(root->kind);
  r->base = const_cast<Type*>(root);
  r->enum_names = root->enum_names;
  r->low = lo;
  r->high = hi;
  if (root->kind == TypeKind::Int) {
    // Walks IntKind in declaration order and takes the first kind whose range holds lo..hi. The
    // base becomes the int64 type only when that kind is Int64, and the general integer type
    // otherwise.
    for (int k = 0; k <= static_cast<int>(IntKind::Int64); ++k) {
      Type* fits = types_.Integer(static_cast<IntKind>(k));
      if (lo >= fits->low && hi <= fits->high) {
        r->int_kind = fits->int_kind;
        r->base = fits->int_kind == IntKind::Int64 ? types_.int64 : types_.integer;
        break;
      }
    }
  }
  return r;
}

Type* CodeGenerator::proceduralType(const std::vector<ParamInfo>& params, Type* result) {
  // Parameters are stored as fields holding a name and a type, with each mode in param_modes at
  // the same index. The result type goes in element and stays null for procedures, which is how
  // sameType tells the two apart.
  Type* p = types_.Make(TypeKind::Procedural);
  for (const ParamInfo& info : params) {
    p->fields.push_back(Field{info.name, info.type});
    p->param_modes.push_back(static_cast<uint8_t>(info.mode));
  }
  p->element = result;
  return p;
}

Type* CodeGenerator::setType(TypeExpr* t) {
  Type* element = resolveType(t->element.get());
  // An Error element is returned as it is, because resolving it has already reported the problem.
  if (element->kind == TypeKind::Error) return element;
  if (!element->IsOrdinal()) {
    error(t->where, "Ordinal type required");
    return types_.error;
  }
  // Set members are limited to ordinals from 0 to kSetMax, so an element range reaching below zero
  // is refused as well as one that is too wide.
  if (element->low < 0 || element->high > kSetMax) {
    error(t->where, "Sets may have at most 256 elements");
    return types_.error;
  }
  Type* s = types_.Make(TypeKind::Set);
  s->element = element;
  return s;
}

Type* CodeGenerator::namedType(std::string_view name, SourcePos where) {
  Symbol* s = lookup(name);
  if (!s) {
    error(where, "Unknown type '" + std::string(name) + "'");
    return types_.error;
  }
  if (s->kind != Symbol::TypeName) {
    error(where, "Type identifier expected");
    return types_.error;
  }
  // The symbol is marked used only when it really names a type.
  markUsed(s);
  return s->type;
}

Type* CodeGenerator::arrayType(TypeExpr* t) {
  Type* element = resolveType(t->element.get());
  // A dynamic array records only its element type; its length is known only when the program runs.
  if (t->kind == TypeExprKind::DynArray) {
    Type* a = types_.Make(TypeKind::DynArray);
    a->element = element;
    return a;
  }
  // array[a..b, c..d] of T is array[a..b] of array[c..d] of T
  for (size_t i = t->ranges.size(); i-- > 0;) {
    Type* a = types_.Make(TypeKind::StaticArray);
    a->element = element;
    if (!t->range_types[i].empty()) {
      // An index given by a type name takes its bounds from that type. A failure is reported here
      // only if namedType has not already reported one.
      Type* index = namedType(t->range_types[i], t->where);
      if (!index->IsOrdinal() || index->Length() > kMaxStaticArray) {
        if (index->kind != TypeKind::Error) error(t->where, "Array too large");
        return types_.error;
      }
      a->low = index->low;
      a->high = index->high;
      a->index_type = index;
    } else {
      auto low = evalConst(*t->ranges[i].first);
      auto high = evalConst(*t->ranges[i].second);
      if (!low || !high || !low->type->IsOrdinal() || !high->type->IsOrdinal()) {
        error(t->where, "Constant expression expected");
        return types_.error;
      }
      a->low = low->value.i();
      a->high = high->value.i();
      // A non-integer bound, such as a char or an enumeration value, is kept as index_type;
      // integer bounds leave it unset.
      if (low->type->kind != TypeKind::Int) a->index_type = low->type;
    }
    // high == low - 1 is allowed and gives an empty array. Checking the span first keeps the size
    // product small. For 0..1048576 the span is 1048576, which equals kMaxStaticArray and is
    // refused, while 0..1048575 passes on to the total-cell check.
    if (a->high < a->low - 1 || a->high - a->low >= kMaxStaticArray ||
        a->Length() * element->Cells() > kMaxStaticArray) {
      error(t->where, "Array too large");
      return types_.error;
    }
    element = a;
  }
  return element;
}

Type* CodeGenerator::recordType(TypeExpr* t) {
  Type* r = types_.Make(TypeKind::Record);
  Type* previous = nullptr;
  for (FieldDecl& f : t->fields) {
    // A duplicate name is reported but the field is still added, so checking carries on with the
    // fields after it.
    for (const Field& other : r->fields)
      if (SameText(other.name, f.name)) error(f.where, "Duplicate identifier '" + f.name + "'");
    Type* ft = resolveType(f.type.get(), previous);
    previous = ft;
    r->fields.push_back(Field{f.name, ft});
    // The size is checked after every field, so an oversized record stops at the first field that
    // pushes it past the limit.
    if (r->Cells() > kMaxStaticArray) {
      error(f.where, "Record too large");
      return types_.error;
    }
  }
  return r;
}

Type* CodeGenerator::enumType(TypeExpr* t) {
  Type* e = types_.Make(TypeKind::Enum);
  e->low = 0;
  for (auto& [name, where] : t->names) {
    // Each name becomes a constant of the new type, and its value is its position: in (a, b, c), a
    // is 0 and c is 2. An empty list leaves high at -1.
    Symbol* s = declare(Symbol::Const, name, where);
    s->type = e;
    s->value = Value::I(static_cast<int64_t>(e->enum_names.size()));
    e->enum_names.push_back(name);
  }
  e->high = static_cast<int64_t>(e->enum_names.size()) - 1;
  return e;
}

bool CodeGenerator::sameType(const Type* a, const Type* b) const {
  // Matching pointers, or an Error type on either side, always count as the same type.
  if (a == b || a->kind == TypeKind::Error || b->kind == TypeKind::Error) return true;
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case TypeKind::Int:
      // Integer types compare only by int_kind, so two subranges with different bounds but the
      // same int_kind match. Static arrays, by contrast, also need equal bounds.
      return a->int_kind == b->int_kind;
    case TypeKind::Float:
      return a->float_kind == b->float_kind;
    case TypeKind::Bool:
    case TypeKind::Char:
    case TypeKind::String:
    case TypeKind::ConstArray:
      return true;
    case TypeKind::DynArray:
      return sameType(a->element, b->element);
    case TypeKind::StaticArray:
      return a->low == b->low && a->high == b->high && sameType(a->element, b->element);
    case TypeKind::Class:
      return a->cls == b->cls;
    case TypeKind::Enum:
      return a->Root() == b->Root();
    // Procedural types match when their parameter counts, modes and types agree, both or neither
    // have a result type, and any result types match. Parameter names are not compared.
    case TypeKind::Procedural: {
      if (a->fields.size() != b->fields.size() || a->param_modes != b->param_modes ||
          !a->element != !b->element || (a->element && !sameType(a->element, b->element)))
        return false;
      for (size_t i = 0; i < a->fields.size(); ++i)
        if (!sameType(a->fields[i].type, b->fields[i].type)) return false;
      return true;
    }
    case TypeKind::Set:
      // A set with a null element matches every set. evalConstSet produces one when a set literal
      // has no items.
      return !a->element || !b->element || sameOrdinal(a->element, b->element);
    default:
      // Kinds not listed here, records among them, match only when they are the same object, which
      // the first check already covers.
      return false;
  }
}

// Ordinals of one kind: integers with integers, the same enumeration's values together.
bool CodeGenerator::sameOrdinal(const Type* a, const Type* b) const {
  if (a->kind == TypeKind::Error || b->kind == TypeKind::Error) return true;
  return a->kind == b->kind && (a->kind != TypeKind::Enum || a->Root() == b->Root());
}

bool CodeGenerator::assignable(const Type* from, const Type* to) const {
  if (from->kind == TypeKind::Error || to->kind == TypeKind::Error) return true;
  // Integers accept only integers, while floats accept any numeric type. Nil is accepted for
  // procedural, class and dynamic-array targets.
  switch (to->kind) {
    case TypeKind::Int:
      return from->kind == TypeKind::Int;
    case TypeKind::Float:
      return from->IsNumeric();
    case TypeKind::String:
      return from->IsStringLike();
    case TypeKind::Char:
    case TypeKind::Bool:
      return from->kind == to->kind;
    case TypeKind::Enum:
      // Enumerations go through sameOrdinal, so a value of an enumeration subrange can be assigned
      // to its enumeration.
      return sameOrdinal(from, to);
    case TypeKind::Set:
      return from->kind == TypeKind::Set && sameType(from, to);
    case TypeKind::Procedural:
      return from->kind == TypeKind::Nil || sameType(from, to);
    case TypeKind::Class:
      return from->kind == TypeKind::Nil ||
             (from->kind == TypeKind::Class && from->cls->InheritsFrom(to->cls));
    case TypeKind::DynArray:
      return from->kind == TypeKind::Nil || sameType(from, to);
    case TypeKind::ConstArray:
      // An open constant-array target also accepts a dynamic array.
      return from->kind == TypeKind::ConstArray || from->kind == TypeKind::DynArray;
    default:
      return sameType(from, to);
  }
}

// Emits what turns a value of `from` on the stack into a value of `to`.
void CodeGenerator::convert(Type* from, Type* to, SourcePos where) {
  if (!assignable(from, to)) {
    error(where,
          "Type mismatch: " + from->Describe() + " found where " + to->Describe() + " is expected");
    return;
  }
  // An Error type on either side has already been reported, so nothing is emitted for it.
  if (from->kind == TypeKind::Error || to->kind == TypeKind::Error) return;
  // Wrap cuts the value down to the target's int_kind whenever the source could hold values
  // outside the target. That includes any Int64 source and the general integer type: assigning an
  // integer to a variable of subrange 0..200 emits Wrap with that subrange's kind.
  if (to->kind == TypeKind::Int && to->int_kind != IntKind::Int64 &&
      (from->low < to->low || from->high > to->high || from->int_kind == IntKind::Int64 ||
       from == types_.integer))
    emit(Op::Wrap, static_cast<int>(to->int_kind));
  // An integer is first turned into a float. Single and Currency targets then get a RoundFloat to
  // their own precision.
  if (to->kind == TypeKind::Float) {
    if (from->kind == TypeKind::Int) emit(Op::IntToFloat);
    if (to->float_kind == FloatKind::Single || to->float_kind == FloatKind::Currency)
      emit(Op::RoundFloat, static_cast<int>(to->float_kind));
  }
  if (to->kind == TypeKind::String && from->kind == TypeKind::Char) emit(Op::CharToStr);
  // Types that report IsValueAggregate get an Op::Copy after the value, so the target holds its
  // own copy.
  if (to->IsValueAggregate()) emit(Op::Copy);
}

Type* CodeGenerator::intTypeFor(int64_t v) {
  // 2147483647 gets the general integer type, while 3000000000 gets int64.
  return v >= INT32_MIN && v <= INT32_MAX ? types_.integer : types_.int64;
}

std::optional<CodeGenerator::ConstValue> CodeGenerator::evalConst(Expr& e) {
  switch (e.kind) {
    case ExprKind::Int:
      return ConstValue{intTypeFor(e.int_value), Value::I(e.int_value)};
    case ExprKind::Float:
      return ConstValue{types_.extended, Value::F(e.float_value)};
    case ExprKind::Str: {
      const std::string& text = e.str.AsString();
      // A literal of exactly one character folds to a Char holding that byte. Literals of any
      // other length stay strings.
      if (text.size() == 1)
        return ConstValue{types_.char_type, Value::I(static_cast<unsigned char>(text[0]))};
      return ConstValue{types_.string, e.str};
    }
    case ExprKind::Name: {
      Symbol* s = lookup(e.text);
      // Only constant symbols fold. A name that is a variable, or that is not declared, makes the
      // expression non-constant, and no error is raised here.
      if (!s || s->kind != Symbol::Const) return std::nullopt;
      markUsed(s);
      return ConstValue{s->type, s->value};
    }
    case ExprKind::Unary: {
      auto v = evalConst(*e.left);
      if (!v) return std::nullopt;
      // Negation goes through unsigned arithmetic so that negating INT64_MIN wraps instead of
      // overflowing. The operand's type is kept: in -2147483648 the literal 2147483648 is int64,
      // so the result stays int64.
      if (e.op == Tok::Minus && v->type->kind == TypeKind::Int)
        return ConstValue{v->type,
                          Value::I(static_cast<int64_t>(0 - static_cast<uint64_t>(v->value.i())))};
      if (e.op == Tok::Minus && v->type->kind == TypeKind::Float)
        return ConstValue{v->type, Value::F(-v->value.f())};
      if (e.op == Tok::Plus && v->type->IsNumeric()) return v;
      // not is logical on Bool and bitwise on integers, so not 0 gives -1.
      if (e.op == Tok::Not && v->type->kind == TypeKind::Bool)
        return ConstValue{v->type, Value::I(!v->value.i())};
      if (e.op == Tok::Not && v->type->kind == TypeKind::Int)
        return ConstValue{v->type, Value::I(~v->value.i())};
      return std::nullopt;
    }
    case ExprKind::Binary:
      return evalConstBinary(e);
    case ExprKind::SetLit:
      return evalConstSet(e);
    case ExprKind::Call: {
      // Ord, Chr, Low and High of constants, as constant declarations often use them.
      if (e.left->kind != ExprKind::Name || e.items.size() != 1) return std::nullopt;
      if (SameText(e.left->text, "Low") || SameText(e.left->text, "High")) {
        Symbol* s = e.items[0]->kind == ExprKind::Name ? lookup(e.items[0]->text) : nullptr;
        if (!s || s->kind != Symbol::TypeName || !s->type->IsOrdinal()) return std::nullopt;
        markUsed(s);
        bool high = SameText(e.left->text, "High");
        return ConstValue{s->type, Value::I(high ? s->type->high : s->type->low)};
      }
      auto v = evalConst(*e.items[0]);
      if (!v || !v->type->IsOrdinal()) return std::nullopt;
      if (SameText(e.left->text, "Ord")) return ConstValue{types_.integer, v->value};
      // Chr keeps only the low byte, so Chr(300) folds to 44.
      if (SameText(e.left->text, "Chr"))
        return ConstValue{types_.char_type, Value::I(v->value.i() & 255)};
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<CodeGenerator::ConstValue> CodeGenerator::evalConstSet(Expr& e) {
  // Slot 0 holds the set built so far and slots 1 and 2 hold the current range. RunSetOp receives
  // the pointer just past these three slots, and after each AddRange the set is read back from
  // slot 0.
  Value stack[3] = {Value::S(""), Value(), Value()};
  Type* element = nullptr;
  for (ExprPtr& item : e.items) {
    bool range = item->kind == ExprKind::Range;
    // A single item is treated as a range with equal bounds. The first item fixes the element
    // type, and every later item must be an ordinal of the same kind.
    auto low = evalConst(range ? *item->left : *item);
    auto high = range ? evalConst(*item->right) : low;
    if (!low || !high || !low->type->IsOrdinal() || !sameOrdinal(low->type, high->type) ||
        (element && !sameOrdinal(element, low->type)))
      return std::nullopt;
    if (!element) element = low->type;
    stack[1] = low->value;
    stack[2] = high->value;
    RunSetOp(SetOpKind::AddRange, stack + 3);
  }
  return ConstValue{setOf(element), stack[0]};
}

std::optional<CodeGenerator::ConstValue> CodeGenerator::evalConstBinary(Expr& e) {
  auto l = evalConst(*e.left);
  if (!l) return std::nullopt;
  auto r = evalConst(*e.right);
  if (!r) return std::nullopt;
  Type* lt = l->type;
  Type* rt = r->type;
  // A string plus a string or char folds to one string, with a char first turned into a
  // one-character string.
  if (lt->IsStringLike() && rt->IsStringLike() && e.op == Tok::Plus) {
    auto text = [](const ConstValue& c) {
      return c.type->kind == TypeKind::Char ? std::string(1, static_cast<char>(c.value.i()))
                                            : c.value.AsString();
    };
    return ConstValue{types_.string, Value::S(text(*l) + text(*r))};
  }
  if (lt->kind == TypeKind::Int && rt->kind == TypeKind::Int) {
    // Plus, minus and times are done on unsigned values so that overflow wraps instead of being
    // undefined.
    auto a = static_cast<uint64_t>(l->value.i());
    auto b = static_cast<uint64_t>(r->value.i());
    int64_t sa = l->value.i(), sb = r->value.i();
    std::optional<int64_t> v;
    switch (e.op) {
      case Tok::Plus:
        v = static_cast<int64_t>(a + b);
        break;
      case Tok::Minus:
        v = static_cast<int64_t>(a - b);
        break;
      case Tok::Star:
        v = static_cast<int64_t>(a * b);
        break;
      case Tok::Div:
        // Division by zero and INT64_MIN div -1 are not folded; the expression is left for the
        // running program to evaluate.
        if (sb == 0 || (sb == -1 && sa == INT64_MIN)) return std::nullopt;
        v = sa / sb;
        break;
      case Tok::Mod:
        if (sb == 0 || sb == -1) return std::nullopt;
        v = sa % sb;
        break;
      case Tok::And:
        v = sa & sb;
        break;
      case Tok::Or:
        v = sa | sb;
        break;
      case Tok::Xor:
        v = sa ^ sb;
        break;
      // Shift counts use only their low six bits, so 1 shl 65 folds to 2. Shr works on the
      // unsigned value, so -1 shr 60 folds to 15.
      case Tok::Shl:
        v = static_cast<int64_t>(a << (b & 63));
        break;
      case Tok::Shr:
        v = static_cast<int64_t>(a >> (b & 63));
        break;
      default:
        return std::nullopt;
    }
    // The result's type is chosen afresh from its value: 100000 * 100000 = 10000000000 gets int64.
    return ConstValue{intTypeFor(*v), Value::I(*v)};
  }
  if (lt->IsNumeric() && rt->IsNumeric()) {
    // Any mix of integers and floats is folded in double and typed as extended.
    double a = l->value.AsFloat(), b = r->value.AsFloat();
    switch (e.op) {
      case Tok::Plus:
        return ConstValue{types_.extended, Value::F(a + b)};
      case Tok::Minus:
        return ConstValue{types_.extended, Value::F(a - b)};
      case Tok::Star:
        return ConstValue{types_.extended, Value::F(a * b)};
      case Tok::Slash:
        if (b == 0) return std::nullopt;  // raises when the program runs
        return ConstValue{types_.extended, Value::F(a / b)};
      default:
        return std::nullopt;
    }
  }
  if (lt->kind == TypeKind::Bool && rt->kind == TypeKind::Bool) {
    int64_t a = l->value.i(), b = r->value.i();
    // Boolean values are 0 or 1, so the bitwise operators give the logical results.
    if (e.op == Tok::And) return ConstValue{lt, Value::I(a & b)};
    if (e.op == Tok::Or) return ConstValue{lt, Value::I(a | b)};
    if (e.op == Tok::Xor) return ConstValue{lt, Value::I(a ^ b)};
  }
  return std::nullopt;
}

}  // namespace kalvex::script

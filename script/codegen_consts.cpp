// Typed constants and initialized variables: scalars, and arrays and records written as
// (a, b, c) and (Field: a; Other: b).

#include "platform/text/text_compare.h"
#include "script/codegen.h"

namespace kalvex::script {

// Arrays and records go to their own builders, which call back here for each element or field, so
// nesting of any depth is handled by recursion. For any other type a parenthesized list is
// refused, and the expression must fold to a constant that is assignable to t.
std::optional<Value> CodeGenerator::typedConst(Expr& e, Type* t) {
  if (t->kind == TypeKind::StaticArray) return arrayConst(e, t);
  if (t->kind == TypeKind::Record) return recordConst(e, t);
  if (e.kind == ExprKind::Aggregate) {
    error(e.where, "Type mismatch: " + t->Describe() + " is neither an array nor a record");
    return std::nullopt;
  }
  std::optional<ConstValue> v = evalConst(e);
  if (!v) {
    error(e.where, "Constant expression expected");
    return std::nullopt;
  }
  if (!assignable(v->type, t)) {
    error(e.where, "Type mismatch: " + v->type->Describe() + " found where " + t->Describe() +
                       " is expected");
    return std::nullopt;
  }
  // An integer constant for a Float type is stored as a float, e.g. 3 becomes 3.0. A Char constant
  // for a String type becomes a one-character string.
  if (t->kind == TypeKind::Float) return Value::F(v->value.AsFloat());
  if (t->kind == TypeKind::String && v->type->kind == TypeKind::Char)
    return Value::S(std::string(1, static_cast<char>(v->value.i())));
  return v->value;
}

std::optional<Value> CodeGenerator::arrayConst(Expr& e, Type* t) {
  // An array of one element may be written without the list.
  std::vector<Expr*> items;
  if (e.kind == ExprKind::Aggregate)
    for (ExprPtr& item : e.items) items.push_back(item.get());
  else
    items.push_back(&e);
  // The count must match exactly: for array[1..3] of Integer, (1, 2) fails with 2 against 3.
  if (static_cast<int64_t>(items.size()) != t->Length()) {
    error(e.where, "Number of elements (" + std::to_string(items.size()) +
                       ") differs from declaration (" + std::to_string(t->Length()) + ")");
    return std::nullopt;
  }
  auto* agg = new AggObj(true);
  Value result = Value::Heap(Value::Agg, agg);
  // Elements are appended in written order, so the first item becomes the element at the low
  // bound.
  for (Expr* item : items) {
    std::optional<Value> v = typedConst(*item, t->element);
    if (!v) return std::nullopt;
    agg->items.push_back(std::move(*v));
  }
  return result;
}

// Fields may be left out (they start empty) but not named twice or out of the record.
std::optional<Value> CodeGenerator::recordConst(Expr& e, Type* t) {
  // The record starts from its prototype, so every field not named keeps its starting value. Named
  // fields overwrite their slot by position.
  Value result = prototype(t);
  auto* agg = static_cast<AggObj*>(result.heap());
  if (e.kind != ExprKind::Aggregate || e.items.empty() ||
      e.items[0]->kind != ExprKind::FieldValue) {
    error(e.where, "Record constant expected: (Field: value; ...)");
    return std::nullopt;
  }
  std::vector<bool> given(t->fields.size());
  for (ExprPtr& item : e.items) {
    size_t i = 0;
    while (i < t->fields.size() && !SameText(t->fields[i].name, item->text)) ++i;
    if (item->kind != ExprKind::FieldValue || i == t->fields.size() || given[i]) {
      error(item->where, item->kind != ExprKind::FieldValue ? "Record constant expected"
                         : i == t->fields.size() ? "Unknown identifier '" + item->text + "'"
                                                 : "Duplicate identifier '" + item->text + "'");
      return std::nullopt;
    }
    given[i] = true;
    std::optional<Value> v = typedConst(*item->left, t->fields[i].type);
    if (!v) return std::nullopt;
    agg->items[i] = std::move(*v);
  }
  return result;
}

}  // namespace kalvex::script

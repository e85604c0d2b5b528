/*
 * Builds string values and copies or dereferences aggregate values for the virtual machine. An
 * empty string is stored as a string value with no heap object, and AsString reads that back as
 * empty. CloneValue gives records and static arrays their own storage, and Deref resolves both
 * kinds of reference a var parameter can hold.
 */
#include "script/value.h"

#include "script/runtime_error.h"

namespace kalvex::script {

Value Value::S(std::string_view text) {
  if (text.empty()) return Heap(Str, nullptr);
  return Heap(Str, new StrObj(std::string(text)));
}

Value Value::TakeString(std::string&& text) {
  if (text.empty()) return Heap(Str, nullptr);
  return Heap(Str, new StrObj(std::move(text)));
}

const std::string& Value::EmptyString() {
  static const std::string kEmpty;
  return kEmpty;
}

Value CloneValue(const Value& v) {
  // Values of other kinds, and dynamic arrays, are returned as they are; nested items are cloned
  // one by one, so a dynamic array inside a record stays shared.
  if (v.kind() != Value::Agg || !v.heap()) return v;
  auto* src = static_cast<AggObj*>(v.heap());
  if (!src->value_semantics) return v;
  auto* copy = new AggObj(true);
  Value result = Value::Heap(Value::Agg, copy);
  copy->items.reserve(src->items.size());
  for (const Value& item : src->items) copy->items.push_back(CloneValue(item));
  return result;
}

Value& Deref(const Value& ref) {
  if (ref.kind() == Value::RefSlot) return *ref.slot();
  auto* agg = static_cast<AggObj*>(ref.heap());
  // An element reference carries the aggregate in its heap field and the index in aux; a missing
  // aggregate or an index past the end is a range error.
  if (!agg || ref.aux() >= agg->items.size()) throw RuntimeError("Out of array range");
  return agg->items[ref.aux()];
}

}  // namespace kalvex::script

/*
 * Reads a host function's arguments. Reads go through RefSlot or RefElem references to the value
 * behind them. Var accepts only such a reference, so the host can assign through it.
 */
#include "script/host_args.h"

#include "script/runtime_error.h"

namespace kalvex::script {

const Value& HostArgs::operator[](int i) const {
  const Value& v = args_[i];
  if (v.kind() == Value::RefSlot || v.kind() == Value::RefElem) return Deref(v);
  return v;
}

ScriptObject* HostArgs::Object(int i) const {
  const Value& v = (*this)[i];
  if (v.kind() != Value::Obj) return nullptr;
  auto* obj = static_cast<ScriptObject*>(v.heap());
  // A freed object raises a script runtime error instead of being handed to the host.
  if (obj && obj->freed) throw RuntimeError("Access to a freed object");
  return obj;
}

Value& HostArgs::Var(int i) const {
  const Value& v = args_[i];
  if (v.kind() != Value::RefSlot && v.kind() != Value::RefElem)
    throw RuntimeError("Argument " + std::to_string(i + 1) + " is not a variable");
  return Deref(v);
}

}  // namespace kalvex::script

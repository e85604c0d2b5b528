#pragma once
// What a host function sees of its call: its arguments, in declaration order.

#include <string>

#include "script/objects.h"
#include "script/value.h"

namespace kalvex::script {

class HostArgs {
 public:
  HostArgs(Value* args, int count) : args_(args), count_(count) {}

  int Count() const { return count_; }
  // The argument's value (a var parameter's current value).
  const Value& operator[](int i) const;
  int64_t Int(int i) const { return (*this)[i].i(); }
  double Float(int i) const { return (*this)[i].AsFloat(); }
  bool Bool(int i) const { return (*this)[i].i() != 0; }
  // 8-bit text (Windows-1252), as scripts hold it.
  const std::string& Str(int i) const { return (*this)[i].AsString(); }
  // The object argument, or null for nil.
  ScriptObject* Object(int i) const;
  // The variable behind a var parameter, for the host to assign.
  Value& Var(int i) const;

 private:
  Value* args_;
  int count_;
};

}  // namespace kalvex::script

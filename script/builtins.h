#pragma once
// The standard functions scripts call by name (IntToStr, Copy, Pos, ...). Those
// that need special code (Length, Inc, High, Exit, ...) are the code generator's.

#include <cstdint>
#include <string>
#include <string_view>

#include "script/value.h"

namespace kalvex::script {

// What a running script's standard functions share.
struct ExecContext {
  std::string exception_message;  // the error an except block handles
  int64_t exception_code = 0;
  Value exception_object;  // its object, made when the script first asks for it
  uint64_t random_state = 0x2545F4914F6CDD1DULL;
  size_t max_string = 64u << 20;        // longest string a script may build
  uint64_t string_budget = 1ull << 30;  // characters all built strings may add up to
};

// Throws RuntimeAbort when a string of `size` characters would pass the length limit.
void CheckStringLength(size_t size, const ExecContext& ctx);
// Charges `size` built characters to the run's budget; throws RuntimeAbort when spent.
void ChargeString(size_t size, ExecContext& ctx);
// Both of the above for a new string of `size` characters.
void CheckStringSize(size_t size, ExecContext& ctx);

using BuiltinFn = Value (*)(Value* args, int argc, ExecContext& ctx);

// Parameter letters: i integer, e float, s string, c char, b Boolean, a array of const,
// r TReplaceFlags, g TFloatFormat; upper case: a var parameter of the lower-case type (S var
// string). Result letters: the same, or v for a procedure.
struct BuiltinInfo {
  const char* name;
  const char* params;
  char result;
  BuiltinFn fn;
};

// The entries named `name` (overloads side by side): first index and count.
std::pair<int, int> FindBuiltin(std::string_view name);
const BuiltinInfo& GetBuiltin(int id);

// Delphi's Format over a script's "array of const" value (an open array of
// integers, floats and strings). Hosts registering their own Format call this.
std::string ScriptFormat(const std::string& format, const Value& args);

}  // namespace kalvex::script

#pragma once
// Set values: a bitmap of the ordinals 0..255 held as a string of up to 32 bytes, bit i of
// byte i / 8 for ordinal i, trailing zero bytes dropped, so equal sets are equal strings and
// the empty set is the empty string.

#include <cstdint>
#include <string>
#include <string_view>

#include "script/value.h"

namespace kalvex::script {

// What the SetOp instruction does; its operand.
enum class SetOpKind : int32_t {
  Add,       // set ordinal -> set
  AddRange,  // set low high -> set
  Union,     // set set -> set
  Difference,
  Intersection,
  Subset,    // set set -> Boolean: left <= right
  Superset,  // left >= right
  Contains,  // ordinal set -> Boolean
  Include,   // reference ordinal ->
  Exclude,
};

// The largest ordinal a set holds.
inline constexpr int64_t kSetMax = 255;

// Runs `kind` on the values on top of the stack (`top` points past the last); returns how
// many values it took off (the result, if any, replaces the lowest of them).
int RunSetOp(SetOpKind kind, Value* top);

}  // namespace kalvex::script

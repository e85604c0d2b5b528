#pragma once
// The letters that stand for an attribute's flags (GetAttributeInformation type 7)
// in the attribute tables of the Remote Monitor and the desktop program.

#include <cstdint>
#include <string>

namespace kalvex {

// "C", "P", "O", "R", "E", "S" for the bits 1, 4, 2, 8, 16, 32, in that order.
std::string AttributeFlagLetters(int32_t flags);

}  // namespace kalvex

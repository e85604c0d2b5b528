#pragma once
// Where the running program lives: files "beside the program" are found here.

#include <string>

namespace kalvex {

// The full path of the running executable (from /proc/self/exe); empty when it
// cannot be resolved.
std::string ProgramPath();

// The folder of ProgramPath() with a trailing "/"; "./" when it cannot be resolved.
std::string ProgramFolder();

}  // namespace kalvex

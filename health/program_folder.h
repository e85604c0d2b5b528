#pragma once
// The folder of the running program, where the drive logs are kept.

#include <string>

namespace kalvex {

// The folder of /proc/self/exe with a trailing "/"; "./" when it cannot be resolved.
std::string ProgramFolder();

}  // namespace kalvex

#pragma once
// The running program's file version, "%u.%u.%u.%u" (major, minor, release,
// build), as the build sets it (the version the About box shows). Requests to the
// maker's server report it.

#include <string>

namespace kalvex {

std::string ProgramFileVersion();

}  // namespace kalvex

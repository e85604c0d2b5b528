#pragma once
// The running program's file version, "%u.%u.%u.%u" (major, minor, release,
// build) of its version resource. Linux executables carry no version resource,
// so the text is empty: requests that report it send an empty value.

#include <string>

namespace kalvex {

std::string ProgramFileVersion();

}  // namespace kalvex

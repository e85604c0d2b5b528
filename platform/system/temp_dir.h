#pragma once
// The system's temporary folder, shared by the template engine and the desktop
// program's update download. Keeps no state; safe on any thread.

#include <string>

namespace kalvex {

// $TMPDIR when set, else "/tmp"; always ending with "/".
std::string GetTempDir();

}  // namespace kalvex

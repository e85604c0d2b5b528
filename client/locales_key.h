#pragma once
// The registry key the service and the desktop program keep their languages under.

namespace kalvex {

// The user-interface framework's per-program locale key; the value is named after the program file.
inline constexpr const char* kLocalesKey = "\\Software\\CodeGear\\Locales";

}  // namespace kalvex

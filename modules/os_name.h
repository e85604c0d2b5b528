#pragma once
// The system's name and version for the maker's statistics: PRETTY_NAME of
// os-release ("Debian GNU/Linux 13 (trixie)").

#include <string>

namespace kalvex {

// PRETTY_NAME in `osRelease` (the file's text), unquoted; empty when missing.
std::string PrettyNameOf(const std::string& osRelease);
// PRETTY_NAME of /etc/os-release, else of /usr/lib/os-release, else the kernel's
// name and release ("Linux 6.1.0").
std::string OperatingSystemName();

}  // namespace kalvex

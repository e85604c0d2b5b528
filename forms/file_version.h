#pragma once
// The program's file version: major, minor, release and build, set by the build.

#include <cstdint>
#include <optional>
#include <string>

namespace kalvex {

struct TFileVersion {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;
};

// "1.2.3.4" with missing parts 0 ("1.2" is 1.2.0.0); none for anything else.
std::optional<TFileVersion> ParseFileVersion(const std::string& text);
// "%u.%u.%u.%u", or empty without a version.
std::string FileVersionText(const std::optional<TFileVersion>& version);
// The version this program was built with (the About box shows it); none when the
// build gave none. Requests to the maker send the version resource instead
// (modules/file_version.h), which Linux programs do not have.
std::optional<TFileVersion> BuiltFileVersion();

}  // namespace kalvex

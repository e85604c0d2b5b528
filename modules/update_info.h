#pragma once
// The update-information file: what a version offers and which files it brings.
// Its text form (UTF-8, "key=value" lines in sections, keys in any letter case,
// blank lines and lines starting with ";" or "#" ignored):
//   [Update]  Version=<dotted numbers>  Restart=0|1 (optional, default 0)
//   [File1], [File2], ...  URL=<absolute, or relative to the file's own address>
//     Size=<bytes>  CRC32=<8 hexadecimal digits>  Target=<path below the program's
//     folder, "/" separated>  Description=<text> (optional)

#include <cstdint>
#include <string>
#include <vector>

namespace kalvex {

struct TUpdateFile {
  std::string URL;  // absolute
  uint64_t Size = 0;
  uint32_t CRC32 = 0;
  std::string Target;
  std::string Description;
};

struct TUpdateInfo {
  std::string Version;
  bool Restart = false;
  std::vector<TUpdateFile> Files;  // in the order of their numbers
};

// Parses the text read from `infoUrl`; raises Exception naming the line or the
// missing entry when the text is not a complete update information.
TUpdateInfo ParseUpdateInfo(const std::string& text, const std::string& infoUrl);

// <0, 0, >0 as version `a` is older than, equal to or newer than `b`; numbers are
// compared one by one, a missing number counting 0. Raises Exception for a version
// that is not dotted decimal numbers.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace kalvex

#pragma once
// Counter paths of the form "\Object(Instance)\Counter" on this machine, and the
// disk instance names ("0 C: D:", "1", "_Total").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

struct PdhCounterPath {
  std::string object;
  std::string instance;  // empty when the path names no instance
  std::string counter;
};

// nullopt when the text is no path of this machine ("\\other\..." included).
std::optional<PdhCounterPath> ParsePdhCounterPath(std::string_view path);
std::string FormatPdhCounterPath(const PdhCounterPath& path);

inline constexpr std::string_view kPdhTotalInstance = "_Total";

// The disk number, then each drive letter with its colon, all separated by blanks.
std::string DiskInstanceName(int number, const std::vector<char16_t>& letters);

}  // namespace kalvex

/*
 * Parses and formats the program's four-part file version, and answers the version the build
 * defined. ParseFileVersion reads up to four dot-separated unsigned 16-bit numbers and succeeds as
 * soon as the text ends.
 */
#include "forms/file_version.h"

#include <charconv>
#include <string_view>

namespace kalvex {

std::optional<TFileVersion> ParseFileVersion(const std::string& text) {
  uint16_t parts[4] = {0, 0, 0, 0};
  std::string_view rest(text);
  for (int i = 0; i < 4; ++i) {
    // from_chars rejects a sign, a blank or a value over 65535, so "1.70000" gives none; an empty
    // text fails here at once.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parts[i]);
    if (error != std::errc() || end == rest.data()) return std::nullopt;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    if (rest.empty()) return TFileVersion{parts[0], parts[1], parts[2], parts[3]};
    // A fifth part or any other separator gives none. A trailing dot such as "1.2." fails on the
    // next, empty, read.
    if (rest.front() != '.' || i == 3) return std::nullopt;
    rest.remove_prefix(1);
  }
  return std::nullopt;
}

std::string FileVersionText(const std::optional<TFileVersion>& version) {
  if (!version) return {};
  return std::to_string(version->Major) + "." + std::to_string(version->Minor) + "." +
         std::to_string(version->Release) + "." + std::to_string(version->Build);
}

std::optional<TFileVersion> BuiltFileVersion() {
#ifdef KALVEX_FILE_VERSION
  return ParseFileVersion(KALVEX_FILE_VERSION);
#else
  return std::nullopt;
#endif
}

}  // namespace kalvex

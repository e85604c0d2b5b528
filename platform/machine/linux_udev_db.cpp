/*
 * Reads udev's property record for a block device and decodes the "\xNN" escapes udev writes.
 * ReadUdevProperties builds the map that UdevValue looks values up in.
 */
#include "platform/machine/linux_udev_db.h"

#include <fstream>

#include "platform/text/text_compare.h"

namespace kalvex {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

UdevProperties ReadUdevProperties(const std::string& root, const std::string& devNumber) {
  UdevProperties properties;
  if (devNumber.empty()) return properties;
  // A missing or unreadable record ends the loop at once and returns an empty map.
  std::ifstream file(root + "/run/udev/data/b" + devNumber);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("E:", 0) != 0) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The key is the text between "E:" and the first '=', so a value may contain '='. A repeated
    // key keeps its last value.
    properties[line.substr(2, equals - 2)] = line.substr(equals + 1);
  }
  return properties;
}

std::string UdevValue(const UdevProperties& properties, const std::string& name) {
  auto it = properties.find(name);
  return it == properties.end() ? std::string() : it->second;
}

std::string DecodeUdevText(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by 'x' and two hex digits is decoded, so "A\x20B" becomes "A B".
    // Any other backslash is kept as written.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      int high = HexDigit(text[i + 2]), low = HexDigit(text[i + 3]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 3;
        continue;
      }
    }
    decoded += text[i];
  }
  return Trim(decoded);
}

}  // namespace kalvex

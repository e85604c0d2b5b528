/*
 * Splits and joins backslash-separated key paths, and counts the UTF-16 units that UTF-8 text
 * needs, checking each UTF-8 sequence.
 */
#include "platform/registry/registry_path.h"

namespace kalvex {

// For example, "\a\b\" gives {a, b} and a lone backslash gives the empty root path. Two
// backslashes become "" only after both strips, so that one empty component makes the path null.
std::optional<KeyPath> SplitKeyPath(std::string_view path) {
  if (path.starts_with('\\')) path.remove_prefix(1);
  KeyPath names;
  if (path.empty()) return names;
  if (path.ends_with('\\')) path.remove_suffix(1);
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    // A count of npos takes the rest of the view as the last name.
    std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty()) return std::nullopt;
    names.emplace_back(name);
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

std::string JoinKeyPath(const KeyPath& path) {
  std::string joined;
  for (const std::string& name : path) {
    if (!joined.empty()) joined += '\\';
    joined += name;
  }
  return joined;
}

namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0.
size_t SequenceLength(std::string_view text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  // Leads 0x80–0xC1 are continuation bytes or overlong two-byte starts, and leads from 0xF5 on
  // would exceed U+10FFFF, so both give 0.
  size_t length = lead < 0x80   ? 1
                  : lead < 0xC2 ? 0
                  : lead < 0xE0 ? 2
                  : lead < 0xF0 ? 3
                  : lead < 0xF5 ? 4
                                : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  // For a one-byte sequence this reads text[i] itself; the checks below only concern three- and
  // four-byte leads.
  unsigned char second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
  if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
  if (lead == 0xED && second >= 0xA0) return 0;  // surrogate
  if (lead == 0xF0 && second < 0x90) return 0;   // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
  return length;
}

}  // namespace

int Utf16Length(std::string_view text) {
  int units = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t length = SequenceLength(text, i);
    // For example, "é" counts 1, a four-byte character 2 (a surrogate pair), and a stray
    // continuation byte 1, skipping only that byte.
    units += length == 4 ? 2 : 1;
    i += length == 0 ? 1 : length;
  }
  return units;
}

}  // namespace kalvex

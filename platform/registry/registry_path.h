#pragma once
// Key paths as the registry spells them: components separated by "\".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

using KeyPath = std::vector<std::string>;

// Splits a path into its key names. One leading and one trailing backslash are
// dropped; "" is the root itself. An empty component ("a\\b") makes the path invalid.
std::optional<KeyPath> SplitKeyPath(std::string_view path);

std::string JoinKeyPath(const KeyPath& path);

// The UTF-16 code units the UTF-8 text takes (a malformed byte counts as one unit).
int Utf16Length(std::string_view text);

}  // namespace kalvex

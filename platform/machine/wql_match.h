#pragma once
// WQL's text comparisons, which ignore letter case (ASCII letters).

#include <string_view>

namespace kalvex {

// "=" on texts.
bool WqlSameText(std::string_view a, std::string_view b);
// LIKE: "%" matches any run of characters (also none), "_" exactly one character.
bool WqlLike(std::string_view text, std::string_view pattern);

}  // namespace kalvex

#pragma once
// The comma text of a key list: keys joined by ","; a key holding a double
// quote, a comma, a blank or a control character is quoted with inner quotes
// doubled; one empty key is written as "". On reading, an unquoted blank also
// separates keys.

#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

std::string ToCommaText(const std::vector<std::string>& keys);
std::vector<std::string> FromCommaText(std::string_view text);

}  // namespace kalvex

#pragma once
// Where a byte offset of a UTF-8 text lies, for error messages.

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvex {

// "line L, column C", both counted from 1; columns count characters, not bytes.
std::string TextPosition(std::string_view utf8, std::size_t offset);

}  // namespace kalvex

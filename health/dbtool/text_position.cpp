/*
 * Turns a byte offset into a 1-based line and column, clamping the offset to the text. The line
 * counts newlines before the offset, and the column counts non-continuation bytes since the last
 * newline, so a two-byte character adds one column.
 */
#include "health/dbtool/text_position.h"

#include <algorithm>

namespace kalvex {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string TextPosition(std::string_view utf8, std::size_t offset) {
  const std::string_view before = utf8.substr(0, std::min(offset, utf8.size()));
  const std::size_t line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t lineStart =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::string_view head = before.substr(lineStart);
  const std::size_t column =
      1 + std::count_if(head.begin(), head.end(), [](char c) { return !IsContinuationByte(c); });
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace kalvex

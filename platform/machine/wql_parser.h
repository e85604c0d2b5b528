#pragma once
// The part of WQL the drive model sends:
//   SELECT * FROM <class> [WHERE <property> (= | LIKE) <literal> [AND ...]]
// Keywords in any letter case; literals are strings in double or single quotes
// with backslash escapes (\\ \" \'), integers, TRUE or FALSE.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

enum class WqlOperator { Equals, Like };
enum class WqlLiteralKind { String, Integer, Boolean };

struct WqlLiteral {
  WqlLiteralKind kind = WqlLiteralKind::String;
  std::string text;     // the string with its escapes resolved, or the number as written
  int64_t integer = 0;  // Integer: the value; Boolean: 1 for TRUE, 0 for FALSE
};

struct WqlCondition {
  std::string property;
  WqlOperator op = WqlOperator::Equals;
  WqlLiteral value;
};

struct WqlQuery {
  std::string className;
  std::vector<WqlCondition> conditions;  // all must hold
};

// Raises Exception "Invalid query: <what is wrong>" for anything outside the grammar above.
WqlQuery ParseWql(std::string_view text);

}  // namespace kalvex

#include "platform/shell/environment_strings.h"

#include <stdlib.h>

namespace kalvex {
namespace {

bool IsNameStart(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A reference found at some position: its length in the text and the variable name.
struct Reference {
  size_t length = 0;
  std::string name;
};

Reference PercentReference(std::string_view text, size_t at) {
  const size_t close = text.find('%', at + 1);
  if (close == std::string_view::npos || close == at + 1) return {};
  return {close - at + 1, std::string(text.substr(at + 1, close - at - 1))};
}

Reference DollarReference(std::string_view text, size_t at) {
  if (at + 1 < text.size() && text[at + 1] == '{') {
    const size_t close = text.find('}', at + 2);
    if (close == std::string_view::npos || close == at + 2) return {};
    return {close - at + 1, std::string(text.substr(at + 2, close - at - 2))};
  }
  size_t end = at + 1;
  if (end >= text.size() || !IsNameStart(text[end])) return {};
  while (end < text.size() && IsNameChar(text[end])) ++end;
  return {end - at, std::string(text.substr(at + 1, end - at - 1))};
}

}  // namespace

std::string ExpandEnvironmentStrings(std::string_view text) {
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    Reference ref;
    if (c == '%') ref = PercentReference(text, i);
    if (c == '$') ref = DollarReference(text, i);
    const char* value = ref.length > 0 ? getenv(ref.name.c_str()) : nullptr;
    if (value == nullptr) {
      // An unset variable keeps its text; the scan goes on after the "%" or "$" only,
      // so a closing "%" can still open the next reference.
      result += c;
      ++i;
      continue;
    }
    result += value;
    i += ref.length;
  }
  return result;
}

}  // namespace kalvex

/*
 * Parses and builds counter paths of the form \Object(Instance)\Counter, and builds disk instance
 * names from a disk number and its drive letters. A path that opens with two backslashes, i.e. one
 * naming a machine, is refused.
 */
#include "platform/machine/pdh_path.h"

#include "platform/text/text_convert.h"

namespace kalvex {

std::optional<PdhCounterPath> ParsePdhCounterPath(std::string_view path) {
  // A second leading backslash would begin a machine name, so the path is rejected.
  if (path.size() < 2 || path[0] != '\\' || path[1] == '\\') return std::nullopt;
  const size_t counterSlash = path.find('\\', 1);
  if (counterSlash == std::string_view::npos) return std::nullopt;
  PdhCounterPath parsed;
  // Everything after the second backslash is the counter, so "\A\B\C" gives counter "B\C".
  std::string_view objectPart = path.substr(1, counterSlash - 1);
  const size_t open = objectPart.find('(');
  if (open != std::string_view::npos) {
    // The parentheses must close the object part and enclose at least one character: "Disk()" is
    // rejected, while "Disk(a)" gives instance "a".
    if (objectPart.back() != ')' || open + 2 > objectPart.size() - 1) return std::nullopt;
    parsed.instance = std::string(objectPart.substr(open + 1, objectPart.size() - open - 2));
    objectPart = objectPart.substr(0, open);
  }
  parsed.object = std::string(objectPart);
  parsed.counter = std::string(path.substr(counterSlash + 1));
  if (parsed.object.empty() || parsed.counter.empty()) return std::nullopt;
  return parsed;
}

std::string FormatPdhCounterPath(const PdhCounterPath& path) {
  std::string text = "\\" + path.object;
  if (!path.instance.empty()) text += "(" + path.instance + ")";
  return text + "\\" + path.counter;
}

std::string DiskInstanceName(int number, const std::vector<char16_t>& letters) {
  std::string name = std::to_string(number);
  // With no letters the name is just the number, e.g. "1".
  for (char16_t letter : letters) name += " " + Utf16ToUtf8(std::u16string(1, letter)) + ":";
  return name;
}

}  // namespace kalvex

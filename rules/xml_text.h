#pragma once
// The XML text form of the system's own documents (rules XML, e-mail settings):
// no declaration, one element per line with CR LF, two blanks of indent per
// level, the five entities and hexadecimal references from code 128 up.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvex {

struct TXmlElement {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;  // in writing order
  std::string Text;
  std::vector<TXmlElement> Children;
};

// Escapes an attribute value or element text (UTF-8 in, ASCII out).
std::string XmlEscape(std::string_view text);

// The element and everything below it in the text form, each line ending in CR LF.
std::string XmlElementText(const TXmlElement& element);

}  // namespace kalvex

/*
 * Writes a TXmlElement tree as text. AppendElement recurses through the children, indenting by
 * depth, and XmlEscape turns attribute values and texts from UTF-8 into ASCII with the five
 * entities and hexadecimal character references.
 */
#include "rules/xml_text.h"

#include <cstdio>

#include "platform/text/text_convert.h"

namespace kalvex {

namespace {

std::string CharacterReference(char32_t code) {
  char buf[16];
  // Two hex digits below 256 and at least four above, so code 233 becomes &#xE9; and U+20AC
  // becomes &#x20AC;.
  std::snprintf(buf, sizeof buf, code < 256 ? "&#x%02X;" : "&#x%04X;", static_cast<unsigned>(code));
  return buf;
}

void AppendEscaped(char32_t code, std::string& out) {
  switch (code) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&apos;";
      return;
  }
  if (code >= 128) {
    out += CharacterReference(code);
  } else {
    out.push_back(static_cast<char>(code));
  }
}

void AppendElement(const TXmlElement& e, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out += indent + "<" + e.Name;
  for (const auto& [name, value] : e.Attributes)
    out += " " + name + "=\"" + XmlEscape(value) + "\"";
  // Children win over text: an element with both writes only its children, and one with neither is
  // written self-closed.
  if (!e.Children.empty()) {
    out += ">\r\n";
    for (const TXmlElement& child : e.Children) AppendElement(child, depth + 1, out);
    out += indent + "</" + e.Name + ">\r\n";
  } else if (!e.Text.empty()) {
    out += ">" + XmlEscape(e.Text) + "</" + e.Name + ">\r\n";
  } else {
    out += "/>\r\n";
  }
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  // Characters beyond the 16-bit range get their full code point, so the
  // reference reads back as the same character.
  const std::u16string units = Utf8ToUtf16(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t code = units[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000
      // + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is written as its own reference.
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    AppendEscaped(code, out);
  }
  return out;
}

std::string XmlElementText(const TXmlElement& element) {
  std::string out;
  AppendElement(element, 0, out);
  return out;
}

}  // namespace kalvex

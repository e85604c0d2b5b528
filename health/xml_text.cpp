/*
 * Bridges pugixml, which works in UTF-8, and XML files kept as ANSI bytes, and looks up elements
 * and attributes by name without regard to letter case. Missing attributes yield empty text or the
 * caller's fallback.
 */
#include "health/xml_text.h"

#include <sstream>

#include "platform/text/str_to_int.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {

bool LoadAnsiXml(pugi::xml_document& document, std::string_view ansiBytes) {
  // The bytes become UTF-8 first so the parser can be told the encoding outright.
  std::string text = AnsiToUtf8(ansiBytes);
  return document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
}

std::string SaveAnsiXml(const pugi::xml_document& document) {
  std::ostringstream out;
  // The declaration is left out here because an ANSI one is written below.
  document.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  std::string body = out.str();
  std::string crlf;
  for (char c : body) {
    // Each line feed pugixml writes becomes a CR LF pair.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Utf8ToAnsi("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n" + crlf);
}

pugi::xml_node FirstChildNoCase(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node child : parent.children()) {
    // Only element children are compared; a null node comes back when none matches.
    if (child.type() == pugi::node_element && SameText(child.name(), name)) return child;
  }
  return {};
}

pugi::xml_attribute AttributeNoCase(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute attribute : node.attributes()) {
    if (SameText(attribute.name(), name)) return attribute;
  }
  return {};
}

std::string AttributeText(pugi::xml_node node, std::string_view name) {
  // A missing attribute is a null attribute, whose value is an empty text.
  return AttributeNoCase(node, name).value();
}

int32_t AttributeInt(pugi::xml_node node, std::string_view name, int32_t fallback) {
  pugi::xml_attribute attribute = AttributeNoCase(node, name);
  // Both a missing attribute and a non-numeric value give the fallback.
  return attribute ? StrToIntDef(attribute.value(), fallback) : fallback;
}

bool IsElement(pugi::xml_node node, std::string_view lowerName) {
  // Compared without regard to case, so any spelling of the name matches.
  return node.type() == pugi::node_element && SameText(node.name(), lowerName);
}

}  // namespace kalvex

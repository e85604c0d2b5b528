#pragma once
// XML documents as the drive model stores them: bytes in the ANSI code page
// (Windows-1252), written with the declaration encoding="iso-8859-1".

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kalvex {

// Parses ANSI bytes; false when the text is not well-formed (the document keeps what was read).
bool LoadAnsiXml(pugi::xml_document& document, std::string_view ansiBytes);
// The declaration, then the document indented by two blanks with CR LF line ends, as ANSI bytes.
std::string SaveAnsiXml(const pugi::xml_document& document);

// Element and attribute look-ups without regard to letter case.
pugi::xml_node FirstChildNoCase(pugi::xml_node parent, std::string_view name);
pugi::xml_attribute AttributeNoCase(pugi::xml_node node, std::string_view name);
// The attribute's value; empty when the node has no such attribute.
std::string AttributeText(pugi::xml_node node, std::string_view name);
// The attribute as an integer; fallback when missing or not a number.
int32_t AttributeInt(pugi::xml_node node, std::string_view name, int32_t fallback);
// Whether the element's name, lower-cased, is `lowerName`.
bool IsElement(pugi::xml_node node, std::string_view lowerName);

}  // namespace kalvex

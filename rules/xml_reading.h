#pragma once
// Reading the system's XML texts: attribute names match without regard to case,
// element names with regard to it; attribute values keep everything but their
// references resolved (line breaks survive).

#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kalvex {

// Parses UTF-8 text; true when it is well-formed and has a document element.
bool ParseXmlText(std::string_view text, pugi::xml_document& doc);
// The same; why the text is refused (the parser's message and where), "" when it parses.
std::string XmlParseError(std::string_view text, pugi::xml_document& doc);

// Turns file bytes into UTF-8 by the byte order mark or the declaration; nullopt
// for an encoding we do not know.
std::optional<std::string> DecodeXmlBytes(std::string_view bytes);

// The value of the first attribute of that name in any letter case.
std::optional<std::string> XmlAttribute(const pugi::xml_node& node, std::string_view name);

// True for a number other than zero or "True" in any case; false for any other
// text; `fallback` when the attribute is missing or empty.
bool XmlBoolAttribute(const pugi::xml_node& node, std::string_view name, bool fallback);
// `fallback` when the attribute is missing or not an integer.
int XmlIntAttribute(const pugi::xml_node& node, std::string_view name, int fallback);

}  // namespace kalvex

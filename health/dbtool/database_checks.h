#pragma once
// Checks of the readable attribute database before it is shipped.

#include <string_view>

namespace kalvex {

// Raises Exception with pugixml's reason and the line and column when the UTF-8 text
// is not a well-formed XML document, or when a "description" element's text cannot be
// formatted with the one 64-bit raw value the service passes (anything but "%d"-like
// integer placeholders and "%%" would make the service fail on that attribute).
void CheckAttributeDatabase(std::string_view utf8Xml);

}  // namespace kalvex

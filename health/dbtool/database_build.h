#pragma once
// Turns the readable attribute database into the smartattributes.dat the service reads.

#include <string>
#include <string_view>

namespace kalvex {

// Checks the UTF-8 XML (a leading byte-order mark is dropped), names Windows-1252 in
// its declaration, converts it to Windows-1252 and enciphers it with key. Raises
// Exception naming the first fault found.
std::string BuildAttributeDatabase(std::string_view utf8Xml, std::string_view key);

}  // namespace kalvex

#pragma once
// Turns the readable attribute database into the smartattributes.dat the service reads.

#include <string>
#include <string_view>

namespace kalvex {

// The service's passphrase, which is the key of the attribute database.
inline constexpr std::string_view kAttributeDatabaseKey = "Wm4$Rk9!Hv2@Lp7&Qz5*Bn3%Xt8#Jc6^";

// Checks the UTF-8 XML (a leading byte-order mark is dropped), names Windows-1252 in
// its declaration, converts it to Windows-1252 and enciphers it with key. Raises
// Exception naming the first fault found.
std::string BuildAttributeDatabase(std::string_view utf8Xml, std::string_view key);

}  // namespace kalvex

#pragma once
// Globally unique identifiers and their registry text form.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvex {

struct GUID {
  std::array<uint8_t, 16> bytes{};  // in the order of the text form's hex digits
  friend bool operator==(const GUID&, const GUID&) = default;
};
using CLSID = GUID;
using IID = GUID;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GUIDToString(const GUID& guid);
// Accepts either letter case, with or without braces; false when malformed.
bool StringToGUID(std::string_view text, GUID& guid);

}  // namespace kalvex

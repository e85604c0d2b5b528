#pragma once
// GUIDs as the disk layouts carry them: 16 bytes in Windows order (the first three
// groups little-endian, the last eight bytes as written).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kalvex {

using MachineGuid = std::array<uint8_t, 16>;

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, hex digits of
// either case); none for anything else.
std::optional<MachineGuid> ParseMachineGuid(std::string_view text);

}  // namespace kalvex

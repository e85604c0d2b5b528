#pragma once
// Delphi-compatible integer parsing: optional leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "$", "x" or "0x" (either case);
// nothing may follow the digits and the value must fit the target type.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kalvex {

std::optional<int32_t> TryStrToInt(std::string_view text);
std::optional<int64_t> TryStrToInt64(std::string_view text);

int32_t StrToIntDef(std::string_view text, int32_t fallback);
int64_t StrToInt64Def(std::string_view text, int64_t fallback);

// Raises Exception "'<text>' is not a valid integer value" when the text does not parse.
int32_t StrToInt(std::string_view text);

}  // namespace kalvex

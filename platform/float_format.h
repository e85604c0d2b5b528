#pragma once
// Delphi's general float format (FloatToStrF with ffGeneral).

#include <string>

#include "platform/format_settings.h"

namespace kalvex {

// At most `precision` significant digits (capped at 18), trailing zeros and a
// trailing separator dropped; fixed notation when the decimal exponent lies in
// -3..precision, else scientific ("1E20", "1.5E-7"). NaN -> "NAN", infinities
// -> "INF" / "-INF".
std::string FloatToStrGeneral(double value, int precision, const TFormatSettings& fs);
std::string FloatToStrGeneral(double value, int precision);

// FloatToStr: the general format with 15 digits and the process settings.
std::string FloatToStr(double value);

// Parses a float with the given decimal separator; leading and trailing blanks are allowed.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view text, double& value);
// Raises Exception "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);

}  // namespace kalvex

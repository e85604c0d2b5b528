#pragma once
// Delphi's float formats (FloatToStrF) and float parsing with regional separators.

#include <string>
#include <string_view>

#include "platform/text/format_settings.h"

namespace kalvex {

// At most `precision` significant digits (capped at 18), trailing zeros and a
// trailing separator dropped; fixed notation when the decimal exponent lies in
// -3..precision, else scientific ("1E20", "1.5E-7"). NaN -> "NAN", infinities
// -> "INF" / "-INF".
std::string FloatToStrGeneral(double value, int precision, const TFormatSettings& fs);
std::string FloatToStrGeneral(double value, int precision);

// Delphi's float formats. ffGeneral: as FloatToStrGeneral. ffExponent: `precision`
// significant digits, "E", the exponent's sign and at least `digits` exponent digits.
// ffFixed: `digits` decimals (scientific when more than `precision` digits precede the
// separator). ffNumber: ffFixed with thousands separators. ffCurrency: ffNumber placed
// in the settings' currency pattern. Exact halves round away from zero.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs);

// FloatToStr: the general format with 15 digits and the process settings.
std::string FloatToStr(double value);

// Parses a float with the given decimal separator; leading and trailing blanks are allowed.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view text, double& value);
// Raises Exception "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);

// Numbers in texts that pass between processes, each with its own locale: 15
// significant digits, '.' as the separator and no grouping, written and read alike.
std::string FloatToInvariantStr(double value);
bool TryInvariantStrToFloat(std::string_view text, double& value);

}  // namespace kalvex

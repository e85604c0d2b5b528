#pragma once
// Delphi's FormatFloat: "#,##0.00", "0.###", "0.00E+00", sections "pos;neg;zero", quoted text.

#include <string>
#include <string_view>

#include "platform/text/format_settings.h"

namespace kalvex::script {

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs);

}  // namespace kalvex::script

#pragma once
// Texts from outside (drive models, serials, firmware) as one line that shows what it
// holds, so that a text can neither drive a terminal nor reorder what is shown after it.

#include <string>
#include <string_view>

namespace kalvex {

// The UTF-8 text with every control character, line breaks included, shown as "^X",
// and C1 control characters and the Unicode direction controls (U+200E, U+200F,
// U+061C, U+202A to U+202E, U+2066 to U+2069) shown as "?". keepTabs: tabs stay.
std::string VisibleText(std::string_view text, bool keepTabs = false);

// A text of several lines shown line by line with VisibleText: its lines, split at LF
// with the CR of a CR LF dropped, joined with lineBreak. A CR elsewhere is shown as "^M".
std::string VisibleLines(std::string_view text, std::string_view lineBreak,
                         bool keepTabs = false);

}  // namespace kalvex

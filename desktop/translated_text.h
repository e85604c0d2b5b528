#pragma once
// A text of the program, marked with QT_TRANSLATE_NOOP(context, text), in the
// language of the installed translation (unchanged without one).

#include <string>

namespace kalvex {

std::string TranslatedText(const char* context, const char* text);

}  // namespace kalvex

#pragma once
// The program's language for the windows: LoadUILanguage under a name the forms
// build does not take for a Designer header (it reads every included "ui_*.h" so).

#include <string>

namespace kalvex {

// LoadUILanguage(): the stored language code, "EN" when none.
std::string ProgramLanguage();

}  // namespace kalvex

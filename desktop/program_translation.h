#pragma once
// The windows' language: the Qt translation of the program's language code, loaded
// from beside the program's data, and the number and date formats of that language.

#include <QLocale>
#include <string>

#include "platform/text/format_settings.h"

namespace kalvex {

// DataPath() + "TELMORA_KALVEX_<CODE>.qm", the code as in the language list ("DE").
std::string TranslationFileFor(const std::string& lang);

// The number and date formats of `locale` in the process settings' terms.
TFormatSettings FormatSettingsOf(const QLocale& locale);

// Loads the translation of `lang` into the running application (built-in English
// when none is installed for it) and, when the language is not the one of the user's
// own locale, makes the numbers and dates the windows show follow the language.
// True when a translation was loaded.
bool InstallProgramLanguage(const std::string& lang);

}  // namespace kalvex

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

// Loads the translation of `lang` into the running application and Qt's own texts
// for it; true when one was installed for it. The windows then speak the language,
// and when it is not the one of the user's own locale their numbers and dates follow
// it too. Without a translation the built-in English texts stay, with the user's
// own formats.
bool InstallProgramLanguage(const std::string& lang);

}  // namespace kalvex

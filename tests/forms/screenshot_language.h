#pragma once
// For the screenshot programs: the windows made next speak `lang` (its translation,
// numbers and dates, as the program sets them at start), taken from the built
// program's Data/ folder.

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <string>

#include "desktop/program_translation.h"
#include "platform/text/format_settings.h"

namespace kalvex::test {

inline void UseLanguage(const std::string& lang) {
  static const QLocale ownLocale;
  static const TFormatSettings ownFormats = FormatSettings();
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
  QLocale::setDefault(ownLocale);
  SetFormatSettings(ownFormats);
  InstallProgramLanguage(lang);
}

}  // namespace kalvex::test

/*
 * Turns a language code into an installed Qt translation and, for a language other than the
 * system's, into process-wide number and date formats. The program's own .qm file, named by the
 * code normalised through the language list, must load first; only then are Qt's base texts and
 * the formats tried.
 */
#include "desktop/program_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "desktop/program_language.h"
#include "desktop/program_paths.h"

namespace kalvex {
namespace {

// The language list's code for `lang`; "EN" for a code not in the list.
std::string ListedCode(const std::string& lang) {
  std::string code = "EN";
  // Unknown codes map to index 0, so "xx" gives "EN", and a lower-case "de" gives "DE".
  LanguageIndexToCode(LanguageCodeToIndex(lang), code);
  return code;
}

char SingleChar(const QString& text, char fallback) {
  if (text.isEmpty()) return 0;
  const QChar c = text.at(0);
  // Only one ASCII character fits a char: a multi-character or non-ASCII separator, such as a
  // narrow no-break space, gives the fallback, while empty text gives 0.
  return text.size() == 1 && c.unicode() < 0x80 ? c.toLatin1() : fallback;
}

// A Qt date or time pattern ("dd.MM.yy", "h:mm AP") in Delphi's letters
// ("dd.mm.yy", "h:nn am/pm").
std::string DelphiPatternFromQt(const QString& pattern) {
  std::string out;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i);
    // Qt's M (month) becomes m, its m (minute) n, and H becomes h, so "dd.MM.yy HH:mm" turns into
    // "dd.mm.yy hh:nn".
    if (c == 'M') {
      out += 'm';
    } else if (c == 'm') {
      out += 'n';
    } else if (c == 'H') {
      out += 'h';
    } else if ((c == 'A' || c == 'a') && i + 1 < pattern.size() &&
               pattern.at(i + 1).toLower() == 'p') {
      // An AM/PM marker in either case becomes am/pm, and its second letter is skipped.
      out += "am/pm";
      ++i;
    } else if (c == '\'') {
      out += '"';
    } else if (c != 't') {
      // The time-zone letter t is dropped; other characters are copied as UTF-8.
      out += QString(c).toStdString();
    }
  }
  return out;
}

char FirstSeparator(const QString& pattern, char fallback) {
  for (QChar c : pattern) {
    // The first non-letter that is not a quote mark is the separator: "dd.MM.yy" gives '.'.
    if (!c.isLetter() && c != '\'') return SingleChar(QString(c), fallback);
  }
  return fallback;
}

bool InstallTranslation(const QString& file) {
  // Parented to the application, so an installed translator lives as long as it does; a failed one
  // is deleted at once.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(file) && QCoreApplication::installTranslator(translator)) return true;
  delete translator;
  return false;
}

// The windows' numbers and dates in the formats of `language`; money stays the user's.
void FollowLanguageFormats(const QLocale& language) {
  QLocale::setDefault(language);
  TFormatSettings fs = FormatSettingsOf(language);
  const TFormatSettings& own = FormatSettings();
  fs.CurrencyString = own.CurrencyString;
  fs.CurrencyFormat = own.CurrencyFormat;
  fs.NegCurrFormat = own.NegCurrFormat;
  fs.CurrencyDecimals = own.CurrencyDecimals;
  SetFormatSettings(fs);
}

}  // namespace

std::string TranslationFileFor(const std::string& lang) {
  return DataPath() + "TELMORA_KALVEX_" + ListedCode(lang) + ".qm";
}

TFormatSettings FormatSettingsOf(const QLocale& locale) {
  TFormatSettings fs;
  fs.DecimalSeparator = SingleChar(locale.decimalPoint(), '.');
  fs.ThousandSeparator = SingleChar(locale.groupSeparator(), ' ');
  const QString date = locale.dateFormat(QLocale::ShortFormat);
  const QString time = locale.timeFormat(QLocale::LongFormat);
  fs.ShortDateFormat = DelphiPatternFromQt(date);
  fs.LongTimeFormat = DelphiPatternFromQt(time);
  fs.DateSeparator = FirstSeparator(date, '/');
  fs.TimeSeparator = FirstSeparator(time, ':');
  fs.TimeAMString = locale.amText().toStdString();
  fs.TimePMString = locale.pmText().toStdString();
  for (int m = 0; m < 12; ++m) {
    fs.ShortMonthNames[m] = locale.monthName(m + 1, QLocale::ShortFormat).toStdString();
    fs.LongMonthNames[m] = locale.monthName(m + 1, QLocale::LongFormat).toStdString();
  }
  for (int d = 0; d < 7; ++d) {
    const int qtDay = d == 0 ? 7 : d;  // Delphi starts with Sunday, Qt with Monday
    fs.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat).toStdString();
    fs.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat).toStdString();
  }
  return fs;
}

bool InstallProgramLanguage(const std::string& lang) {
  if (!InstallTranslation(QString::fromStdString(TranslationFileFor(lang)))) return false;
  // Built from the lower-cased listed code, such as "de"; the part of its name before '_' picks
  // qtbase_de, and a failure to load that file is ignored.
  const QLocale language(QString::fromStdString(ListedCode(lang)).toLower());
  // Qt's own texts (standard buttons) in the same language, when the system has them.
  InstallTranslation(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_" +
                     language.name().section('_', 0, 0));
  // Only the language part is compared, so English on a British English system keeps the user's
  // regional formats.
  if (language.language() != QLocale::system().language()) FollowLanguageFormats(language);
  return true;
}

}  // namespace kalvex

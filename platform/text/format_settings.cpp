/*
 * Builds TFormatSettings from the C library's current locale and keeps a single process-wide copy.
 * That copy is read from the locale on the first call to FormatSettings, ReloadFormatSettings or
 * SetFormatSettings. The latter two overwrite it under a mutex, and FormatSettings hands out a
 * reference to that same object. Date and time patterns come from the locale's strftime formats,
 * which DelphiPatternFromStrftime rewrites into the Delphi pattern language.
 */
#include "platform/text/format_settings.h"

#include <langinfo.h>
#include <clocale>
#include <cstring>
#include <mutex>

namespace kalvex {

namespace {

std::mutex& SettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

TFormatSettings& Current() {
  static TFormatSettings settings = ReadFormatSettingsFromLocale();
  return settings;
}

// A one-byte separator; a locale whose separator is longer (a UTF-8 blank) gets `wide`.
char SingleChar(const char* text, char empty, char wide) {
  if (text == nullptr || text[0] == '\0') return empty;
  // A multi-byte separator, such as a UTF-8 blank, yields `wide`, which the thousands separator
  // sets to ' '.
  if (std::strlen(text) == 1 && static_cast<unsigned char>(text[0]) < 0x80) return text[0];
  return wide;
}

bool IsPlainCLocale(const char* name) {
  return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

const char* Expansion(char conversion) {
  switch (conversion) {
    case 'd':
      return "dd";
    case 'e':
      return "d";
    case 'm':
      return "mm";
    case 'y':
    case 'Y':
      return "yyyy";  // two-digit years would be ambiguous when read back
    case 'b':
    case 'h':
      return "mmm";
    case 'B':
      return "mmmm";
    case 'a':
      return "ddd";
    case 'A':
      return "dddd";
    case 'H':
    case 'I':
      return "hh";
    case 'k':
    case 'l':
      return "h";
    case 'M':
      return "nn";
    case 'S':
      return "ss";
    case 'p':
    case 'P':
      return "ampm";
    case 'D':
      return "mm/dd/yyyy";
    case 'F':
      return "yyyy-mm-dd";
    case 'T':
      return "hh:nn:ss";
    case 'R':
      return "hh:nn";
    case 'r':
      return "hh:nn:ss ampm";
    default:
      return "";
  }
}

// First character of a pattern that is neither a conversion nor a blank.
char FirstSeparator(std::string_view pattern, char fallback) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%') {
      ++i;
    } else if (pattern[i] != ' ' && static_cast<unsigned char>(pattern[i]) < 0x80) {
      // For "%d.%m.%Y" this returns '.'; the character after each "%" is skipped with it, and
      // non-ASCII bytes are passed over.
      return pattern[i];
    }
  }
  return fallback;
}

void ReadNames(TFormatSettings& fs) {
  for (int i = 0; i < 12; ++i) {
    // The items are read as consecutive values; ABDAY_1 and DAY_1 are Sunday, so day index 0 is
    // Sunday.
    fs.ShortMonthNames[i] = nl_langinfo(static_cast<nl_item>(ABMON_1 + i));
    fs.LongMonthNames[i] = nl_langinfo(static_cast<nl_item>(MON_1 + i));
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = nl_langinfo(static_cast<nl_item>(ABDAY_1 + i));
    fs.LongDayNames[i] = nl_langinfo(static_cast<nl_item>(DAY_1 + i));
  }
}

// Windows' negative currency pattern for the POSIX sign position and symbol placement.
unsigned char NegativeCurrencyPattern(const lconv& conv) {
  const bool before = conv.n_cs_precedes == 1;
  const bool blank = conv.n_sep_by_space == 1;
  switch (conv.n_sign_posn) {
    case 0:
      // Position 0 wraps the amount in parentheses, 2 puts the sign after it and 4 after the
      // symbol; all other values put the sign first, e.g. symbol first without a blank gives 1,
      // "-$1".
      return before ? (blank ? 14 : 0) : (blank ? 15 : 4);
    case 2:
      return before ? (blank ? 11 : 3) : (blank ? 10 : 7);
    case 4:
      return before ? (blank ? 12 : 2) : (blank ? 13 : 7);
    default:
      return before ? (blank ? 9 : 1) : (blank ? 8 : 5);
  }
}

// The C locale defines no currency; it keeps the defaults ("$1", "($1)", 2 decimals).
void ReadCurrency(const lconv& conv, TFormatSettings& fs) {
  if (conv.currency_symbol == nullptr || conv.currency_symbol[0] == '\0') return;
  fs.CurrencyString = conv.currency_symbol;
  fs.CurrencyFormat = static_cast<unsigned char>((conv.p_cs_precedes == 1 ? 0 : 1) +
                                                 (conv.p_sep_by_space == 1 ? 2 : 0));
  fs.NegCurrFormat = NegativeCurrencyPattern(conv);
  // A value outside 0..18, such as CHAR_MAX for an unset field, keeps the default decimals.
  if (conv.frac_digits >= 0 && conv.frac_digits <= 18) fs.CurrencyDecimals = conv.frac_digits;
}

}  // namespace

std::string DelphiPatternFromStrftime(std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      char conversion = pattern[++i];
      // glibc's flags ("%-d", "%Ey", "%Od"); "-" drops the leading zero.
      bool unpadded = false;
      while ((conversion == '-' || conversion == '_' || conversion == '0' || conversion == '^' ||
              conversion == '#' || conversion == 'E' || conversion == 'O') &&
             i + 1 < pattern.size()) {
        unpadded = unpadded || conversion == '-';
        conversion = pattern[++i];
      }
      std::string field = Expansion(conversion);
      // "-" shortens doubled fields only: "%-d.%-m.%Y" becomes "d.m.yyyy", while "yyyy" stays.
      if (unpadded && field.size() == 2 && field[0] == field[1]) field.resize(1);
      out += field;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // Literal letters are quoted so the Delphi formatter keeps them as text; "%Hh%M" becomes
      // hh"h"nn.
      out += '"';
      out += c;
      out += '"';
    } else {
      out += c;
    }
  }
  return out;
}

TFormatSettings ReadFormatSettingsFromLocale() {
  TFormatSettings fs;
  const lconv* conv = std::localeconv();
  // The C locale's thousands separator is empty, so ',' is used there instead of none.
  const bool c_numeric = IsPlainCLocale(std::setlocale(LC_NUMERIC, nullptr));
  fs.DecimalSeparator = SingleChar(conv->decimal_point, '.', '.');
  fs.ThousandSeparator = c_numeric ? ',' : SingleChar(conv->thousands_sep, 0, ' ');
  // Follows whatever setlocale last chose; in the C locale "%m/%d/%y" and "%H:%M:%S" become
  // "mm/dd/yyyy" and "hh:nn:ss".
  const std::string date_format = nl_langinfo(D_FMT);
  const std::string time_format = nl_langinfo(T_FMT);
  fs.ShortDateFormat = DelphiPatternFromStrftime(date_format);
  fs.LongTimeFormat = DelphiPatternFromStrftime(time_format);
  fs.DateSeparator = FirstSeparator(date_format, '/');
  fs.TimeSeparator = FirstSeparator(time_format, ':');
  fs.TimeAMString = nl_langinfo(AM_STR);
  fs.TimePMString = nl_langinfo(PM_STR);
  ReadCurrency(*std::localeconv(), fs);
  ReadNames(fs);
  // A pattern made only of conversions with no Delphi field converts to "" and falls back here.
  if (fs.ShortDateFormat.empty()) fs.ShortDateFormat = "mm/dd/yyyy";
  if (fs.LongTimeFormat.empty()) fs.LongTimeFormat = "hh:nn:ss";
  return fs;
}

const TFormatSettings& FormatSettings() { return Current(); }

const TFormatSettings& ReloadFormatSettings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  Current() = ReadFormatSettingsFromLocale();
  return Current();
}

void SetFormatSettings(const TFormatSettings& settings) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  Current() = settings;
}

}  // namespace kalvex

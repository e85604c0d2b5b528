/*
 * Converts between TDateTime values (whole days since 1899-12-30 plus a fraction for the time of
 * day) and calendar fields, then formats and parses them with the patterns and texts of a
 * TFormatSettings. Every decode goes through ToStamp, which rejects values outside years 1 to
 * 9999, and the day count maps to a date through the civil-day algorithms. Decoding an invalid
 * value yields zeros, while the Encode functions raise on bad fields. DateTimeWriter walks a
 * pattern token by token and expands patterns named by the settings up to two levels deep.
 * DateTimeScanner reads a date and a time in the region's order, and each TryStrTo function also
 * requires it to reach the end of the text.
 */
#include "platform/text/date_time.h"

#include <cmath>
#include <ctime>

#include "platform/base/errors.h"
#include "platform/text/text_compare.h"

namespace kalvex {

namespace {

constexpr long long kMsPerDay = 86400000;

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12; every caller checks this first.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day falls at the end of a year. Trace for 1970-01-01:
  // y=1969, era=4, yoe=369, doy=306, doe=135080; then 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  // Runs the inverse of DaysFromCivil, shifting day 0 back to its March-based count from
  // 0000-03-01.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

// 25569 is the number of days from 1899-12-30 to 1970-01-01.
constexpr long long kEpochOffset = 25569;  // 1970-01-01 as a TDateTime day

// A TDateTime as its calendar day (days since 1899-12-30) and milliseconds of that day.
// For negative values the fraction is the time of day in absolute value.
struct Stamp {
  bool valid = false;  // within 0001-01-01 .. 9999-12-31
  long long day = 0;
  long long ms = 0;
};

constexpr long long kFirstDay = -693593;  // 0001-01-01
constexpr long long kLastDay = 2958465;   // 9999-12-31

Stamp ToStamp(TDateTime value) {
  Stamp s;
  // Allowing one day past either end keeps the cast within range. Whether the value is valid is
  // decided only after rounding.
  if (!std::isfinite(value) || value < kFirstDay - 1 || value > kLastDay + 1) return s;
  s.day = static_cast<long long>(std::trunc(value));
  // For example, -1.25 gives day -1 and ms = 0.25 * 86400000 = 21600000, which is 06:00.
  s.ms = std::llround(std::fabs(value - std::trunc(value)) * kMsPerDay);
  if (s.ms >= kMsPerDay) {  // a fraction that rounds to a whole day is the next midnight
    s.ms = 0;
    ++s.day;
  }
  s.valid = s.day >= kFirstDay && s.day <= kLastDay;
  return s;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    throw Exception("Invalid argument to date encode");
  }
  // For example, 1899-12-30 gives -25569 + 25569 = 0.
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) + kEpochOffset);
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 ||
      ms > 999) {
    throw Exception("Invalid argument to time encode");
  }
  // For example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  return ((hour * 60 + minute) * 60000.0 + second * 1000.0 + ms) / kMsPerDay;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  // For a negative date the time is subtracted, so its fraction grows in absolute value: -1
  // combined with 0.25 gives -1.25, which ToStamp reads as day -1 at 06:00.
  return date < 0 ? date - time : date + time;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const Stamp s = ToStamp(value);
  // An invalid value leaves all three fields at 0.
  year = month = day = 0;
  if (s.valid) CivilFromDays(s.day - kEpochOffset, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms) {
  const Stamp s = ToStamp(value);
  // An invalid value decodes as 00:00:00.000.
  const long long t = s.valid ? s.ms : 0;
  hour = static_cast<int>(t / 3600000);
  minute = static_cast<int>(t / 60000 % 60);
  second = static_cast<int>(t / 1000 % 60);
  ms = static_cast<int>(t % 1000);
}

int DayOfWeek(TDateTime value) {
  const Stamp s = ToStamp(value);
  if (!s.valid) return 0;
  const long long day = s.day;  // 1899-12-30 was a Saturday
  // Day 0 gives (0+6)%7+1 = 7, so Sunday is 1 and Saturday is 7. The second modulo keeps negative
  // days in range: day -1 gives 6, a Friday.
  return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

TDateTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  const TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // tm_sec can be 60 during a leap second, which EncodeTime would reject.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // leap second
  return date +
         EncodeTime(local.tm_hour, local.tm_min, second, static_cast<int>(now.tv_nsec / 1000000));
}

namespace {

std::string Padded(long long v, int width) {
  std::string s = std::to_string(v);
  // The width is only a minimum and longer numbers are not cut: 7 at width 2 gives "07", and 2026
  // at width 2 stays "2026".
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithText(std::string_view text, size_t pos, std::string_view word) {
  // Matches `word` at pos without regard to case. An empty word never matches, so an empty AM or
  // PM setting cannot match everywhere. pos must not exceed text.size().
  return !word.empty() && text.size() - pos >= word.size() &&
         SameText(text.substr(pos, word.size()), word);
}

// True when an am/pm marker follows in the pattern, which makes h a 12-hour clock.
bool TwelveHourClock(std::string_view pattern, size_t pos) {
  // Looks only ahead of the hour field: a marker anywhere later in the pattern counts, but one
  // before it does not.
  for (; pos < pattern.size(); ++pos) {
    const char c = pattern[pos];
    // Quoted text is skipped. An unclosed quote ends the search with false.
    if (c == '"' || c == '\'') {
      const size_t close = pattern.find(c, pos + 1);
      if (close == std::string_view::npos) return false;
      pos = close;
    } else if (StartsWithText(pattern, pos, "am/pm") || StartsWithText(pattern, pos, "a/p") ||
               StartsWithText(pattern, pos, "ampm")) {
      return true;
    }
  }
  return false;
}

class DateTimeWriter {
 public:
  DateTimeWriter(TDateTime value, const TFormatSettings& fs) : value_(value), fs_(fs) {
    DecodeDate(value, year_, month_, day_);
    DecodeTime(value, hour_, minute_, second_, ms_);
  }

  // out_ accumulates across calls, so each writer is used for one Write.
  std::string Write(std::string_view pattern) {
    Append(pattern, 0);
    return out_;
  }

 private:
  size_t RunLength(std::string_view pattern, size_t pos) const {
    // Counts the same letter regardless of case, so "yyYY" is a run of 4.
    size_t end = pos + 1;
    while (end < pattern.size() && Upper(pattern[end]) == Upper(pattern[pos])) ++end;
    return end - pos;
  }

  void Append(std::string_view pattern, int depth) {
    char last_letter = 0;
    size_t pos = 0;
    while (pos < pattern.size()) {
      char token = Upper(pattern[pos]);
      if (token >= 'A' && token <= 'Z') {
        // last_letter changes only on letters, so the ':' in "hh:mm" does not reset it. "mm/dd"
        // still means the month.
        if (token == 'M' && last_letter == 'H') token = 'N';  // "hh:mm" means minutes
        last_letter = token;
      }
      pos = AppendToken(pattern, pos, token, depth);
    }
  }

  // Writes the token at pos and returns the position after it.
  size_t AppendToken(std::string_view pattern, size_t pos, char token, int depth) {
    const size_t run = RunLength(pattern, pos);
    switch (token) {
      case 'Y':
        // A run of 1 or 2 writes two digits, and 3 or more writes four: 2026 becomes "26" for "yy"
        // and "2026" for "yyy".
        out_ += run <= 2 ? Padded(year_ % 100, 2) : Padded(year_, 4);
        return pos + run;
      case 'M':
        AppendMonth(run);
        return pos + run;
      case 'D':
        AppendDay(run, depth);
        return pos + run;
      case 'H':
        AppendHour(run, TwelveHourClock(pattern, pos + run));
        return pos + run;
      case 'N':
        out_ += run == 1 ? std::to_string(minute_) : Padded(minute_, 2);
        return pos + run;
      case 'S':
        out_ += run == 1 ? std::to_string(second_) : Padded(second_, 2);
        return pos + run;
      case 'Z':
        out_ += run <= 2 ? std::to_string(ms_) : Padded(ms_, 3);
        return pos + run;
      case 'T':
        Nested(run == 1 ? ShortTimePattern() : fs_.LongTimeFormat, depth);
        return pos + run;
      case 'C':
        AppendDateAndTime(depth);
        // Consumes one character, so "cc" writes the date and time twice.
        return pos + 1;
      case 'A':
        // The marker decides its own length, from 1 to 5 characters.
        return AppendMarker(pattern, pos);
      case '/':
        out_ += fs_.DateSeparator;
        return pos + 1;
      case ':':
        out_ += fs_.TimeSeparator;
        return pos + 1;
      case '"':
      case '\'':
        return AppendQuoted(pattern, pos);
      default:
        out_ += pattern[pos];
        return pos + 1;
    }
  }

  void AppendMonth(size_t run) {
    if (run <= 2) {
      // An invalid value writes month 0 as "0" or "00". The names are skipped because month_ is
      // then 0.
      out_ += run == 1 ? std::to_string(month_) : Padded(month_, 2);
    } else if (month_ >= 1) {
      out_ += run == 3 ? fs_.ShortMonthNames[month_ - 1] : fs_.LongMonthNames[month_ - 1];
    }
  }

  void AppendDay(size_t run, int depth) {
    const int dow = DayOfWeek(value_);
    if (run <= 2) {
      out_ += run == 1 ? std::to_string(day_) : Padded(day_, 2);
    } else if (run <= 4) {
      // DayOfWeek returns 0 for an invalid value, which writes no name.
      if (dow >= 1) out_ += run == 3 ? fs_.ShortDayNames[dow - 1] : fs_.LongDayNames[dow - 1];
    } else {
      // A run of five or more d's, as in "ddddd", writes the whole short date.
      Nested(fs_.ShortDateFormat, depth);
    }
  }

  void AppendHour(size_t run, bool twelve_hour) {
    int hour = hour_;
    // Hour 0 becomes 12, 12 stays 12, and 13 becomes 1.
    if (twelve_hour) hour = hour % 12 == 0 ? 12 : hour % 12;
    out_ += run == 1 ? std::to_string(hour) : Padded(hour, 2);
  }

  void AppendDateAndTime(int depth) {
    Nested(fs_.ShortDateFormat, depth);
    // At exactly midnight the time part and its blank are left out.
    if (hour_ != 0 || minute_ != 0 || second_ != 0 || ms_ != 0) {
      out_ += ' ';
      Nested(fs_.LongTimeFormat, depth);
    }
  }

  // "am/pm" and "a/p" keep the pattern's letter case; "ampm" uses the settings' texts.
  size_t AppendMarker(std::string_view pattern, size_t pos) {
    const bool pm = hour_ >= 12;
    if (StartsWithText(pattern, pos, "am/pm")) {
      // When pm is true, the two letters after the slash are copied, so "AM/PM" writes "PM" and
      // "am/pm" writes "pm".
      out_ += pattern.substr(pm ? pos + 3 : pos, 2);
      return pos + 5;
    }
    if (StartsWithText(pattern, pos, "a/p")) {
      out_ += pattern[pm ? pos + 2 : pos];
      return pos + 3;
    }
    if (StartsWithText(pattern, pos, "ampm")) {
      out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
      return pos + 4;
    }
    // An 'a' that begins no marker is written as it stands.
    out_ += pattern[pos];
    return pos + 1;
  }

  size_t AppendQuoted(std::string_view pattern, size_t pos) {
    const size_t close = pattern.find(pattern[pos], pos + 1);
    const size_t end = close == std::string_view::npos ? pattern.size() : close;
    out_ += pattern.substr(pos + 1, end - pos - 1);
    // An unclosed quote copies the rest of the pattern; a closing quote is consumed.
    return end == pattern.size() ? end : end + 1;
  }

  std::string ShortTimePattern() const { return "hh:nn"; }

  // Settings' patterns may name other patterns; two levels stop a pattern naming itself.
  void Nested(std::string_view pattern, int depth) {
    // The top pattern runs at depth 0, so nesting reaches depth 2 at most. Patterns named at depth
    // 2 write nothing.
    if (depth < 2) Append(pattern, depth + 1);
  }

  TDateTime value_;
  const TFormatSettings& fs_;
  int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0, ms_ = 0;
  std::string out_;
};

enum class DateOrder { kMDY, kDMY, kYMD };

// The first date letter outside quotes decides: "yyyy-mm-dd" gives YMD and "d.m.yy" gives DMY. A
// pattern with none of these letters counts as MDY.
DateOrder OrderOf(std::string_view pattern) {
  for (size_t pos = 0; pos < pattern.size(); ++pos) {
    const char c = Upper(pattern[pos]);
    if (c == '"' || c == '\'') {
      const size_t close = pattern.find(pattern[pos], pos + 1);
      if (close == std::string_view::npos) break;
      pos = close;
    } else if (c == 'D') {
      return DateOrder::kDMY;
    } else if (c == 'Y') {
      return DateOrder::kYMD;
    } else if (c == 'M') {
      return DateOrder::kMDY;
    }
  }
  return DateOrder::kMDY;
}

// Reads a date and a time of day in the region's order and separators; a text that
// does not fit makes the reading fail, never raise.
class DateTimeScanner {
 public:
  DateTimeScanner(std::string_view text, const TFormatSettings& fs) : text_(text), fs_(fs) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }

  bool Date(TDateTime& value) {
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    SkipBlanks();
    // A date needs at least two numbers joined by the date separator.
    if (!Number(n[0], &digits[0]) || !Char(fs_.DateSeparator) || !Number(n[1], &digits[1])) {
      return false;
    }
    int count = 2;
    const size_t before_third = pos_;
    if (Char(fs_.DateSeparator) && Number(n[2], &digits[2])) {
      count = 3;
    } else {
      // The third part is optional. Restoring pos undoes the blanks Char skipped and any trailing
      // separator, so "12/5/" then fails at AtEnd.
      pos_ = before_third;
    }
    return Encode(n, digits, count, value);
  }

  bool Time(TDateTime& value) {
    int hour = 0, minute = 0, second = 0, ms = 0;
    SkipBlanks();
    // The marker may come before or after the numbers: "PM 3:15" and "3:15 PM" both read.
    int marker = Marker();
    if (!Number(hour, nullptr)) return false;
    const bool has_minutes = Char(fs_.TimeSeparator) && Number(minute, nullptr);
    if (has_minutes && Char(fs_.TimeSeparator)) {
      if (!Number(second, nullptr)) return false;
      if (Char(fs_.DecimalSeparator) && !Number(ms, nullptr)) return false;
    }
    if (marker < 0) marker = Marker();
    // A bare hour needs a marker: "3 PM" reads, "3" fails.
    if (!has_minutes && marker < 0) return false;
    if (marker >= 0) {
      if (hour < 1 || hour > 12) return false;
      // 12 AM becomes 0, 12 PM becomes 12, and 1 PM becomes 13.
      hour = hour % 12 + (marker == 1 ? 12 : 0);
    }
    // The fraction is read as a whole number of milliseconds, so ".5" is 5 ms.
    if (hour > 23 || minute > 59 || second > 59 || ms > 999) return false;
    value = EncodeTime(hour, minute, second, ms);
    return true;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  bool Char(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // Up to four digits after optional blanks.
  bool Number(int& value, int* digits) {
    SkipBlanks();
    const size_t start = pos_;
    value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // A fifth digit fails the whole number instead of ending it, so "12345" is rejected.
      if (pos_ - start == 4) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    if (digits != nullptr) *digits = static_cast<int>(pos_ - start);
    return pos_ > start;
  }

  // 0 for the AM text, 1 for the PM text, -1 when neither stands here.
  int Marker() {
    SkipBlanks();
    // The settings' texts are tried before the English ones, and i % 2 maps each index to AM (0)
    // or PM (1).
    const std::string_view candidates[] = {fs_.TimeAMString, fs_.TimePMString, "AM", "PM"};
    for (int i = 0; i < 4; ++i) {
      if (StartsWithText(text_, pos_, candidates[i])) {
        pos_ += candidates[i].size();
        return i % 2;
      }
    }
    return -1;
  }

  // Two numbers are month and day of the current year, in the region's order.
  bool Encode(const int* n, const int* digits, int count, TDateTime& value) const {
    const DateOrder order = OrderOf(fs_.ShortDateFormat);
    // With three numbers in YMD order, n[0] is the year and day and month move one place right.
    // With two numbers, YMD reads month then day, as MDY does.
    const int first = order == DateOrder::kYMD && count == 3 ? 1 : 0;
    const int day = order == DateOrder::kDMY ? n[first] : n[first + 1];
    const int month = order == DateOrder::kDMY ? n[first + 1] : n[first];
    int year = CurrentYear();
    if (count == 3) {
      const int y = order == DateOrder::kYMD ? 0 : 2;
      // A year written with one or two digits goes through the century window. Three or four
      // digits are taken as written: "0005" is year 5.
      year = digits[y] <= 2 ? ExpandTwoDigitYear(n[y]) : n[y];
    }
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
      return false;
    }
    value = EncodeDate(year, month, day);
    return true;
  }

  static int CurrentYear() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Now(), year, month, day);
    return year;
  }

  // Delphi's century window of 50 years: "99" is 1999 and "26" is 2026 in 2026.
  static int ExpandTwoDigitYear(int year) {
    // In 2026 the base is 1976, so "75" gives 1975 < 1976, hence 2075, and "76" gives 1976.
    const int base = CurrentYear() - 50;
    year += base / 100 * 100;
    return year < base ? year + 100 : year;
  }

  std::string_view text_;
  const TFormatSettings& fs_;
  size_t pos_ = 0;
};

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs) {
  // An empty pattern formats as "c", the short date plus any time.
  if (pattern.empty()) pattern = "c";
  return DateTimeWriter(value, fs).Write(pattern);
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime(fs.ShortDateFormat, value, fs);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime(fs.LongTimeFormat, value, fs);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime("c", value, fs);
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  DateTimeScanner scanner(text, fs);
  TDateTime date = 0;
  if (!scanner.Date(date) || !scanner.AtEnd()) return false;
  value = date;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  DateTimeScanner scanner(text, fs);
  TDateTime time = 0;
  if (!scanner.Time(time) || !scanner.AtEnd()) return false;
  value = time;
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  DateTimeScanner scanner(text, fs);
  TDateTime date = 0;
  TDateTime time = 0;
  if (scanner.Date(date)) {
    // The text may be a date alone or a date followed by a time. A date followed by anything else
    // fails, with no retry as a time.
    if (!scanner.AtEnd() && (!scanner.Time(time) || !scanner.AtEnd())) return false;
    value = ComposeDateTime(date, time);
    return true;
  }
  // When the text does not begin with a date, a fresh scanner rereads all of it as a time.
  return TryStrToTime(text, value, fs);
}

}  // namespace kalvex

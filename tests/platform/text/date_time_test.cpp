/*
 * Tests the TDateTime functions; a TDateTime is a day count whose integer part picks the day and
 * whose fraction is the time of day. The tests cover encoding and decoding with range checks,
 * negative values, millisecond rounding, pattern formatting, and parsing of dates, times and both
 * together. The parsing cases use region settings built by German, American and Iso. Every failing
 * parse must leave its output untouched.
 */
#include "platform/text/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/errors.h"

namespace kalvex {
namespace {

TFormatSettings German() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.DateSeparator = '.';
  fs.ShortDateFormat = "dd.mm.yyyy";
  fs.LongTimeFormat = "hh:nn:ss";
  return fs;
}

// Settings left unset keep their defaults. The expected texts show that the default date separator
// is "/" and that the AM/PM marks are upper case.
TFormatSettings American() {
  TFormatSettings fs;
  fs.ShortDateFormat = "m/d/yyyy";
  fs.LongTimeFormat = "h:nn:ss ampm";
  return fs;
}

TFormatSettings Iso() {
  TFormatSettings fs;
  fs.DateSeparator = '-';
  fs.ShortDateFormat = "yyyy-mm-dd";
  fs.LongTimeFormat = "hh:nn:ss";
  return fs;
}

int CurrentYear() {
  int y = 0, m = 0, d = 0;
  DecodeDate(Now(), y, m, d);
  return y;
}

TEST(DateTime, EncodeAndDecodeKnownDays) {
  struct Case {
    int year, month, day;
    double serial;
  };
  // Serial 0 is 1899-12-30, so 1900-01-01 is 2 and 1970-01-01 is 25569. The range reaches back to
  // year 1 at -693593 and forward to 9999-12-31.
  const std::vector<Case> cases = {
      {1899, 12, 30, 0},       {1899, 12, 31, 1},     {1900, 1, 1, 2},       {1899, 12, 29, -1},
      {1970, 1, 1, 25569},     {2000, 2, 29, 36585},  {2026, 12, 12, 46368}, {1, 1, 1, -693593},
      {9999, 12, 31, 2958465}, {1600, 3, 1, -109511},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.serial) << c.year << "-" << c.month;
    int y = 0, m = 0, d = 0;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{c.year, c.month, c.day}));
  }
}

TEST(DateTime, InvalidPartsRaise) {
  // 1900 is not a leap year but 2000 is. Years must be 1 to 9999, months 1 to 12, and days within
  // the month.
  const std::vector<std::vector<int>> dates = {{2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1},
                                               {2024, 0, 1},  {0, 1, 1},     {10000, 1, 1},
                                               {2024, 4, 31}};
  for (const auto& d : dates) EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), Exception);
  EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
  const std::vector<std::vector<int>> times = {
      {24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& t : times) EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), Exception);
}

TEST(DateTime, NegativeValuesCarryTheTimeAsAbsoluteFraction) {
  struct Case {
    double value;
    int year, month, day, hour, minute;
  };
  // The integer part, truncated toward zero, gives the day, and the absolute fraction gives the
  // time. So -1.25 is day -1, 1899-12-29, at 06:00, and -0.5 is day 0 at 12:00.
  const std::vector<Case> cases = {
      {-1.25, 1899, 12, 29, 6, 0},  // not 18:00 of the day before
      {-0.5, 1899, 12, 30, 12, 0},
      {1.75, 1899, 12, 31, 18, 0},
      {-2.0, 1899, 12, 28, 0, 0},
  };
  for (const auto& c : cases) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(c.value, y, mo, d);
    DecodeTime(c.value, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}),
              (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute}))
        << c.value;
  }
  // Before serial 0, the time is subtracted (-1 - 0.25); from serial 0 on, it is added.
  EXPECT_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)), -1.25);
  EXPECT_EQ(ComposeDateTime(EncodeDate(2000, 1, 1), EncodeTime(6, 0, 0, 0)), 36526.25);
}

TEST(DateTime, TimeRoundsToMillisecondsAndCarriesIntoTheNextDay) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // 86399999.7 ms rounds to 86400000, a full day, so the date and the time both carry into
  // 2000-01-02 00:00:00.000.
  const double almost_midnight = 36526.0 + (86399999.7 / 86400000.0);  // 23:59:59.9997
  DecodeDate(almost_midnight, y, mo, d);
  DecodeTime(almost_midnight, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2000, 1, 2, 0, 0, 0, 0}));
  const double t = EncodeTime(13, 45, 30, 123);
  DecodeTime(t, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{h, mi, s, ms}), (std::vector<int>{13, 45, 30, 123}));
}

TEST(DateTime, ValuesOutsideTheCalendarDecodeAsZeros) {
  // 1e300 lies after year 9999, -1e7 lies before year 1, and NaN is no day at all. Each decodes to
  // zeros and still formats without throwing.
  for (double v : {1e300, -1e7, std::nan("")}) {
    int y = 1, mo = 1, d = 1;
    DecodeDate(v, y, mo, d);
    EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{0, 0, 0})) << v;
    EXPECT_NO_THROW(FormatDateTime("dddd mmmm yyyy", v, TFormatSettings{}));
  }
}

TEST(DateTime, FormatPatternTable) {
  const TDateTime value = EncodeDate(2026, 3, 7) + EncodeTime(14, 5, 9, 42);  // a Saturday
  struct Case {
    std::string pattern, text;
  };
  // "/" becomes the date separator, letters match in either case, and m right after an hour means
  // minutes. am/pm keeps its written case, a/p gives one letter, and ampm gives PM here while
  // making hh 12-hour. Quoted text in either quote is copied, and an unclosed quote runs to the
  // end. c is the short date plus the long time, ddddd and tt give each alone, and unknown letters
  // are copied.
  const std::vector<Case> cases = {
      {"d/m/yy", "7.3.26"},  // "/" is the date separator
      {"dd.mm.yyyy", "07.03.2026"},
      {"ddd dddd", "Sat Saturday"},
      {"mmm mmmm", "Mar March"},
      {"hh:nn:ss.zzz", "14:05:09.042"},
      {"h:n:s z", "14:5:9 42"},
      {"hh:mm", "14:05"},  // m after h means minutes
      {"h:mm am/pm", "2:05 pm"},
      {"h:mm AM/PM", "2:05 PM"},
      {"h a/p", "2 p"},
      {"hh ampm", "02 PM"},
      {"YYYY-MM-DD", "2026-03-07"},
      {"\"day\" d 'of' mmmm", "day 7 of March"},
      {"yyyy\"-unclosed", "2026-unclosed"},
      {"c", "07.03.2026 14:05:09"},
      {"ddddd", "07.03.2026"},
      {"tt", "14:05:09"},
      {"x q", "x q"},
  };
  const TFormatSettings fs = German();
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, value, fs), c.text) << c.pattern;
}

TEST(DateTime, TwelveHourClockAtMidnightAndNoon) {
  const TFormatSettings fs = American();
  // Hour 0 shows as 12 AM, hour 12 as 12 PM, and hour 23 as 11 PM.
  EXPECT_EQ(TimeToStr(EncodeTime(0, 7, 0, 0), fs), "12:07:00 AM");
  EXPECT_EQ(TimeToStr(EncodeTime(12, 7, 0, 0), fs), "12:07:00 PM");
  EXPECT_EQ(TimeToStr(EncodeTime(23, 59, 59, 0), fs), "11:59:59 PM");
}

TEST(DateTime, SettingsStringsFollowTheRegion) {
  const TDateTime date = EncodeDate(2026, 3, 7);
  const TDateTime with_time = date + EncodeTime(9, 30, 0, 0);
  EXPECT_EQ(DateToStr(date, German()), "07.03.2026");
  EXPECT_EQ(DateToStr(date, American()), "3/7/2026");
  EXPECT_EQ(DateTimeToStr(date, German()), "07.03.2026");  // midnight omits the time
  EXPECT_EQ(DateTimeToStr(with_time, German()), "07.03.2026 09:30:00");
  EXPECT_EQ(DateTimeToStr(with_time, American()), "3/7/2026 9:30:00 AM");
  EXPECT_EQ(TimeToStr(with_time, German()), "09:30:00");
}

TEST(DateTime, ParsesDatesInTheRegionsOrder) {
  struct Case {
    std::string text;
    TFormatSettings fs;
    bool ok;
    int year, month, day;
  };
  const int now = CurrentYear();
  // Field order comes from ShortDateFormat and the separator from DateSeparator. Surrounding
  // spaces are trimmed, a missing year means the current one, and a four-digit year such as 0005
  // is taken as written. A trailing separator, extra text, a fifth year digit or a following time
  // all fail.
  const std::vector<Case> cases = {
      {"07.03.2026", German(), true, 2026, 3, 7},
      {" 7.3.2026 ", German(), true, 2026, 3, 7},
      {"3/7/2026", American(), true, 2026, 3, 7},
      {"2026-03-07", Iso(), true, 2026, 3, 7},
      {"7.3", German(), true, now, 3, 7},
      {"3-7", Iso(), true, now, 3, 7},
      {"29.02.2024", German(), true, 2024, 2, 29},
      {"1.1.0005", German(), true, 5, 1, 1},
      {"29.02.2023", German(), false, 0, 0, 0},
      {"32.01.2026", German(), false, 0, 0, 0},
      {"3/7/2026", German(), false, 0, 0, 0},  // the other separator
      {"07.03.2026x", German(), false, 0, 0, 0},
      {"07.03.", German(), false, 0, 0, 0},
      {"07.03.20266", German(), false, 0, 0, 0},
      {"", German(), false, 0, 0, 0},
      {"today", German(), false, 0, 0, 0},
      {"07.03.2026 10:00", German(), false, 0, 0, 0},  // a time is no date
  };
  for (const auto& c : cases) {
    // -7 is a marker that a failing parse must leave unchanged.
    TDateTime value = -7;
    EXPECT_EQ(TryStrToDate(c.text, value, c.fs), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(value, EncodeDate(c.year, c.month, c.day)) << "'" << c.text << "'";
    } else {
      EXPECT_EQ(value, -7) << "'" << c.text << "' changed the value";
    }
  }
}

TEST(DateTime, TwoDigitYearsUseAFiftyYearWindow) {
  const int now = CurrentYear();
  // Two-digit years land in [now - 50, now + 50). With a current year of 2030 the century is 1900,
  // so 80 gives 1980, and 79 gives 1979, which is below 1980 and becomes 2079.
  const int century = (now - 50) / 100 * 100;
  for (int yy : {0, 26, 49, 50, 75, 76, 99}) {
    int expected = century + yy;
    if (expected < now - 50) expected += 100;
    TDateTime value = 0;
    ASSERT_TRUE(TryStrToDate("1.1." + std::to_string(yy), value, German())) << yy;
    EXPECT_EQ(value, EncodeDate(expected, 1, 1)) << yy;
    EXPECT_GE(expected, now - 50);
    EXPECT_LT(expected, now + 50);
  }
}

TEST(DateTime, ParsesTimes) {
  struct Case {
    std::string text;
    bool ok;
    int hour, minute, second, ms;
  };
  // Hours and minutes are required unless AM or PM is given, and the mark may come before or after
  // the time. Hour 24, minute 60, 13 with PM, and a trailing separator or word are refused. 12 AM
  // is midnight.
  const std::vector<Case> cases = {
      {"14:05", true, 14, 5, 0, 0},
      {"14:05:09", true, 14, 5, 9, 0},
      {" 14:05:09.042 ", true, 14, 5, 9, 42},
      {"2:05 PM", true, 14, 5, 0, 0},
      {"12:00 am", true, 0, 0, 0, 0},
      {"12:00 PM", true, 12, 0, 0, 0},
      {"PM 2:05", true, 14, 5, 0, 0},
      {"9 AM", true, 9, 0, 0, 0},
      {"0:00", true, 0, 0, 0, 0},
      {"24:00", false, 0, 0, 0, 0},
      {"13:00 PM", false, 0, 0, 0, 0},
      {"12:60", false, 0, 0, 0, 0},
      {"14", false, 0, 0, 0, 0},
      {"14:", false, 0, 0, 0, 0},
      {"14:05:", false, 0, 0, 0, 0},
      {"14:05 x", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TDateTime value = -7;
    EXPECT_EQ(TryStrToTime(c.text, value, TFormatSettings{}), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(value, EncodeTime(c.hour, c.minute, c.second, c.ms)) << "'" << c.text << "'";
    }
  }
}

TEST(DateTime, ParsesDateWithOptionalTime) {
  struct Case {
    std::string text;
    bool ok;
    double value;
  };
  const double day = EncodeDate(2026, 3, 7);
  // A date may be followed by a time after any number of spaces. A time alone gives just the
  // fraction, and 1899-12-29 06:00 composes to -1.25 as ComposeDateTime does. A broken time fails
  // the whole text.
  const std::vector<Case> cases = {
      {"07.03.2026", true, day},
      {"07.03.2026 09:30:00", true, day + EncodeTime(9, 30, 0, 0)},
      {"07.03.2026   09:30", true, day + EncodeTime(9, 30, 0, 0)},
      {"09:30", true, EncodeTime(9, 30, 0, 0)},
      {"29.12.1899 06:00", true, -1.25},
      {"07.03.2026 09:", false, 0},
      {"07.03.2026 25:00", false, 0},
      {"07.03.2026 x", false, 0},
      {"rubbish", false, 0},
  };
  for (const auto& c : cases) {
    TDateTime value = -7;
    EXPECT_EQ(TryStrToDateTime(c.text, value, German()), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(value, c.ok ? c.value : -7) << "'" << c.text << "'";
  }
}

TEST(DateTime, FormattedTextsReadBack) {
  const TDateTime value = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
  // In each region, the DateTimeToStr text parses back under the same settings to within 1e-9 of a
  // day. The value holds whole seconds, and every long time format here shows seconds.
  for (const TFormatSettings& fs : {German(), American(), Iso()}) {
    TDateTime back = 0;
    ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(value, fs), back, fs)) << DateTimeToStr(value, fs);
    EXPECT_NEAR(back, value, 1e-9);
  }
}

}  // namespace
}  // namespace kalvex

/*
 * Checks how TActionRule expands brace placeholders in plain text, command lines and URLs. The
 * fixture fills a rule with fixed drive figures and installs a RecordingPlatform whose clock
 * returns one fixed instant, so {DATE} and {TIME} are predictable. RegionalSettings pins the
 * number and date formats for the length of one test. ParseParams substitutes text as it is,
 * ParseCommandLine must keep each value as one shell word, and ParseUrl must percent-encode each
 * value as one component.
 */
#include <gtest/gtest.h>

#include "platform/system/process_start.h"
#include "platform/text/date_time.h"
#include "platform/text/format_settings.h"
#include "recording_platform.h"
#include "rules/action_rule.h"

namespace kalvex {
namespace {

// Pins the regional settings for one test and restores the previous ones.
class RegionalSettings {
 public:
  // saved_ is taken in the initializer, before SetFormatSettings replaces the global settings, so
  // the destructor restores exactly what was there.
  explicit RegionalSettings(const TFormatSettings& fs) : saved_(FormatSettings()) {
    SetFormatSettings(fs);
  }
  ~RegionalSettings() { SetFormatSettings(saved_); }

 private:
  TFormatSettings saved_;
};

// Default-constructed settings serve as the English form here: "." as decimal separator and
// month/day/year dates without leading zeros.
TFormatSettings English() { return TFormatSettings{}; }

TFormatSettings German() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.DateSeparator = '.';
  fs.ShortDateFormat = "dd.mm.yyyy";
  fs.LongTimeFormat = "hh:nn:ss";
  return fs;
}

class ParseParamsTest : public ::testing::Test {
 protected:
  ParseParamsTest() {
    rule_.SetModel("X");
    rule_.SetSerial("Y");
    // Health is a fraction: 0.955 expands as "95.50", scaled by 100 with two decimals, and
    // performance 1 gives "100.00". Temperature expands as a whole number.
    rule_.SetHealth(0.955);
    rule_.SetPerformance(1);
    rule_.SetTemperature(41);
    rule_.SetWarningText("HEALTH POOR");
  }
  // The clock returns this one instant on every call, and both {DATE} and {TIME} are formatted
  // from it.
  RecordingPlatform platform_{EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 7, 0)};
  TActionRule rule_;
};

TEST_F(ParseParamsTest, ExpandsEveryPlaceholderInAnyLetterCase) {
  RegionalSettings english(English());
  struct Case {
    const char* mask;
    const char* expanded;
  };
  // Placeholder names match in any letter case. An unknown name, or a brace that is never closed,
  // stays as written.
  const Case cases[] = {
      {"{device}/{SerialNumber}: {HEALTH} % {PERFORMANCE} % {TEMPERATURE}",
       "X/Y: 95.50 % 100.00 % 41"},
      {"{DATE} {time}", "3/4/2026 5:06:07"},
      {"{WarningText}!", "HEALTH POOR!"},
      {"{DEVICE}{DEVICE} {unknown} {DEVICE", "XX {unknown} {DEVICE"},
      {"no placeholders", "no placeholders"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rule_.ParseParams(c.mask), c.expanded) << c.mask;
}

TEST_F(ParseParamsTest, NumbersAndDatesFollowTheRegionalSettings) {
  RegionalSettings german(German());
  // 12.345 times 100 is 1234.5, which the German separators show as "1.234,50".
  rule_.SetHealth(12.345);
  EXPECT_EQ(rule_.ParseParams("{DATE} {TIME} {HEALTH} {PERFORMANCE}"),
            "04.03.2026 05:06:07 1.234,50 100,00");
}

TEST_F(ParseParamsTest, UnknownFiguresExpandToMinusOne) {
  RegionalSettings english(English());
  // -1 marks an unknown figure. Health and performance still go through the scaling by 100 and
  // give "-100.00", while temperature shows "-1".
  rule_.SetHealth(-1);
  rule_.SetPerformance(-1);
  rule_.SetTemperature(-1);
  EXPECT_EQ(rule_.ParseParams("{HEALTH} {PERFORMANCE} {TEMPERATURE}"), "-100.00 -100.00 -1");
}

// The expected text shows the order of the steps. {DATE} is handled before {DEVICE} and
// {WARNINGTEXT}, and {HEALTH} is handled after {WARNINGTEXT}. A step does not rescan the text it
// has just inserted.
TEST_F(ParseParamsTest, LaterStepsSearchEarlierValuesButNotTheReverse) {
  RegionalSettings english(English());
  rule_.SetWarningText("at {health} and {DATE}");
  rule_.SetModel("{date}{DEVICE}");
  EXPECT_EQ(rule_.ParseParams("{DEVICE} {WARNINGTEXT}"), "{date}{DEVICE} at 95.50 and {DATE}");
}

// Drive texts as a hostile drive (or a faked identity) may report them.
struct HostileDrive {
  std::string model;
  std::string serial;
} const kHostileDrives[] = {
    {"EVIL\" \"--injected-arg", "S1"},
    {"ST2000 2.5\" HDD", "O'Brien00"},
    {"a\\ b'c\"d", "{HEALTH}\n\t$x"},
    {"", ""},
};

// Each drive text is placed bare, after "=", inside double quotes and inside single quotes.
// SplitCommandLine must give back exactly one word for each placement, whatever quotes,
// backslashes, braces or newlines the text holds, and an empty text must still yield an empty
// word.
TEST_F(ParseParamsTest, CommandLineKeepsEveryValueInsideOneWord) {
  for (const HostileDrive& d : kHostileDrives) {
    rule_.SetModel(d.model);
    rule_.SetSerial(d.serial);
    const std::string line = rule_.ParseCommandLine(
        "/bin/prog {DEVICE} --serial={SERIALNUMBER} \"for {device}\" '{SerialNumber}' "
        "{TEMPERATURE}");
    const auto words = SplitCommandLine(line);
    ASSERT_TRUE(words) << line;
    EXPECT_EQ(*words, (std::vector<std::string>{"/bin/prog", d.model, "--serial=" + d.serial,
                                                "for " + d.model, d.serial, "41"}))
        << line;
  }
}

// Literal text in the mask is encoded too, so "t u" becomes "t%20u". A "{DATE}" inside a value is
// encoded rather than expanded, with "{" becoming %7B.
TEST_F(ParseParamsTest, UrlTakesEveryValueAsOneEncodedComponent) {
  const struct {
    std::string model, serial, url;
  } cases[] = {
      {"X", "../../admin?x=", "http://h:8080/hook/..%2F..%2Fadmin%3Fx%3D/notify?token=t%20u&m=X"},
      {"&x=1#", "Y", "http://h:8080/hook/Y/notify?token=t%20u&m=%26x%3D1%23"},
      {"100% {DATE}", "a b+c",
       "http://h:8080/hook/a%20b%2Bc/notify?token=t%20u&m=100%25%20%7BDATE%7D"},
  };
  for (const auto& c : cases) {
    rule_.SetModel(c.model);
    rule_.SetSerial(c.serial);
    EXPECT_EQ(rule_.ParseUrl("http://h:8080/hook/{SERIALNUMBER}/notify?token=t u&m={DEVICE}"),
              c.url);
  }
}

}  // namespace
}  // namespace kalvex

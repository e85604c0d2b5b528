// Status texts, levels, panel statuses and size texts of drive figures.

#include <gtest/gtest.h>

#include <cmath>

#include "desktop/status_texts.h"
#include "platform/text/format_settings.h"
#include "tests/english_separators.h"

namespace kalvex {
namespace {

// Fixed thresholds; counts the reads, since each condition must read anew.
class Thresholds : public TThresholdSource {
 public:
  // values_ keeps the constructor's order: health, performance, temperature, each with its warning
  // threshold then its critical one.
  Thresholds(int32_t warnHealth, int32_t critHealth, int32_t warnPerf, int32_t critPerf,
             int32_t warnTemp, int32_t critTemp)
      : values_{{warnHealth, critHealth}, {warnPerf, critPerf}, {warnTemp, critTemp}} {}
  // reads is mutable because Threshold is const, yet every call must be counted.
  int32_t Threshold(int category, int type) const override {
    ++reads;
    return values_[category][type];
  }
  mutable int reads = 0;

 private:
  int32_t values_[3][2];
};

const Thresholds kUsual(70, 40, 60, 30, 50, 60);
// With all thresholds at 0, no health value is below them, so it reads Good. Any temperature above
// 0 is critical.
const Thresholds kUnreachable(0, 0, 0, 0, 0, 0);

struct Case {
  int kind;
  double value;
  const Thresholds* thresholds;
  const char* text;
  TStatusLevel level;
  TPanelState state;
  const char* caption;
};

constexpr TPanelState OK = TPanelState::ps_ok;
constexpr TPanelState WARN = TPanelState::ps_warning;
constexpr TPanelState CRIT = TPanelState::ps_critical;

const Case kCases[] = {
    // At a threshold is not below it; comparisons unrounded, texts rounded half to even.
    {sk_health, 0.70, &kUsual, "Good (70 %)", sl_ok, OK, "OK (70 %)"},
    {sk_health, 0.40, &kUsual, "Fair (40 %)", sl_warning, WARN, "Warning (40 %)"},
    {sk_health, 1.00, &kUsual, "Perfect (100 %)", sl_ok, OK, "OK (100 %)"},
    {sk_health, 0.696, &kUsual, "Fair (70 %)", sl_warning, WARN, "Warning (70 %)"},
    {sk_health, 0.9996, &kUsual, "Good (100 %)", sl_ok, OK, "OK (100 %)"},
    {sk_health, 0.125, &kUsual, "Critical (12 %)", sl_critical, CRIT, "Critical (12 %)"},
    {sk_health, 0.135, &kUsual, "Critical (14 %)", sl_critical, CRIT, "Critical (14 %)"},
    {sk_health, -1.0, &kUsual, "Critical (-100 %)", sl_critical, CRIT, "Critical (-100 %)"},
    {sk_health, 0.0, &kUnreachable, "Good (0 %)", sl_ok, OK, "OK (0 %)"},
    {sk_performance, 0.60, &kUsual, "Good (60 %)", sl_ok, OK, "OK (60 %)"},
    {sk_performance, 0.30, &kUsual, "Fair (30 %)", sl_warning, WARN, "Warning (30 %)"},
    {sk_performance, 0.29, &kUsual, "Critical (29 %)", sl_critical, CRIT, "Critical (29 %)"},
    {sk_performance, 1.2, &kUsual, "Perfect (120 %)", sl_ok, OK, "OK (120 %)"},
    {sk_temperature, 50, &kUsual, "OK (50 °C)", sl_ok, OK, "OK (50 °C)"},
    {sk_temperature, 51, &kUsual, "High (51 °C)", sl_warning, WARN, "High (51 °C)"},
    {sk_temperature, 60, &kUsual, "High (60 °C)", sl_warning, WARN, "High (60 °C)"},
    {sk_temperature, 61, &kUsual, "Critical (61 °C)", sl_critical, CRIT, "Critical (61 °C)"},
    {sk_temperature, -1, &kUsual, "OK (-1 °C)", sl_ok, OK, "OK (-1 °C)"},
    {sk_temperature, 1, &kUnreachable, "Critical (1 °C)", sl_critical, CRIT, "Critical (1 °C)"},
};

// For each case, the text, the level and the panel must all come from the same comparison.
TEST(StatusTexts, TextLevelAndPanelFollowTheThresholds) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " value " << c.value);
    EXPECT_EQ(StatusText(c.kind, c.value, *c.thresholds), c.text);
    EXPECT_EQ(StatusLevel(c.kind, c.value, *c.thresholds), c.level);
    const TPanelStatus panel = PanelStatus(c.kind, c.value, *c.thresholds);
    EXPECT_EQ(panel.State, c.state);
    EXPECT_EQ(panel.Caption, c.caption);
  }
}

// Each state has its own sentence and fill colour. A critical performance value also gets some
// sentence.
TEST(StatusTexts, PanelSentencesAndColoursByState) {
  const TPanelStatus critical = PanelStatus(sk_health, 0.1, kUsual);
  EXPECT_EQ(critical.Detail, "Health is critical low. Replace the device to prevent data loss.");
  EXPECT_EQ(critical.FillColor, QColor(248, 115, 84));
  const TPanelStatus warning = PanelStatus(sk_temperature, 55, kUsual);
  EXPECT_EQ(warning.Detail,
            "Temperature is high. Try to improve cooling to prevent read/write errors");
  EXPECT_EQ(warning.FillColor, QColor(248, 238, 84));
  const TPanelStatus ok = PanelStatus(sk_performance, 0.9, kUsual);
  EXPECT_EQ(ok.Detail, "Performance is OK. There are no transfer problems");
  EXPECT_EQ(ok.FillColor, QColor(190, 206, 173));
  EXPECT_FALSE(PanelStatus(sk_performance, 0.1, kUsual).Detail.empty());
}

// A kind outside health, performance and temperature gives empty texts and the ok level.
TEST(StatusTexts, OtherKindsHaveNoText) {
  EXPECT_EQ(StatusText(3, 0.5, kUsual), "");
  EXPECT_EQ(StatusLevel(-1, 0.5, kUsual), sl_ok);
  EXPECT_EQ(PanelStatus(3, 0.5, kUsual).Caption, "");
}

// Health 0.9 reads the critical and warning thresholds once each, so reads is 2. The Perfect
// boundary is the fixed 100 %, not a threshold.
TEST(StatusTexts, EveryConditionReadsItsThresholdAnew) {
  Thresholds counted(70, 40, 60, 30, 50, 60);
  StatusText(sk_health, 0.9, counted);  // critical, warning, then the fixed 100
  EXPECT_EQ(counted.reads, 2);
  counted.reads = 0;
  StatusLevel(sk_temperature, 10, counted);
  EXPECT_EQ(counted.reads, 2);
}

// NaN prints as 0 %, and 1e300 prints as a bounded integer instead of failing. Rounding half to
// even also holds for negative halves: -2.5 gives -2, and -3.5 gives -4.
TEST(StatusTexts, FiguresThatAreNoNumberDoNotBreakTheTexts) {
  EXPECT_EQ(StatusText(sk_health, std::nan(""), kUsual), "Good (0 %)");
  EXPECT_EQ(StatusText(sk_temperature, 1e300, kUsual), "Critical (9200000000000000000 °C)");
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(-3.5), -4);
}

// Fixes the decimal and thousand separators to the English ones, so the size texts below do not
// depend on the machine's region.
class EnglishSeparators : public ::testing::Test {
 protected:
  test::ScopedEnglishSeparators separators_;
};

// The unit changes only past each power of 1024: 1024 is still "Byte", and 1048576 is still KB.
// For example, 1000204886016 / 1073741824 = 931.51 GB.
TEST_F(EnglishSeparators, SizeTextPicksTheUnitPastEachPowerOf1024) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 Byte"},
      {1024, "1024 Byte"},
      {1025, "1.00 KB"},
      {1048576, "1,024.00 KB"},
      {1073741824, "1,024.00 MB"},
      {1073741825, "1.00 GB"},
      {1000204886016, "931.51 GB"},
      {-5, "-5 Byte"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes), text) << bytes;
}

// German separators swap the two marks. The saved settings are restored so later tests see the
// original separators.
TEST(SizeText, TakesTheSeparatorsOfTheRegion) {
  const TFormatSettings saved = FormatSettings();
  TFormatSettings german = saved;
  german.DecimalSeparator = ',';
  german.ThousandSeparator = '.';
  SetFormatSettings(german);
  EXPECT_EQ(FormatSize(1048576), "1.024,00 KB");
  SetFormatSettings(saved);
}

}  // namespace
}  // namespace kalvex

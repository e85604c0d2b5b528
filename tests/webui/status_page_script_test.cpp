// The status page's figures: percentages, status words, flag letters, pictures, capacity.

#include "webui/status_page_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/text/format_settings.h"

namespace kalvex {
namespace {

// PercentCeil multiplies by 100 in double and takes the ceiling, so 0.07 gives 7.000000000000001
// and then 8, while -0.004 gives -0.4, whose ceiling is 0. NaN comes out as -100, and the
// infinities clamp to the int32_t limits.
TEST(StatusPageFigures, PercentIsTheCeilingOfTheProductAsComputed) {
  struct Case {
    double fraction;
    int32_t percent;
  } cases[] = {
      {0.07, 8},  // 7.000000000000001
      {0.705, 71},
      {0.7, 70},
      {1.0, 100},
      {1.2, 120},
      {-1.0, -100},
      {0.0, 0},
      {-0.004, 0},
      {std::numeric_limits<double>::quiet_NaN(), -100},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.percent, PercentCeil(c.fraction)) << c.fraction;
}

// Both functions test critical before warning, so thresholds in the wrong order still give
// critical. Low figures use value <= threshold: for {-100, 80, -101}, -100 is above -101 and so
// not critical, but at or below 80, hence warning. High figures use value >= threshold.
TEST(StatusPageFigures, StatusWordsAtTheirThresholds) {
  struct Case {
    int32_t value, warning, critical;
    const char* status;
  };
  // Health and performance: a threshold at or above the value reaches its state.
  const Case low[] = {
      {71, 70, 40, "good"},        {70, 70, 40, "warning"},  {41, 70, 40, "warning"},
      {40, 70, 40, "critical"},    {60, 50, 30, "good"},     {-100, 80, -100, "critical"},
      {-100, 80, -101, "warning"}, {50, 40, 60, "critical"},  // thresholds in the wrong order: the
                                                              // critical test wins
  };
  for (const Case& c : low)
    EXPECT_EQ(c.status, LowFigureStatus(c.value, c.warning, c.critical)) << c.value;
  // Temperatures: the value at or above a threshold reaches its state.
  const Case high[] = {
      {55, 55, 70, "warning"}, {54, 55, 70, "good"},     {70, 55, 70, "critical"},
      {-1, 50, 70, "good"},    {80, 90, 70, "critical"},
  };
  for (const Case& c : high)
    EXPECT_EQ(c.status, HighFigureStatus(c.value, c.warning, c.critical)) << c.value;
}

// Bit 0 gives C and the health picture, bit 2 gives P and the performance picture, and bit 1 gives
// O; bits 3 to 5 add R, E and S. Letters come out in the order C, P, O, so 7 gives "CPO". The two
// picture names join, and a value with neither bit 0 nor bit 2 gets info.
TEST(StatusPageFigures, FlagLettersAndPictureNames) {
  struct Case {
    int32_t flags;
    const char* letters;
    const char* picture;
  } cases[] = {
      {0, "", "info"},
      {1, "C", "health"},
      {2, "O", "info"},
      {4, "P", "performance"},
      {5, "CP", "healthperformance"},
      {7, "CPO", "healthperformance"},
      {63, "CPORES", "healthperformance"},
      {260, "P", "performance"},  // 256 is not looked at
      {-1, "CPORES", "healthperformance"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.letters, AttributeFlagLetters(c.flags)) << c.flags;
    EXPECT_EQ(c.picture, AttributePictureName(c.flags)) << c.flags;
  }
}

// Bytes are divided by 2^30 and printed with two decimals, so 500107862016 / 1073741824 gives
// 465.76. The separator comes from the process-wide format settings, which are saved first and
// restored at the end so later tests see the original ones.
TEST(StatusPageFigures, CapacityInGibibytesWithTheProcessSeparator) {
  TFormatSettings saved = FormatSettings();
  TFormatSettings fs;
  SetFormatSettings(fs);
  EXPECT_EQ("465.76", CapacityText(500107862016));
  EXPECT_EQ("0.00", CapacityText(0));
  EXPECT_EQ("1.00", CapacityText(int64_t{1} << 30));
  fs.DecimalSeparator = ',';
  SetFormatSettings(fs);
  EXPECT_EQ("931,51", CapacityText(1000204886016));
  SetFormatSettings(saved);
}

}  // namespace
}  // namespace kalvex

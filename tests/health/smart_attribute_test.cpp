/*
 * Checks how one S.M.A.R.T. attribute turns its value into health as (value − threshold) /
 * (maximum − threshold), where the maximum normal value depends on the owning drive's calculation
 * method. Under hcm_simple the maximum is the first of 100, 200 and 253 that is not below the
 * value, else 253. Under hcm_database a measured maximum is used, then the database one, each only
 * when it is not below the value, else 253. Attributes are made through a drive's list so that
 * they see its method, and SetAttributes gives the copies the new drive as owner.
 */
#include "health/smart_attribute.h"

#include <gtest/gtest.h>

#include <cmath>

#include "health/smart_drive.h"
#include "health_test_support.h"
#include "platform/base/errors.h"

namespace kalvex {
namespace {

TEST(MaxNormalValue, SimpleMethodPicksTheNextOfTheThreeMaxima) {
  const std::pair<int, int> cases[] = {{0, 100},   {100, 100}, {101, 200},
                                       {200, 200}, {201, 253}, {254, 253}};
  TSmartDrive drive;
  for (auto [value, expected] : cases) {
    TSmartAttribute& a = drive.Attributes().Add();
    a.SetValue(value);
    EXPECT_EQ(a.MaxNormalValue(), expected) << value;
  }
}

struct DatabaseCase {
  int measured;
  int database;
  int value;
  int expected;
};

TEST(MaxNormalValue, DatabaseMethodPrefersMeasuredThenDatabaseElse253) {
  const DatabaseCase cases[] = {
      {200, -1, 150, 200},                       // measured wins
      {-1, 90, 100, 253},                        // database maximum below the value is not used
      {-1, 120, 100, 120},                       // database maximum used when measured is missing
      {-1, -1, 100, 253},  {100, 90, 120, 253},  // measured below the value
      {-1, 0, 0, 0},                             // a zero maximum stays zero
  };
  TSmartDrive drive;
  drive.SetHealthCalculationMethod(hcm_database);
  for (const auto& c : cases) {
    TSmartAttribute& a = drive.Attributes().Add();
    a.SetMeasuredNormalValue(c.measured);
    a.SetDatabaseNormalValue(c.database);
    a.SetValue(c.value);
    EXPECT_EQ(a.MaxNormalValue(), c.expected) << c.measured << " " << c.database << " " << c.value;
  }
}

TEST(AttributeHealth, IsValueAboveThresholdOverMaximumAboveThreshold) {
  TSmartDrive drive;
  TSmartAttribute& a = drive.Attributes().Add();
  a.SetValue(90);
  a.SetThreshold(36);
  // Value 90 under hcm_simple has maximum 100, so health is (90 − 36) / (100 − 36) = 54 / 64.
  EXPECT_DOUBLE_EQ(a.CalcHealth(), 54.0 / 64.0);
  a.SetValue(30);
  // Nothing clamps the result: a value under the threshold goes negative, and 254 above the
  // maximum 253 goes over 1.
  EXPECT_LT(a.CalcHealth(), 0.0);
  a.SetValue(254);
  a.SetThreshold(0);
  EXPECT_GT(a.CalcHealth(), 1.0);
}

TEST(AttributeHealth, ExtremeValuesFromALogDoNotWrapAround) {
  struct Case {
    int32_t value;
    int32_t threshold;
    double expected;
  };
  // The sums run in double. INT32_MAX with threshold INT32_MIN meets the simple maximum 253, and
  // INT32_MIN meets the maximum 100.
  const Case cases[] = {
      {INT32_MAX, INT32_MIN, (2147483647.0 + 2147483648.0) / (253.0 + 2147483648.0)},
      {INT32_MIN, INT32_MAX, (-2147483648.0 - 2147483647.0) / (100.0 - 2147483647.0)},
  };
  TSmartDrive drive;
  TSmartAttribute& a = drive.Attributes().Add();
  for (const auto& c : cases) {
    a.SetValue(c.value);
    a.SetThreshold(c.threshold);
    EXPECT_DOUBLE_EQ(a.CalcHealth(), c.expected) << c.value << " " << c.threshold;
  }
}

TEST(AttributeHealth, NonPositiveMaximumIsNotAvailable) {
  TSmartDrive drive;
  drive.SetHealthCalculationMethod(hcm_database);
  TSmartAttribute& a = drive.Attributes().Add();
  a.SetDatabaseNormalValue(0);
  a.SetMeasuredNormalValue(-1);
  a.SetValue(0);
  // A database maximum of 0, no measured one and value 0 give a maximum of 0. A maximum of 0 or
  // less yields -1, the not-available mark, instead of a division.
  EXPECT_EQ(a.CalcHealth(), -1.0);
}

TEST(AttributeHealth, MaximumEqualToThresholdGivesInfinityOrNan) {
  TSmartDrive drive;
  drive.SetHealthCalculationMethod(hcm_database);
  TSmartAttribute& a = drive.Attributes().Add();
  a.SetMeasuredNormalValue(-1);
  a.SetDatabaseNormalValue(80);
  a.SetThreshold(80);
  a.SetValue(80);
  // Maximum and threshold are both 80, so the divisor is 0. That makes 0 / 0 give NaN and (70 −
  // 80) / 0 give minus infinity.
  EXPECT_TRUE(std::isnan(a.CalcHealth()));
  a.SetValue(70);
  EXPECT_EQ(a.CalcHealth(), -INFINITY);
}

TEST(SmartAttributes, ItemsOutsideTheListRaiseAndAssignCopiesForTheNewOwner) {
  TSmartDrive source;
  source.SetHealthCalculationMethod(hcm_database);
  TSmartAttribute& a = source.Attributes().Add();
  a.SetAttributeID(5);
  a.SetValue(150);
  a.SetMeasuredNormalValue(-1);
  a.SetDatabaseNormalValue(-1);
  a.SetName("Reallocated");
  EXPECT_THROW(source.Attributes().Items(1), Exception);
  EXPECT_THROW(source.Attributes().Items(-1), Exception);

  TSmartDrive copy;  // hcm_simple
  copy.SetAttributes(source.Attributes());
  ASSERT_EQ(copy.Attributes().Count(), 1);
  const TSmartAttribute& c = copy.Attributes().Items(0);
  EXPECT_EQ(c.Name(), "Reallocated");
  EXPECT_EQ(c.Owner(), &copy);
  // The copy now follows its new owner's hcm_simple, where 150 gives 200. The source under
  // hcm_database, with both maxima missing, keeps 253.
  EXPECT_EQ(c.MaxNormalValue(), 200);
  EXPECT_EQ(source.Attributes().Items(0).MaxNormalValue(), 253);
}

}  // namespace
}  // namespace kalvex

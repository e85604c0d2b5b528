// The parse of raw sector texts and the drive's totals.

#include <gtest/gtest.h>

#include <cmath>

#include "health/smart_drive.h"
#include "health_test_support.h"

namespace kalvex {
namespace {

using test::DataSector;
using test::Record;
using test::SectorText;
using test::ThresholdSector;

// Parses the sectors and computes every record's health and the totals, as the
// attribute-text pass does when there is no database entry for the drive.
void Read(TSmartDrive& drive, const std::string& status, const std::string& thresholds) {
  // CalcTotals averages the healths stored on the records, so each health has to be set from
  // CalcHealth before the totals are taken.
  TSmartDriveTestAccess::Parse(drive, status, thresholds);
  for (const auto& a : drive.Attributes()) a->SetHealth(a->CalcHealth());
  TSmartDriveTestAccess::Totals(drive);
}

TEST(ParseRawData, EmptyTextGivesNoRecordsAndNothingAvailable) {
  TSmartDrive drive;
  Read(drive, "", "");
  EXPECT_EQ(drive.Attributes().Count(), 0);
  // With no records there is no temperature attribute and nothing to average, so all three read
  // -1.
  EXPECT_EQ(drive.TemperatureC(), -1);
  EXPECT_EQ(drive.Health(), -1.0);
  EXPECT_EQ(drive.Performance(), -1.0);
}

TEST(ParseRawData, ReadsEveryFieldOfARecord) {
  TSmartDrive drive;
  Read(drive, SectorText(DataSector({{9, 0x32, 0x01, 99, 97, {1, 2, 3, 4, 5, 6}}})), "");
  ASSERT_EQ(drive.Attributes().Count(), 1);
  const TSmartAttribute& a = drive.Attributes().Items(0);
  EXPECT_EQ(a.AttributeID(), 9);
  // Flags join the two flag bytes with the high byte first: 0x01 << 8 | 0x32 = 0x132.
  EXPECT_EQ(a.Flags(), 0x132);
  EXPECT_EQ(a.Value(), 99);
  EXPECT_EQ(a.WorstValue(), 97);
  // The six raw bytes are read least significant first.
  EXPECT_EQ(a.RawValue(),
            1 + 2 * 256LL + 3 * 65536LL + 4 * 16777216LL + 5 * 4294967296LL + 6 * 1099511627776LL);
  EXPECT_EQ(a.Threshold(), 0);
}

TEST(ParseRawData, WalkStopsAtTheFirstZeroIdentifier) {
  // A zero id in slot 0 ends the walk, so the valid record in slot 1 is never reached.
  auto sector = DataSector({{0, 1, 0, 100, 100, {}}, {5, 1, 0, 100, 100, {}}});
  TSmartDrive drive;
  Read(drive, SectorText(sector), "");
  EXPECT_EQ(drive.Attributes().Count(), 0);
}

TEST(ParseRawData, FullSectorYieldsThirtyRecordsAndNothingFromTheBytesAfterThem) {
  std::vector<Record> records;
  for (int id = 1; id <= 30; ++id) records.push_back({id, 1, 0, 100, 100, {}});
  auto sector = DataSector(records);
  // Two leading bytes plus 30 records of 12 bytes end at byte 362. A non-zero byte there must not
  // start a 31st record.
  for (size_t i = 362; i < 512; ++i) sector[i] = 7;  // vendor bytes, non-zero all the way
  TSmartDrive drive;
  ASSERT_NO_THROW(Read(drive, SectorText(sector), ""));
  ASSERT_EQ(drive.Attributes().Count(), 30);
  EXPECT_EQ(drive.Attributes().Items(29).AttributeID(), 30);
}

TEST(ParseRawData, TruncatedTextEndsTheWalkWithoutError) {
  std::string text = SectorText(DataSector({{1, 1, 0, 100, 100, {}}, {2, 1, 0, 100, 100, {}}}));
  // Keep the first record and half of the second one.
  std::string cut;
  int items = 0;
  for (char c : text) {
    // The break at the 20th separator keeps 20 numbers: 2 leading ones, the 12 of record 1 and 6
    // of record 2. Record 2 is then dropped.
    if (c == '|' && ++items == 20) break;
    cut += c;
  }
  TSmartDrive drive;
  // The threshold text stops after the id 1, so no threshold value is read and record 1 keeps 0.
  ASSERT_NO_THROW(Read(drive, cut, "0|0|1"));
  ASSERT_EQ(drive.Attributes().Count(), 1);
  EXPECT_EQ(drive.Attributes().Items(0).Threshold(), 0);
}

TEST(ParseRawData, ItemsThatAreNoNumbersTakeTheirDefaults) {
  // id 5, flags "x"/"y", value "v", worst "w", raw bytes "r" and 2.
  TSmartDrive drive;
  // Unreadable items fall back to defaults: flags to 0, value and worst to -1, and raw bytes to 0,
  // so the raw value is 2 × 256 = 512. A threshold of "t" leaves 0.
  Read(drive, "0|0|5|x|y|v|w|r|2|0|0|0|0|0", "0|0|5|t");
  ASSERT_EQ(drive.Attributes().Count(), 1);
  const TSmartAttribute& a = drive.Attributes().Items(0);
  EXPECT_EQ(a.Flags(), 0);
  EXPECT_EQ(a.Value(), -1);
  EXPECT_EQ(a.WorstValue(), -1);
  EXPECT_EQ(a.RawValue(), 512);
  EXPECT_EQ(a.Threshold(), 0);
}

TEST(ParseRawData, RawItemsAreReadAs64BitNumbersOthersAs32Bit) {
  // id 194, flags 1/0, value and worst past 32 bits, first raw item past 32 bits.
  TSmartDrive drive;
  // 4294967296 does not fit in 32 bits, so value and worst take -1. The raw item keeps 4294967336
  // = 2^32 + 40.
  Read(drive, "0|0|194|1|0|4294967296|-4294967296|4294967336|0|0|0|0|0", "");
  ASSERT_EQ(drive.Attributes().Count(), 1);
  const TSmartAttribute& a = drive.Attributes().Items(0);
  EXPECT_EQ(a.Flags(), 1);
  EXPECT_EQ(a.Value(), -1);
  EXPECT_EQ(a.WorstValue(), -1);
  EXPECT_EQ(a.RawValue(), 4294967336);
  EXPECT_EQ(drive.TemperatureC(), 40);  // the low 32 bits
}

struct TemperatureCase {
  const char* name;
  std::vector<Record> records;
  int expected;
};

TEST(ParseRawData, TemperatureFromAttribute194ElseHundredMinus190) {
  // Attribute 194 reads its first two raw bytes, 0x2C + 0x01 × 256 = 300, and ignores later ones.
  // Attribute 190 gives 100 minus its raw value, so 0xFFFF gives 100 − 65535 = −65435 and 101
  // gives −1, the same as no temperature. 194 wins in either order, and a later 194 overrides an
  // earlier one.
  const TemperatureCase cases[] = {
      {"194 alone", {{194, 0, 0, 100, 100, {40, 0, 25, 0, 50, 0}}}, 40},
      {"194 two bytes", {{194, 0, 0, 100, 100, {0x2C, 0x01, 0, 0, 0, 0}}}, 300},
      {"190 alone", {{190, 0, 0, 100, 100, {35, 0, 0, 0, 0, 0}}}, 65},
      {"190 above 100", {{190, 0, 0, 100, 100, {120, 0, 0, 0, 0, 0}}}, -20},
      {"190 then 194", {{190, 0, 0, 100, 100, {35, 0}}, {194, 0, 0, 100, 100, {41, 0}}}, 41},
      {"194 then 190", {{194, 0, 0, 100, 100, {41, 0}}, {190, 0, 0, 100, 100, {35, 0}}}, 41},
      {"last 194 counts", {{194, 0, 0, 1, 1, {41, 0}}, {194, 0, 0, 1, 1, {43, 0}}}, 43},
      {"190 far above 100", {{190, 0, 0, 100, 100, {0xFF, 0xFF}}}, -65435},
      {"190 of 101 reads as missing", {{190, 0, 0, 100, 100, {101, 0}}}, -1},
      {"neither", {{5, 0, 0, 100, 100, {40, 0}}}, -1},
  };
  for (const auto& c : cases) {
    TSmartDrive drive;
    Read(drive, SectorText(DataSector(c.records)), "");
    EXPECT_EQ(drive.TemperatureC(), c.expected) << c.name;
  }
}

TEST(ParseRawData, ThresholdsMatchRecordsByIdentifierInAnySlot) {
  auto data = DataSector({{1, 1, 0, 90, 90, {}}, {3, 1, 0, 100, 100, {}}, {7, 1, 0, 100, 100, {}}});
  // Threshold slots in another order, one for a missing record, one after a zero slot.
  auto limits = ThresholdSector({{3, 21}, {200, 99}, {0, 0}, {1, 36}});
  TSmartDrive drive;
  Read(drive, SectorText(data), SectorText(limits));
  EXPECT_EQ(drive.GetAttributeByID(1)->Threshold(), 36);
  EXPECT_EQ(drive.GetAttributeByID(3)->Threshold(), 21);
  // A record without a threshold slot keeps 0.
  EXPECT_EQ(drive.GetAttributeByID(7)->Threshold(), 0);
  EXPECT_EQ(drive.GetAttributeByID(200), nullptr);
}

TEST(ParseRawData, NewParseReplacesEveryRecord) {
  TSmartDrive drive;
  Read(drive, SectorText(DataSector({{1, 1, 0, 90, 90, {}}, {2, 1, 0, 90, 90, {}}})), "");
  Read(drive, SectorText(DataSector({{3, 1, 0, 90, 90, {}}})), "");
  ASSERT_EQ(drive.Attributes().Count(), 1);
  EXPECT_EQ(drive.Attributes().Items(0).AttributeID(), 3);
}

TEST(CalcTotals, FlagBitsChooseWhichMeansARecordJoins) {
  // Health fractions under hcm_simple with threshold 0: value / 100.
  auto data = DataSector({{1, 3, 0, 90, 90, {}},          // health only
                          {2, 4, 0, 60, 60, {}},          // performance only
                          {3, 5, 0, 30, 30, {}},          // both
                          {4, 0, 0, 10, 10, {}},          // neither
                          {5, 0x01, 0x01, 50, 50, {}}});  // high flag byte does not matter
  TSmartDrive drive;
  Read(drive, SectorText(data), "");
  // Health averages records 1, 3 and 5, and performance averages records 2 and 3.
  EXPECT_DOUBLE_EQ(drive.Health(), (0.9 + 0.3 + 0.5) / 3);
  EXPECT_DOUBLE_EQ(drive.Performance(), (0.6 + 0.3) / 2);
}

TEST(CalcTotals, NoPerformanceRecordsLeavesPerformanceNotAvailable) {
  TSmartDrive drive;
  Read(drive, SectorText(DataSector({{1, 1, 0, 90, 90, {}}})), "");
  EXPECT_DOUBLE_EQ(drive.Health(), 0.9);
  EXPECT_EQ(drive.Performance(), -1.0);
}

TEST(CalcTotals, ARecordWithoutMarginMakesTheMeanNan) {
  TSmartDrive drive;
  Read(drive, SectorText(DataSector({{1, 1, 0, 90, 90, {}}, {2, 1, 0, 100, 100, {}}})),
       SectorText(ThresholdSector({{2, 100}})));
  // Record 2 has value, maximum and threshold all at 100, so its health is 0 / 0 = NaN, which
  // carries into the mean.
  EXPECT_TRUE(std::isnan(drive.Health()));
}

}  // namespace
}  // namespace kalvex

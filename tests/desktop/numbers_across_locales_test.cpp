// The attribute table and the status texts against the built kalvexsvc while the
// desktop side and the service run under a decimal-comma locale: every figure reads as
// under the C locale, and what the user sees takes the locale's separators.

#include <gtest/gtest.h>

#include <clocale>
#include <map>

#include "desktop/attribute_rows.h"
#include "desktop/smart_item.h"
#include "desktop/status_texts.h"
#include "running_kalvexsvc.h"
#include "tests/comma_locale.h"

namespace kalvex {
namespace {

// The sample machine's drives with attributes.
constexpr int32_t kDrives[] = {0, 1, 3, 4};

struct TDriveTexts {
  std::vector<TAttributeRow> rows;
  bool damaged = false;
  std::string health, performance, temperature, size;
};

TDriveTexts ReadDrive(int32_t number) {
  TSmartItem item(number, "EN");
  TDriveTexts texts;
  if (!item.isValid()) return texts;
  texts.damaged = FillAttributeRows(*item.COMService(), item.Temperature(), texts.rows);
  texts.health = StatusText(sk_health, item.Health());
  texts.performance = StatusText(sk_performance, item.Performance());
  texts.temperature = StatusText(sk_temperature, item.Temperature());
  texts.size = FormatSize(item.Capacity());
  return texts;
}

std::map<int32_t, TDriveTexts> ReadDrives() {
  std::map<int32_t, TDriveTexts> drives;
  for (int32_t number : kDrives) drives[number] = ReadDrive(number);
  return drives;
}

class NumbersAcrossLocales : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(comma_.Active()) << "de_DE.UTF-8 is not installed";
    ASSERT_TRUE(service_.Start()) << "see " << service_.LogFile();
  }

  // The same readings with this process under the C locale.
  static std::map<int32_t, TDriveTexts> ReadDrivesUnderC() {
    const std::string comma = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    ReloadFormatSettings();
    std::map<int32_t, TDriveTexts> drives = ReadDrives();
    std::setlocale(LC_ALL, comma.c_str());
    ReloadFormatSettings();
    return drives;
  }

  test::CommaLocale comma_;  // before the service, which inherits it
  test::RunningKalvexsvc service_;
};

TEST_F(NumbersAcrossLocales, AttributeRowsMatchTheCLocale) {
  const std::map<int32_t, TDriveTexts> comma = ReadDrives();
  const std::map<int32_t, TDriveTexts> plain = ReadDrivesUnderC();
  int partial = 0;  // rows whose health is neither 0 % nor 100 %
  for (int32_t number : kDrives) {
    const TDriveTexts& c = comma.at(number);
    const TDriveTexts& p = plain.at(number);
    ASSERT_FALSE(p.rows.empty()) << number;
    ASSERT_EQ(c.rows.size(), p.rows.size()) << number;
    EXPECT_EQ(c.damaged, p.damaged) << number;
    for (size_t r = 0; r < p.rows.size(); ++r) {
      EXPECT_EQ(c.rows[r].Cells, p.rows[r].Cells) << number << " row " << r;
      EXPECT_EQ(c.rows[r].StateImage, p.rows[r].StateImage) << number << " row " << r;
      const std::string& health = p.rows[r].Cells[ac_health];
      if (!health.empty() && health != "0%" && health != "100%") ++partial;
    }
  }
  EXPECT_GT(partial, 0) << "no attribute whose health the separator could spoil";
}

TEST_F(NumbersAcrossLocales, StatusTextsMatchAndSizesTakeTheLocalesSeparators) {
  const std::map<int32_t, TDriveTexts> comma = ReadDrives();
  const std::map<int32_t, TDriveTexts> plain = ReadDrivesUnderC();
  for (int32_t number : kDrives) {
    const TDriveTexts& c = comma.at(number);
    const TDriveTexts& p = plain.at(number);
    EXPECT_EQ(c.health, p.health) << number;
    EXPECT_EQ(c.performance, p.performance) << number;
    EXPECT_EQ(c.temperature, p.temperature) << number;
    EXPECT_NE(c.health, "") << number;
  }
  EXPECT_EQ(comma.at(3).size, "1.863,02 GB");  // 2000398934016 bytes
}

}  // namespace
}  // namespace kalvex

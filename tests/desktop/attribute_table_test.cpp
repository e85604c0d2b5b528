// The attribute table: cell texts, pictures, the damage flag and the row order.

#include <gtest/gtest.h>

#include "attribute_fake_svc.h"
#include "desktop/attribute_table_model.h"

namespace kalvex {
namespace {

using test::FakeAttribute;

// Name and description follow from the id, while value, worst and threshold are fixed at 100, 99
// and 10; raw, flags and health vary per test, with flags "0" and health "1" unless given.
FakeAttribute Attr(const std::string& id, const std::string& raw, const std::string& flags = "0",
                   const std::string& health = "1") {
  return FakeAttribute{id, "Name " + id, "100", "99", "10", raw, flags, health, "About " + id};
}

class AttributeTable : public ::testing::Test {
 protected:
  // Collects one column's texts over all rows in the model's current order, so a sort can be
  // checked as a whole list.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> cells;
    for (int r = 0; r < model_.rowCount(); ++r) cells.push_back(model_.Row(r).Cells[column]);
    return cells;
  }
  // Reset first so each call starts from an empty table; answers Fill's damage flag, and the
  // temperature is passed for the raw form of temperature rows.
  bool Fill(std::vector<FakeAttribute> attributes, int32_t temperature = 40) {
    service_.attributes = std::move(attributes);
    model_.Reset();
    return model_.Fill(svc_, temperature);
  }

  test::FakeAttributeService service_;
  // service_ is declared before svc_, which keeps a reference to it, so it is built first.
  test::FakeAttributeSvc svc_{service_};
  TAttributeTableModel model_;
};

TEST(AttributeFlags, LettersInTheirOrder) {
  // Bit 0 gives C, bit 1 O, bit 2 P, bit 3 R, bit 4 E and bit 5 S, always shown in the order C P O
  // R E S: 0x13 (bits 0, 1, 4) gives COE, and 0x40 lies beyond the six bits and gives nothing.
  const std::pair<int32_t, const char*> cases[] = {{0x3F, "CPORES"}, {0x13, "COE"}, {0, ""},
                                                   {0x40, ""},       {4, "P"},      {0x22, "OS"}};
  for (const auto& [flags, text] : cases) EXPECT_EQ(AttributeFlagLetters(flags), text) << flags;
}

TEST(AttributeFlags, RowPictureTellsTheKind) {
  // Bits 0 and 2 together give the health and performance picture, bit 0 alone health, bit 2 alone
  // performance, and bit 1 alone or no bit information.
  const std::pair<int32_t, int> cases[] = {
      {0x05, si_health_performance}, {0x01, si_health},      {0x04, si_performance},
      {0x02, si_information},        {0x00, si_information}, {0x3F, si_health_performance}};
  for (const auto& [flags, image] : cases) EXPECT_EQ(AttributeRowImage(flags), image) << flags;
}

TEST(AttributeState, PictureByHealthPercentage) {
  // Above 80 is ok, 41 to 80 a warning, 40 and below critical, negative values included.
  const std::pair<int64_t, int> cases[] = {{100, si_ok},       {81, si_ok},       {80, si_warning},
                                           {41, si_warning},   {40, si_critical}, {0, si_critical},
                                           {-100, si_critical}};
  for (const auto& [percent, image] : cases) EXPECT_EQ(AttributeStateImage(percent), image);
}

TEST_F(AttributeTable, CellsPicturesAndTags) {
  // None of these ids is a sector attribute, so Fill answers false; flags are read as decimal, so
  // "11" is bits 0, 1 and 3, giving COR and the health picture, and health 0.996 rounds to 100%.
  EXPECT_FALSE(Fill({Attr("1", "0", "11", "0.996"), Attr("9", "12345", "50", "-1"),
                     Attr("12", "7", "4", "not a number")}));
  ASSERT_EQ(model_.rowCount(), 3);
  const TAttributeRow& first = model_.Row(0);
  EXPECT_EQ(first.Cells,
            (std::array<std::string, 8>{"1", "Name 1", "100", "99", "10", "0", "100%", "COR"}));
  EXPECT_EQ(first.RowImage, si_health);
  EXPECT_EQ(first.StateImage, si_ok);
  // A health of -1 leaves the cell empty but still gives the critical picture, while text that is
  // no number shows as 0%.
  EXPECT_EQ(model_.Row(1).Cells[ac_health], "");  // unknown health: empty cell
  EXPECT_EQ(model_.Row(1).StateImage, si_critical);
  EXPECT_EQ(model_.Row(2).Cells[ac_health], "0%");
  EXPECT_EQ(model_.Row(2).StateImage, si_critical);
  EXPECT_EQ(model_.Row(2).RowImage, si_performance);
  // The tag is the attribute's index as read from the service; column 0 answers the row picture,
  // column 2 the state picture, and other columns -1.
  EXPECT_EQ(model_.data(model_.index(1, 0), TAttributeTableModel::TagRole).toInt(), 1);
  EXPECT_EQ(model_.data(model_.index(1, 0), TAttributeTableModel::ImageIndexRole).toInt(),
            si_information);
  EXPECT_EQ(model_.data(model_.index(1, 2), TAttributeTableModel::ImageIndexRole).toInt(),
            si_critical);
  EXPECT_EQ(model_.data(model_.index(1, 3), TAttributeTableModel::ImageIndexRole).toInt(), -1);
  EXPECT_EQ(model_.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Min. Value");
}

TEST_F(AttributeTable, TemperatureRawForm) {
  // Only id 194 gets °C; when its raw differs from the temperature passed in, the raw number
  // follows in brackets, and id 190 keeps its plain raw text.
  Fill({Attr("194", "40"), Attr("194", "25770196992"), Attr("190", "40")}, 40);
  EXPECT_EQ(Column(ac_raw), (std::vector<std::string>{"40°C", "40°C (25770196992 RAW)", "40"}));
}

TEST_F(AttributeTable, DamageFlagFromSectorAttributes) {
  // Damaged only when a raw above zero appears on id 5, 197 or 198; a non-numeric raw on 196,
  // other ids, a negative raw and an empty table all give false.
  const struct {
    std::vector<FakeAttribute> attributes;
    bool damaged;
  } cases[] = {
      {{Attr("5", "0"), Attr("197", "0")}, false},
      {{Attr("5", "1"), Attr("197", "1")}, true},
      {{Attr("198", "3")}, true},
      {{Attr("196", "x")}, false},
      {{Attr("4", "17"), Attr("199", "5")}, false},
      {{Attr("5", "-2")}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Fill(c.attributes), c.damaged);
}

TEST_F(AttributeTable, FailedReadKeepsTheRowsMadeSoFar) {
  service_.attributes = {Attr("1", "0"), Attr("3", "0"), Attr("5", "0")};
  service_.failAttributeAt = 2;
  // The failed read throws EOleException out of Fill and the rows made before stay in the model.
  EXPECT_THROW(model_.Fill(svc_, 30), EOleException);
  EXPECT_EQ(model_.rowCount(), 3);  // the third row was added before its first read failed
  EXPECT_EQ(model_.Row(1).Cells[ac_id], "3");
}

// Raw cells compare as 64-bit whole numbers and clear useDefault; a cell that is no whole number,
// such as the bracketed temperature form, answers 0.
TEST(AttributeCompare, WholeNumbersBeyond32Bits) {
  bool useDefault = true;
  EXPECT_EQ(CompareAttributeCells(ac_raw, "4294967296", "4294967295", useDefault), 1);
  EXPECT_FALSE(useDefault);
  EXPECT_EQ(CompareAttributeCells(ac_raw, "40°C (5 RAW)", "0", useDefault), 0);
  EXPECT_EQ(CompareAttributeCells(7, "CP", "", useDefault), 0);
  // Health compares by its number, so 9% comes before 10%, where a text compare would put it
  // after.
  EXPECT_EQ(CompareAttributeCells(ac_health, "9%", "10%", useDefault), -1);
  // For the name column the function answers 0 and leaves useDefault true, so the order falls to
  // the default text compare.
  EXPECT_EQ(CompareAttributeCells(ac_name, "b", "a", useDefault), 0);
  EXPECT_TRUE(useDefault);
}

TEST_F(AttributeTable, SortsByTheCompareRuleAndKeepsTags) {
  Fill({Attr("194", "40", "0", "0.5"), Attr("5", "4294967296", "0", "0.09"),
        Attr("12", "4294967295", "0", "1")});
  // Ids sort by number, 5, 12, 194, not as text; the first row's tag stays 1 because id 5 was read
  // second.
  model_.sort(ac_id);
  EXPECT_EQ(Column(ac_id), (std::vector<std::string>{"5", "12", "194"}));
  EXPECT_EQ(model_.Row(0).Tag, 1);
  // Descending by raw puts 4294967296 above 4294967295 above 40, which only a compare beyond 32
  // bits gets right.
  model_.sort(ac_raw, Qt::DescendingOrder);
  EXPECT_EQ(Column(ac_id), (std::vector<std::string>{"5", "12", "194"}));
  model_.sort(ac_health);
  EXPECT_EQ(Column(ac_health), (std::vector<std::string>{"9%", "50%", "100%"}));
  model_.sort(ac_health, Qt::DescendingOrder);
  EXPECT_EQ(Column(ac_health), (std::vector<std::string>{"100%", "50%", "9%"}));
}

// The name column uses the default text compare without letter case, so "C" follows "b" instead of
// coming first.
TEST_F(AttributeTable, NameColumnSortsAsTextWithoutLetterCase) {
  std::vector<FakeAttribute> attributes = {Attr("1", "0"), Attr("2", "0"), Attr("3", "0")};
  attributes[0].name = "b";
  attributes[1].name = "C";
  attributes[2].name = "a";
  Fill(attributes);
  model_.sort(ac_name);
  EXPECT_EQ(Column(ac_name), (std::vector<std::string>{"a", "b", "C"}));
  model_.sort(ac_name, Qt::DescendingOrder);
  EXPECT_EQ(Column(ac_name), (std::vector<std::string>{"C", "b", "a"}));
}

}  // namespace
}  // namespace kalvex

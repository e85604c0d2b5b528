/*
 * Turns the service's per-attribute information strings into table rows. FillAttributeRows asks
 * the service for each attribute's column texts, health and flags, then derives the row pictures
 * and the drive's damage flag from them. The column tables here are indexed by TAttributeColumn.
 * CompareAttributeCells gives the sort order the table model uses. Every service call goes through
 * OleCheck, so the first failed call ends the fill.
 */
#include "desktop/attribute_rows.h"

#include <QCoreApplication>

#include "desktop/kalvex_svc_client.h"
#include "desktop/status_texts.h"
#include "platform/text/float_format.h"
#include "platform/text/format.h"
#include "platform/text/str_to_int.h"

namespace kalvex {
namespace {

// GetAttributeInformation types, in the order of the columns.
constexpr std::array<int32_t, kAttributeColumnCount> kColumnTypes = {0, 1, 3, 4, 2, 5, 8, 7};
constexpr int32_t kTemperatureAttribute = 194;

std::string Info(IKalvexSvc& svc, int32_t index, int32_t type) {
  std::string text;
  // OleCheck turns a failed result into an exception, which ends FillAttributeRows in the middle
  // of a row.
  OleCheck(svc.GetAttributeInformation(index, type, text));
  return text;
}

bool IsSectorAttribute(int32_t id) { return id == 5 || id == 196 || id == 197 || id == 198; }

// The attribute's health text, as the service writes it whatever either locale, as a
// rounded percentage; 0 when it is not a number.
int64_t HealthPercent(const std::string& text) {
  double fraction = 0;
  // A text that does not parse leaves 0, which gives 0 %. For example, "0.873" gives 87.3, which
  // rounds to 87.
  if (!TryInvariantStrToFloat(text, fraction)) fraction = 0;
  return RoundHalfEven(fraction * 100.0);
}

std::string WithoutPercent(const std::string& text) {
  std::string bare;
  for (char c : text) {
    // Every '%' is dropped, not only a trailing one, so "87%" compares as 87.
    if (c != '%') bare += c;
  }
  return bare;
}

}  // namespace

const std::array<const char*, kAttributeColumnCount>& AttributeColumnCaptions() {
  static const std::array<const char*, kAttributeColumnCount> captions = {
      QT_TRANSLATE_NOOP("AttributeTable", "ID"),
      QT_TRANSLATE_NOOP("AttributeTable", "Name"),
      QT_TRANSLATE_NOOP("AttributeTable", "Value"),
      QT_TRANSLATE_NOOP("AttributeTable", "Min. Value"),
      QT_TRANSLATE_NOOP("AttributeTable", "Threshold"),
      QT_TRANSLATE_NOOP("AttributeTable", "Raw"),
      QT_TRANSLATE_NOOP("AttributeTable", "Health"),
      QT_TRANSLATE_NOOP("AttributeTable", "Flags")};
  return captions;
}

const std::array<int, kAttributeColumnCount>& AttributeColumnWidths() {
  static const std::array<int, kAttributeColumnCount> widths = {50, 180, 60, 50, 50, 60, 60, 60};
  return widths;
}

int AttributeRowImage(int32_t flags) {
  // Bit 0 marks health and bit 2 marks performance; other bits are ignored. For example, flags 5
  // gives si_health_performance and flags 2 gives si_information.
  const bool health = (flags & 1) != 0;
  const bool performance = (flags & 4) != 0;
  if (health && performance) return si_health_performance;
  if (health) return si_health;
  return performance ? si_performance : si_information;
}

int AttributeStateImage(int64_t healthPercent) {
  // For example, 81 is OK, 80 and 41 are warnings, and 40 is critical.
  if (healthPercent > 80) return si_ok;
  return healthPercent > 40 ? si_warning : si_critical;
}

std::string TemperatureRawText(int32_t temperature, const std::string& raw) {
  const long long degrees = temperature;
  // The raw text must equal the decimal temperature exactly: with 40, "40" gives "40°C", while
  // "040" gives "40°C (040 RAW)".
  if (raw == std::to_string(degrees)) return Format("%d°C", {degrees});
  return Format("%d°C (%s RAW)", {degrees, raw});
}

bool FillAttributeRows(IKalvexSvc& svc, int32_t temperature, std::vector<TAttributeRow>& rows) {
  int32_t count = 0;
  OleCheck(svc.GetAttributeCount(count));
  bool damaged = false;
  for (int32_t i = 0; i < count; ++i) {
    TAttributeRow& row = rows.emplace_back();
    // The columns before ac_health (ID through Raw) come straight from the service through
    // kColumnTypes; Health and Flags are filled below.
    for (int column = 0; column < ac_health; ++column) {
      row.Cells[column] = Info(svc, i, kColumnTypes[column]);
    }
    // A non-numeric ID becomes -1, which matches neither the temperature attribute nor any sector
    // attribute.
    const int32_t id = StrToIntDef(row.Cells[ac_id], -1);
    // The raw text is copied before the temperature rewrite, so the damage check below still reads
    // the service's own number.
    const std::string raw = row.Cells[ac_raw];
    if (id == kTemperatureAttribute) row.Cells[ac_raw] = TemperatureRawText(temperature, raw);
    const int64_t health = HealthPercent(Info(svc, i, 8));
    if (health >= 0) row.Cells[ac_health] = Format("%d%%", {static_cast<long long>(health)});
    // The tag is the attribute's index in the service's list, which stays correct after the table
    // is sorted.
    row.Tag = i;
    const int32_t flags = StrToIntDef(Info(svc, i, 7), 0);
    // Column 7 is Flags, shown as letters.
    row.Cells[7] = AttributeFlagLetters(flags);
    row.RowImage = AttributeRowImage(flags);
    // A positive raw count on any sector attribute marks the whole drive damaged; a raw text that
    // is not a whole number counts as 0.
    if (IsSectorAttribute(id) && StrToInt64Def(raw, 0) > 0) damaged = true;
    row.StateImage = AttributeStateImage(health);
  }
  return damaged;
}

int CompareAttributeCells(int column, const std::string& a, const std::string& b,
                          bool& useDefault) {
  // The Name column is left to the caller's text compare.
  useDefault = column == ac_name;
  if (useDefault) return 0;
  const bool percent = column == ac_health;
  const int64_t x = StrToInt64Def(percent ? WithoutPercent(a) : a, 0);
  const int64_t y = StrToInt64Def(percent ? WithoutPercent(b) : b, 0);
  // The result is a three-way answer: 1, -1, or 0 when equal.
  return x > y ? 1 : (x < y ? -1 : 0);
}

}  // namespace kalvex

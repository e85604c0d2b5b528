#pragma once
// The rows of the attribute table: what each cell says, which pictures a row
// shows, whether a sector attribute reports damage, and the order of two rows.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/attribute_flag_letters.h"
#include "client/kalvex_svc_intf.h"

namespace kalvex {

// Indexes into the status picture list (img_smart); the index carries meaning.
enum TSmartImage {
  si_ok = 0,
  si_warning = 1,
  si_critical = 2,
  si_information = 3,
  si_performance = 4,
  si_health = 5,
  si_health_performance = 6,
  si_drive = 7,
};

// Columns: ID, Name, Value, Min. Value, Threshold, Raw, Health, Flags.
inline constexpr int kAttributeColumnCount = 8;
enum TAttributeColumn { ac_id = 0, ac_name = 1, ac_value = 2, ac_raw = 5, ac_health = 6 };
const std::array<const char*, kAttributeColumnCount>& AttributeColumnCaptions();
const std::array<int, kAttributeColumnCount>& AttributeColumnWidths();

struct TAttributeRow {
  std::array<std::string, kAttributeColumnCount> Cells;
  int32_t Tag = 0;                // the attribute's index in the service's list
  int RowImage = si_information;  // kind, shown in column 0
  int StateImage = si_critical;   // state, shown in column 2
};

// The kind picture: health (bit 0), performance (bit 2), both, or information.
int AttributeRowImage(int32_t flags);
// The state picture of a health percentage: OK above 80, warning above 40, else critical.
int AttributeStateImage(int64_t healthPercent);
// The Raw cell of attribute 194: "40°C", or "40°C (<raw> RAW)" when the raw text is
// not exactly the temperature's.
std::string TemperatureRawText(int32_t temperature, const std::string& raw);

// Appends one row per attribute of the connection's drive to `rows`; returns
// whether a sector attribute (5, 196, 197, 198) has a raw count above 0. A failed
// result raises EOleException, leaving the rows made so far.
bool FillAttributeRows(IKalvexSvc& svc, int32_t temperature, std::vector<TAttributeRow>& rows);

// The order of two cells of a column: -1, 0 or 1 by their whole numbers (Health
// without its "%"; a text that is not a number counts 0). The Name column is left to
// the list's text order: `useDefault` becomes true and the result is 0.
int CompareAttributeCells(int column, const std::string& a, const std::string& b, bool& useDefault);

}  // namespace kalvex

// The parse of the two raw sector texts into attribute records, and the drive's totals.

#include <vector>

#include "health/smart_drive.h"
#include "platform/base/tick_count.h"
#include "platform/text/str_to_int.h"

namespace kalvex {
namespace {

constexpr size_t kFirstRecord = 2;  // after the two-byte revision number
constexpr size_t kRecordSize = 12;
constexpr size_t kRecordSlots = 30;  // records a data sector has room for

// The text split at "|" after one "|" was appended: 512 numbers give 513 items.
std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  std::string withEnd = text + "|";
  size_t from = 0;
  for (size_t at = withEnd.find('|'); at != std::string::npos; at = withEnd.find('|', from)) {
    items.push_back(withEnd.substr(from, at - from));
    from = at + 1;
  }
  items.push_back(withEnd.substr(from));
  return items;
}

// Item `index` as a 32-bit integer; fallback when it is missing or not one.
int64_t Item(const std::vector<std::string>& items, size_t index, int64_t fallback) {
  if (index >= items.size()) return fallback;
  return StrToIntDef(items[index], static_cast<int32_t>(fallback));
}

// Item `index` as a 64-bit integer; 0 when it is missing or not one.
int64_t Item64(const std::vector<std::string>& items, size_t index) {
  return index < items.size() ? StrToInt64Def(items[index], 0) : 0;
}

// Little-endian bytes read as 64-bit items; items outside 0..255 wrap the way
// 64-bit arithmetic does.
int64_t RawBytes(const std::vector<std::string>& items, size_t first, int count) {
  uint64_t value = 0;
  for (int j = count - 1; j >= 0; --j) {
    value = value * 256 + static_cast<uint64_t>(Item64(items, first + j));
  }
  return static_cast<int64_t>(value);
}

// Two flag bytes read as 32-bit items.
int32_t FlagBytes(const std::vector<std::string>& items, size_t first) {
  uint32_t low = static_cast<uint32_t>(Item(items, first, 0));
  uint32_t high = static_cast<uint32_t>(Item(items, first + 1, 0));
  return static_cast<int32_t>(low + 256 * high);
}

}  // namespace

// Reads the thirty record slots of the data sector and no further: the bytes after
// them are no records, and a record must lie wholly inside the text.
void TSmartDrive::ParseRawData(const std::string& statusText, const std::string& thresholdText) {
  std::vector<std::string> items = SplitItems(statusText);
  FAttributes.Clear();
  FTemperature = -1;
  int32_t fallbackTemperature = -1;
  for (size_t slot = 0; slot < kRecordSlots; ++slot) {
    size_t k = kFirstRecord + slot * kRecordSize;
    if (k + 10 >= items.size()) break;
    int64_t id = Item(items, k, -1);
    if (id < 1) break;
    TSmartAttribute& record = FAttributes.Add();
    record.SetAttributeID(static_cast<int32_t>(id));
    record.SetFlags(FlagBytes(items, k + 1));
    record.SetValue(static_cast<int32_t>(Item(items, k + 3, -1)));
    record.SetWorstValue(static_cast<int32_t>(Item(items, k + 4, -1)));
    int64_t w = RawBytes(items, k + 5, 2);
    if (id == 194) FTemperature = static_cast<int32_t>(w);
    if (id == 190) fallbackTemperature = static_cast<int32_t>(100 - static_cast<uint64_t>(w));
    record.SetRawValue(RawBytes(items, k + 5, 6));
    if (id == 9) {
      FLastUpTimeHours = static_cast<int32_t>(record.RawValue());
      FLastUpTimeTick = GetTickCount();
    }
  }
  if (FTemperature == -1) FTemperature = fallbackTemperature;
  ParseThresholds(thresholdText);
}

void TSmartDrive::ParseThresholds(const std::string& thresholdText) {
  std::vector<std::string> items = SplitItems(thresholdText);
  for (size_t k = kFirstRecord; k < items.size(); k += kRecordSize) {
    TSmartAttribute* record = GetAttributeByID(static_cast<int32_t>(Item(items, k, -1)));
    if (record != nullptr) record->SetThreshold(static_cast<int32_t>(Item(items, k + 1, 0)));
  }
}

// Records with a health of -1.0 count like any other.
void TSmartDrive::CalcTotals() {
  double healthSum = 0.0;
  double performanceSum = 0.0;
  int healthCount = 0;
  int performanceCount = 0;
  for (const auto& record : FAttributes) {
    if (record->Flags() & 1) {
      healthSum += record->Health();
      ++healthCount;
    }
    if (record->Flags() & 4) {
      performanceSum += record->Health();
      ++performanceCount;
    }
  }
  FHealth = healthCount == 0 ? -1.0 : healthSum / healthCount;
  FPerformance = performanceCount == 0 ? -1.0 : performanceSum / performanceCount;
}

}  // namespace kalvex

#include "health/partition_gaps.h"

#include <algorithm>

namespace kalvex {
namespace {

bool HasGap(const TPartitionList& entries, int64_t start, int64_t length) {
  return std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
    return !e->Valid() && e->StartingOffset() == start && e->Len() == length;
  });
}

void AppendGap(TPartitionList& entries, const TDeviceInfo* device, int64_t start, int64_t length) {
  auto gap = std::make_unique<TDevicePartitionInformation>(device);
  gap->SetStartingOffset(start);
  gap->SetLen(length);
  entries.push_back(std::move(gap));
  SortPartitions(entries);
}

// One walk over the sorted entries; true when it inserted a gap. The cursor carries
// over from walk to walk and is assigned each entry's end, even when that moves it back.
bool InsertFirstGap(TPartitionList& entries, const TDeviceInfo* device, int64_t& cursor) {
  for (const auto& entry : entries) {
    if (entry->StartingOffset() > cursor) {
      int64_t length = entry->StartingOffset() - cursor;
      // Empty or overlapping partitions can lead the cursor back to a gap already
      // made; inserting it again would never end.
      if (HasGap(entries, cursor, length)) return false;
      AppendGap(entries, device, cursor, length);
      return true;
    }
    cursor = entry->StartingOffset() + entry->Len();
  }
  return false;
}

}  // namespace

int ComparePartitionOffsets(const TDevicePartitionInformation& a,
                            const TDevicePartitionInformation& b) {
  if (a.StartingOffset() < b.StartingOffset()) return -1;
  if (a.StartingOffset() > b.StartingOffset()) return 1;
  return 0;
}

void SortPartitions(TPartitionList& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return ComparePartitionOffsets(*a, *b) < 0;
  });
}

void AddPartitionGaps(TPartitionList& entries, const TDeviceInfo* device, int64_t firstUsable,
                      int64_t capacity) {
  int64_t cursor = firstUsable;
  while (InsertFirstGap(entries, device, cursor)) {
  }
  if (capacity > cursor) AppendGap(entries, device, cursor, capacity - cursor);
}

}  // namespace kalvex

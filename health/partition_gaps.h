#pragma once
// Completing a partition map with the unallocated gaps between its entries.

#include <cstdint>

#include "health/device_info.h"

namespace kalvex {

// Sorts by starting offset; entries with equal offsets keep their order.
void SortPartitions(TPartitionList& entries);

// Inserts a gap entry wherever an entry starts after the end of the one before it,
// beginning at firstUsable, and a last gap up to capacity; leaves the list sorted.
void AddPartitionGaps(TPartitionList& entries, const TDeviceInfo* device, int64_t firstUsable,
                      int64_t capacity);

}  // namespace kalvex

#pragma once
// Milliseconds of a monotonic clock as an unsigned 32-bit number: it wraps after
// about 49.7 days, so callers compare unsigned differences, never absolute values.

#include <cstdint>
#include <functional>

namespace kalvex {

uint32_t GetTickCount();

// Tests drive time through this: while installed, GetTickCount returns its value.
// Pass an empty function to return to the real clock. Not thread-safe against
// concurrent GetTickCount calls during installation.
void SetTickCountSourceForTesting(std::function<uint32_t()> source);

}  // namespace kalvex

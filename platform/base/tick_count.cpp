/*
 * Serves GetTickCount from CLOCK_MONOTONIC, or from a test-installed function while one is set.
 */
#include "platform/base/tick_count.h"

#include <time.h>

namespace kalvex {

namespace {

std::function<uint32_t()>& TestSource() {
  static std::function<uint32_t()> source;
  return source;
}

}  // namespace

uint32_t GetTickCount() {
  if (const auto& source = TestSource()) return source();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The 64-bit millisecond count is truncated to 32 bits, so for example 2^32 + 5 ms reads as 5.
  const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // wraps like the Windows counter
}

void SetTickCountSourceForTesting(std::function<uint32_t()> source) {
  TestSource() = std::move(source);
}

}  // namespace kalvex

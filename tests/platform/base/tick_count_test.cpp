/*
 * Tests GetTickCount with the real clock and with a source set by SetTickCountSourceForTesting,
 * where an empty function brings back the real clock. Elapsed time is an unsigned 32-bit
 * difference, which stays right across the wrap at 2^32.
 */
#include "platform/base/tick_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kalvex {
namespace {

TEST(TickCount, RealClockNeverRunsBackwardsBetweenCalls) {
  SetTickCountSourceForTesting({});
  const uint32_t first = GetTickCount();
  const uint32_t second = GetTickCount();
  // A forward step gives a difference below 2^31; a backward one would wrap to a huge unsigned
  // value.
  EXPECT_LT(static_cast<uint32_t>(second - first), 1u << 31);
}

TEST(TickCount, TestSourceReplacesTheClockUntilCleared) {
  uint32_t now = 0xFFFFFF00u;
  SetTickCountSourceForTesting([&now] { return now; });
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
  now = 5;
  EXPECT_EQ(GetTickCount(), 5u);
  SetTickCountSourceForTesting({});
  const uint32_t a = GetTickCount();
  EXPECT_LT(static_cast<uint32_t>(GetTickCount() - a), 1u << 31);
}

TEST(TickCount, UnsignedDifferencesSurviveTheWrap) {
  struct Case {
    uint32_t start, now, elapsed;
  };
  // From 0xFFFFFF00 to 0x64 is 0x100 steps to zero plus 0x64, giving 0x164.
  const std::vector<Case> cases = {
      {1000, 1500, 500},
      {0xFFFFFF00u, 0x00000064u, 0x164},  // across the wrap at 2^32
      {0xFFFFFFFFu, 0, 1},
      {7, 7, 0},
  };
  for (const auto& c : cases) {
    uint32_t now = c.start;
    SetTickCountSourceForTesting([&now] { return now; });
    const uint32_t start = GetTickCount();
    now = c.now;
    EXPECT_EQ(static_cast<uint32_t>(GetTickCount() - start), c.elapsed);
  }
  SetTickCountSourceForTesting({});
}

}  // namespace
}  // namespace kalvex

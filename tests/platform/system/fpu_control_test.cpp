/*
 * Tests Get8087CW and Set8087CW. The fixture saves the control word when it is built and restores
 * it in TearDown, so one test's setting does not carry into the next. The tests check that a word
 * reads back as set, that kMaskedExtendedControlWord makes division by zero, 0/0 and overflow
 * yield infinity or NaN, that on x86-64 it also sets the SSE masks and round-to-nearest, and that
 * threads started later see it.
 */
#include "platform/system/fpu_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace kalvex {
namespace {

// Restores the control word a test found.
class FpuControl : public ::testing::Test {
 protected:
  void TearDown() override { Set8087CW(saved_); }
  const uint16_t saved_ = Get8087CW();
};

TEST_F(FpuControl, WordReadsBackAsSet) {
  for (uint16_t word : {uint16_t{0x133F}, uint16_t{0x037F}, uint16_t{0x0F3F}}) {
    Set8087CW(word);
    // Only the bits selected by 0x0F3F are compared, so other bits may read back differently.
    EXPECT_EQ(Get8087CW() & 0x0F3F, word & 0x0F3F) << std::hex << word;
  }
}

TEST_F(FpuControl, MaskedWordTurnsFaultsIntoInfinityAndNaN) {
  Set8087CW(kMaskedExtendedControlWord);
  // volatile stops the compiler from folding the divisions at compile time, so they run under the
  // word just set.
  volatile double zero = 0.0;
  volatile double one = 1.0;
  volatile long double extendedZero = 0.0L;
  EXPECT_TRUE(std::isinf(one / zero));
  EXPECT_TRUE(std::isnan(zero / zero));
  EXPECT_TRUE(std::isinf(1.0L / extendedZero));
  EXPECT_TRUE(std::isinf(std::numeric_limits<double>::max() * (one + one)));
}

#if defined(__x86_64__)
TEST_F(FpuControl, SseUnitFollowsTheMasks) {
  const uint32_t mxcsr = _mm_getcsr();
  _mm_setcsr(mxcsr & ~0x1F80u);  // every SSE exception unmasked
  Set8087CW(kMaskedExtendedControlWord);
  const uint32_t after = _mm_getcsr();
  volatile double zero = 0.0;
  const bool infinite = std::isinf(1.0 / zero);
  // MXCSR is restored before the checks, since TearDown restores only the control word and a
  // failing expectation would otherwise leave SSE exceptions unmasked.
  _mm_setcsr(mxcsr);
  EXPECT_EQ(after & 0x1F80u, 0x1F80u);
  EXPECT_EQ(after & 0x6000u, 0u);  // rounding to nearest
  EXPECT_TRUE(infinite);
}
#endif

TEST_F(FpuControl, ThreadsStartedLaterInheritTheWord) {
  Set8087CW(kMaskedExtendedControlWord);
  uint16_t seen = 0;
  volatile double zero = 0.0;
  bool infinite = false;
  // The thread is created after the word is set and joined at once, so seen and infinite are
  // written before they are read.
  std::thread([&] {
    seen = Get8087CW();
    infinite = std::isinf(1.0 / zero);
  }).join();
  EXPECT_EQ(seen & 0x0F3F, kMaskedExtendedControlWord & 0x0F3F);
  EXPECT_TRUE(infinite);
}

}  // namespace
}  // namespace kalvex

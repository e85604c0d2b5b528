#pragma once
// The floating-point control word of the calling thread, in the x87 layout:
// bits 0-5 mask the invalid, denormal, zero-divide, overflow, underflow and
// precision exceptions, bits 8-9 choose the precision, bits 10-11 the rounding.
// On x86-64 the SSE unit (MXCSR) follows the same exception masks and rounding,
// so a masked exception never traps in either unit. A thread started later
// begins with the control words of the thread that started it (Linux copies
// them on thread creation); the process starts with every exception masked.

#include <cstdint>

namespace kalvex {

// All six exceptions masked, 64-bit extended precision, rounding to nearest.
inline constexpr uint16_t kMaskedExtendedControlWord = 0x133F;

uint16_t Get8087CW();
void Set8087CW(uint16_t controlWord);

}  // namespace kalvex

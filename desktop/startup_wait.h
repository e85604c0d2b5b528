#pragma once
// The start-up pause that keeps the splash screen painted.

#include <cstdint>

namespace kalvex {

// Sleeps in steps of 10 ms, handling the pending user-interface events after each,
// until `ms` have passed on the tick count (also across its wrap-around) or the
// program is asked to end, then handles the pending events once more.
void WaitProcessingMessages(uint32_t ms);

}  // namespace kalvex

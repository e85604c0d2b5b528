#pragma once
// Waiting on the user-interface thread without freezing it.

#include <cstdint>
#include <functional>

namespace kalvex {

// Lets the calling (user-interface) thread handle its pending events, then sleeps `ms`.
void ProcessMessagesAndSleep(uint32_t ms);

// Replaces the sleep of ProcessMessagesAndSleep (tests move a test clock instead
// of waiting); an empty function restores the real sleep. Not thread-safe.
void SetSleepForTesting(std::function<void(uint32_t ms)> sleep);

}  // namespace kalvex

#pragma once
// The service's hidden message window, as the polling thread sees it: a queue that
// delivers posted messages in order on the service thread.

#include <cstdint>

namespace kalvex {

inline constexpr uint32_t WM_USER = 0x0400;
// The service re-creates its disk counters (posted at the start of every cycle).
inline constexpr uint32_t WM_RECREATEPERFORMANCECOUNTERS = WM_USER + 1;
// The service takes over the cycle's drive list (posted at the end of every cycle).
inline constexpr uint32_t WM_UPDATESMARTDRIVES = WM_USER + 2;

class IServiceWindow {
 public:
  virtual ~IServiceWindow() = default;
  // Queues the message and returns at once; safe from any thread.
  virtual void PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
};

}  // namespace kalvex

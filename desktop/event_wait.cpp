/*
 * Pumps pending Qt events, then sleeps, either for real or through a sleep that tests install.
 */
#include "desktop/event_wait.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

namespace kalvex {
namespace {

// A function-local static exists on first use, whatever the order of static initialization.
std::function<void(uint32_t)>& SleepOverride() {
  static std::function<void(uint32_t)> sleep;
  return sleep;
}

}  // namespace

void ProcessMessagesAndSleep(uint32_t ms) {
  QCoreApplication::processEvents();
  if (SleepOverride()) {
    SleepOverride()(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void SetSleepForTesting(std::function<void(uint32_t ms)> sleep) {
  SleepOverride() = std::move(sleep);
}

}  // namespace kalvex

#include "desktop/startup_wait.h"

#include <QCoreApplication>

#include "desktop/event_wait.h"
#include "desktop/termination_request.h"
#include "platform/base/tick_count.h"

namespace kalvex {

void WaitProcessingMessages(uint32_t ms) {
  const uint32_t start = GetTickCount();
  // The unsigned difference stays right when the counter wraps during the wait.
  while (static_cast<uint32_t>(GetTickCount() - start) < ms && !TerminationRequested())
    ProcessMessagesAndSleep(10);
  QCoreApplication::processEvents();
}

}  // namespace kalvex

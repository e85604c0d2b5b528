#pragma once
// What the automation objects need of the running service: its current drive list,
// its state, the polling thread, the disk counters and the web server switch.
// The service class implements it; one host is current per process.

#include <cstdint>
#include <memory>
#include <mutex>

#include "service/shared_drive.h"

namespace kalvex {

class TServiceThread;
class TDrivePerformanceCounters;

class IServiceHost {
 public:
  virtual ~IServiceHost() = default;
  // The first drive of the current list with that number, taken under the drive-list
  // lock; null when there is none. The caller's reference keeps the drive alive.
  virtual PSharedDrive GetSmartInstance(int32_t num) = 0;
  // The tick count at the end of the last polling cycle; 0 without a polling thread.
  virtual uint32_t LastUpdate() = 0;
  // True from the first hand-over of a drive list on.
  virtual bool isReady() = 0;
  // The polling thread, or null while there is none.
  virtual std::shared_ptr<TServiceThread> Thread() = 0;
  // The disk counters, or null while there are none.
  virtual std::shared_ptr<TDrivePerformanceCounters> PerfCounter() = 0;
  // Applies the Remote Monitor settings of ServiceConfig to the HTTP server.
  virtual void CheckWebServerStatus() = 0;
};

// The current host; null when none is set (the automation objects then answer as
// a service with no drive list, no thread and no counters).
std::shared_ptr<IServiceHost> CurrentServiceHost();
void SetServiceHost(std::shared_ptr<IServiceHost> host);

}  // namespace kalvex

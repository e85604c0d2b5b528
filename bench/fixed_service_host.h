#pragma once
// The service as the automation objects see it in the benchmarks: a fixed drive
// list of the installed machine, always ready, no polling thread, no counters.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "service/service_host.h"

namespace kalvex::bench {

class FixedHost : public IServiceHost {
 public:
  explicit FixedHost(TSmartDriveList drives) : drives_(std::move(drives)) {}
  PSharedDrive GetSmartInstance(int32_t num) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const PSharedDrive& drive : drives_) {
      if (drive->Drive.DriveNum() == num) return drive;
    }
    return nullptr;
  }
  uint32_t LastUpdate() override { return 1; }
  bool isReady() override { return true; }
  std::shared_ptr<TServiceThread> Thread() override { return nullptr; }
  std::shared_ptr<TDrivePerformanceCounters> PerfCounter() override { return nullptr; }
  void CheckWebServerStatus() override {}

 private:
  std::mutex mutex_;
  TSmartDriveList drives_;
};

// A drive of the installed machine, read as the polling thread reads it.
inline PSharedDrive BuildDrive(int number) {
  auto shared = std::make_shared<TSharedDrive>();
  shared->Drive.SetLanguage("EN");
  shared->Drive.SetDriveNum(number);
  shared->Drive.SetActive(true);
  return shared;
}

}  // namespace kalvex::bench

#pragma once
// Shared pieces of the service tests: fresh registry hives and folders, the sample
// machine, a test clock, a recording service window and a stand-in service host.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/tick_count.h"
#include "platform/machine/machine_source.h"
#include "platform/machine/simulated_machine.h"
#include "platform/system/service_event_log.h"
#include "service/service_config.h"
#include "service/service_folder.h"
#include "service/service_host.h"
#include "service/service_thread.h"
#include "service/service_window.h"
#include "tests/temp_folder.h"

namespace kalvex::test {

inline std::string SourcePath(const std::string& relative) {
  const char* root = getenv("KALVEX_SOURCE_DIR");
  return std::string(root != nullptr ? root : KALVEX_SOURCE_DIR) + "/" + relative;
}

inline std::shared_ptr<SimulatedMachine> SampleMachine() {
  static std::shared_ptr<SimulatedMachine> machine =
      SimulatedMachine::LoadFromFile(SourcePath("data/machines/sample.json"));
  return machine;
}

// Fresh hives for both registry roots and a fresh state folder, for the life of the object.
class ScopedRegistry {
 public:
  ScopedRegistry() {
    setenv("KALVEX_SYSTEM_REGISTRY", (folder_.Path() + "system").c_str(), 1);
    setenv("KALVEX_USER_REGISTRY", (folder_.Path() + "user").c_str(), 1);
    setenv("KALVEX_STATE_DIR", (folder_.Path() + "state").c_str(), 1);
  }

 private:
  TempFolder folder_;
};

// The event-log entries written while it lives, each as "source: text".
class EventLogCapture {
 public:
  EventLogCapture() {
    SetEventLogForTesting(
        [this](const std::string& source, TEventLogType, const std::string& text) {
          std::lock_guard<std::mutex> lock(mutex_);
          entries_.push_back(source + ": " + text);
        });
  }
  ~EventLogCapture() { SetEventLogForTesting(nullptr); }
  EventLogCapture(const EventLogCapture&) = delete;
  EventLogCapture& operator=(const EventLogCapture&) = delete;
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// A clock the test moves; installed for the life of the object.
class TestClock {
 public:
  explicit TestClock(uint32_t start) : now_(start) {
    SetTickCountSourceForTesting([this] { return now_.load(); });
  }
  ~TestClock() { SetTickCountSourceForTesting(nullptr); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
  void Set(uint32_t now) { now_ = now; }
  uint32_t Now() const { return now_; }

 private:
  std::atomic<uint32_t> now_;
};

// Waits on a predicate for at most a generous bound; the tests never assert on time.
inline bool WaitUntil(std::mutex& mutex, std::condition_variable& cv,
                      const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex);
  return cv.wait_for(lock, std::chrono::seconds(20), done);
}

// Records posted messages. With automatic hand-over it does what the service window
// does on WM_UPDATESMARTDRIVES: takes the drives into its list and re-arms the thread.
class RecordingWindow : public IServiceWindow {
 public:
  std::atomic<bool> AutoHandOver{true};

  void PostMessage(uint32_t msg, uintptr_t, intptr_t) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(msg);
      if (msg == WM_UPDATESMARTDRIVES) ++cycles_;
    }
    if (msg == WM_UPDATESMARTDRIVES && AutoHandOver) HandOver();
    cv_.notify_all();
  }

  // What the service window does with WM_UPDATESMARTDRIVES.
  void HandOver() {
    std::shared_ptr<TServiceThread> thread = WaitForThread();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      thread->UpdateSmartDrives(drives_);
      ++handOvers_;
    }
    thread->SmartDrivesUpdated();
    cv_.notify_all();
  }

  bool WaitForCycles(int count) {
    return WaitUntil(mutex_, cv_, [&] { return cycles_ >= count; });
  }
  bool WaitForHandOvers(int count) {
    return WaitUntil(mutex_, cv_, [&] { return handOvers_ >= count; });
  }
  int Cycles() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cycles_;
  }
  std::vector<uint32_t> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  TSmartDriveList Drives() {
    std::lock_guard<std::mutex> lock(mutex_);
    return drives_;
  }
  std::vector<int> DriveNumbers() {
    std::vector<int> numbers;
    for (const PSharedDrive& drive : Drives()) numbers.push_back(drive->Drive.DriveNum());
    return numbers;
  }
  void SetThread(std::shared_ptr<TServiceThread> thread) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      thread_ = std::move(thread);
    }
    cv_.notify_all();
  }

 private:
  // A cycle can end before the test has stored the thread it just created.
  std::shared_ptr<TServiceThread> WaitForThread() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return thread_ != nullptr; });
    return thread_;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<uint32_t> messages_;
  TSmartDriveList drives_;
  std::shared_ptr<TServiceThread> thread_;  // set once the thread exists
  int cycles_ = 0;
  int handOvers_ = 0;
};

// The service as the automation objects see it: a drive list, a state and a thread.
class StandInHost : public IServiceHost {
 public:
  PSharedDrive GetSmartInstance(int32_t num) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const PSharedDrive& drive : drives_) {
      if (drive->Drive.DriveNum() == num) return drive;
    }
    return nullptr;
  }
  uint32_t LastUpdate() override {
    std::shared_ptr<TServiceThread> thread = Thread();
    return thread ? thread->GetLastUpdate() : 0;
  }
  bool isReady() override { return ready_; }
  std::shared_ptr<TServiceThread> Thread() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_;
  }
  std::shared_ptr<TDrivePerformanceCounters> PerfCounter() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_;
  }
  void CheckWebServerStatus() override { ++webChecks; }

  void SetDrives(TSmartDriveList drives) {
    std::lock_guard<std::mutex> lock(mutex_);
    drives_ = std::move(drives);
    ready_ = true;
  }
  void SetThread(std::shared_ptr<TServiceThread> thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = std::move(thread);
  }
  void SetPerfCounter(std::shared_ptr<TDrivePerformanceCounters> counters) {
    std::lock_guard<std::mutex> lock(mutex_);
    counters_ = std::move(counters);
  }
  std::atomic<int> webChecks{0};

 private:
  std::mutex mutex_;
  TSmartDriveList drives_;
  std::shared_ptr<TServiceThread> thread_;
  std::shared_ptr<TDrivePerformanceCounters> counters_;
  std::atomic<bool> ready_{false};
};

// A drive of the installed machine, built as the polling thread builds it.
inline PSharedDrive BuildSharedDrive(int number, const std::string& language = "EN") {
  auto shared = std::make_shared<TSharedDrive>();
  shared->Drive.SetLanguage(language);
  shared->Drive.SetHealthCalculationMethod(hcm_simple);
  shared->Drive.SetAttributeDataBase(SourcePath("data/no-such-database.dat"));
  shared->Drive.SetDriveNum(number);
  shared->Drive.SetActive(true);
  return shared;
}

// The drives with these numbers, in this order.
inline TSmartDriveList BuildSharedDrives(const std::vector<int>& numbers) {
  TSmartDriveList drives;
  for (int number : numbers) drives.push_back(BuildSharedDrive(number));
  return drives;
}

}  // namespace kalvex::test

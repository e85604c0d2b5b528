#pragma once
// The disk activity counters: the share of time each physical disk spends
// reading and writing, one PDH query holding a read-time and a write-time
// counter per disk instance and for the total.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/machine/pdh.h"

namespace kalvex {

enum TCounterType { ct_driveread = 0, ct_drivewrite = 1 };

class TPerformanceCounter {
 public:
  // Adds the counter to the query and takes disk number and letters from the
  // path's instance ("0 C: D:", "1", "_Total").
  TPerformanceCounter(PDH_HQUERY hQuery, const std::string& path);
  ~TPerformanceCounter();
  TPerformanceCounter(const TPerformanceCounter&) = delete;
  TPerformanceCounter& operator=(const TPerformanceCounter&) = delete;

  // Reads the current rate; a failed read collects once, waits 300 ms and tries
  // again, and on a second failure keeps the previous value.
  void Update();

  const std::string& Path() const { return FPath; }
  void SetPath(const std::string& path) { FPath = path; }
  int32_t DeviceNum() const { return FDeviceNum; }  // -1 for the total instance
  const std::string& Driveletters() const { return FDriveLetters; }
  int32_t Value() const { return FValue; }
  TCounterType CounterType() const { return FCounterType; }
  void SetCounterType(TCounterType type) { FCounterType = type; }

 private:
  void ParseInstance();

  PDH_HQUERY FQuery;
  PDH_HCOUNTER FCounterHandle = PDH_INVALID_HCOUNTER;
  std::string FDriveLetters;
  std::string FPath;
  int32_t FDeviceNum = -1;
  int32_t FValue = 0;
  TCounterType FCounterType = ct_driveread;
};

// Thread-safe through Lock(): every method takes it, and a caller holds it across
// its own sequence of update, look-up and value reads.
class TDrivePerformanceCounters {
 public:
  // Opens the query and builds the wildcard paths; without a query there are no counters.
  TDrivePerformanceCounters();
  ~TDrivePerformanceCounters();
  TDrivePerformanceCounters(const TDrivePerformanceCounters&) = delete;
  TDrivePerformanceCounters& operator=(const TDrivePerformanceCounters&) = delete;

  // Replaces all counters by those of the disks present now (read counters
  // first), then UpdateAllCounters.
  void CreateCounters();
  // Collects and updates every counter, unless the last collection was 40 ms ago or less.
  void UpdateAllCounters();
  // The first counter of that disk number (-1: the total) and kind; nullptr when none.
  // The pointer is valid while the caller holds Lock() or until the next CreateCounters.
  TPerformanceCounter* GetCounterByDriveNum(int num, TCounterType ctype) const;
  int CounterCount() const;

  std::unique_lock<std::recursive_mutex> Lock() const;

 private:
  void ReadPhysicalDiskCounters(TCounterType ctype, const std::string& wildcardPath);

  PDH_HQUERY FQuery = PDH_INVALID_HQUERY;
  std::vector<std::unique_ptr<TPerformanceCounter>> FCounters;
  std::string strPathRead;
  std::string strPathWrite;
  uint32_t FLastTick = 0;
  mutable std::recursive_mutex lock_;
};

// Tests replace the 300 ms wait of a counter's retry; an empty function restores it.
void SetCounterRetrySleepForTesting(std::function<void(uint32_t ms)> sleep);

}  // namespace kalvex

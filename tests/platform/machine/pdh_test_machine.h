/*
 * Each test that builds a PdhTestBench gets this ActivityMachine as the current machine, a PDH
 * backend made by MakeMachinePdh, and a clock that returns the bench's tick field; the destructor
 * removes all three. ActivityMachine keeps drive descriptions and cumulative activity in two maps
 * keyed by drive number. One mutex guards both maps, so tests can change them while the PDH code
 * reads through the MachineSource methods.
 */
#pragma once
// A machine whose disk activity tests change between collections, and a test
// clock, installed for the life of the object together with a fresh PDH backend.

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/tick_count.h"
#include "platform/machine/machine_source.h"
#include "platform/machine/pdh.h"

namespace kalvex {

class ActivityMachine : public MachineSource {
 public:
  void AddDisk(int number, std::vector<char16_t> letters = {}) {
    std::lock_guard<std::mutex> lock(mutex_);
    MachineDrive drive;
    drive.number = number;
    for (char16_t letter : letters) {
      MachinePartition partition;
      partition.letter = letter;
      drive.partitions.push_back(partition);
    }
    drives_[number] = drive;
    // Adding a disk again replaces its description and restarts its times at zero.
    activity_[number] = {};
  }
  void RemoveDisk(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    drives_.erase(number);
    activity_.erase(number);
  }
  // The disk stays but reports no activity any more.
  void SilenceDisk(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    activity_.erase(number);
  }
  // Adds busy milliseconds to a disk's cumulative times.
  void Busy(int number, uint64_t readMs, uint64_t writeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] creates a zeroed entry, so calling Busy on a silenced disk gives it activity
    // again.
    activity_[number].readTimeMs += readMs;
    activity_[number].writeTimeMs += writeMs;
  }

  std::vector<int> DriveNumbers() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> numbers;
    // std::map iterates its keys in order, so numbers come out ascending whatever order the disks
    // were added in.
    for (const auto& entry : drives_) numbers.push_back(entry.first);
    return numbers;
  }
  std::optional<MachineDrive> Drive(int number) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = drives_.find(number);
    if (found == drives_.end()) return std::nullopt;
    return found->second;
  }
  std::optional<MachineDiskActivity> DiskActivity(int number) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = activity_.find(number);
    if (found == activity_.end()) return std::nullopt;
    return found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<int, MachineDrive> drives_;
  std::map<int, MachineDiskActivity> activity_;
};

struct PdhTestBench {
  PdhTestBench() : machine(std::make_shared<ActivityMachine>()) {
    SetMachineForTesting(machine);
    SetPdhForTesting(MakeMachinePdh());
    // The clock lambda reads tick through this, so it must be removed before the bench is
    // destroyed, which the destructor does first.
    SetTickCountSourceForTesting([this] { return tick; });
  }
  ~PdhTestBench() {
    SetTickCountSourceForTesting({});
    SetPdhForTesting(nullptr);
    SetMachineForTesting(nullptr);
  }

  std::shared_ptr<ActivityMachine> machine;
  // Starts at 100000; as a 32-bit value it wraps when a test adds past 0xFFFFFFFF.
  uint32_t tick = 100000;
};

}  // namespace kalvex

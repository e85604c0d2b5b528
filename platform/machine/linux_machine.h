#pragma once
// The computer's own disks, read from sysfs, the udev database, /proc/diskstats
// and, for S.M.A.R.T., the ATA drives themselves. Physical drive numbers count the
// whole disks in kernel order (see ListWholeDisks) and stay the same while the set
// of disks does. Partitions carry no drive letters: Linux has none.
//
// One polling cycle asks for every drive many times, so what is read is kept: the
// list of disks and their identity and layout for a few seconds, the S.M.A.R.T.
// sectors for two seconds. A layout is read again only when sysfs or udev show a
// change, so a disk whose table has to be read from the disk is not opened for it
// every few seconds. A drive in standby is not woken: it keeps its last
// reading, and one never read yet has no failure-prediction data until it wakes.
// Thread-safe.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/machine/linux_block_devices.h"
#include "platform/machine/linux_smart.h"
#include "platform/machine/linux_udev_db.h"
#include "platform/machine/machine_source.h"

namespace kalvex {

class LinuxMachine : public MachineSource {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Options {
    std::string root = "/";                    // where sys/, run/udev, proc/ and dev/ are found
    std::shared_ptr<SmartReader> smartReader;  // AtaSmartReader when null
    std::function<void(const std::string&)> notice;  // debug output and syslog when null
    std::function<TimePoint()> clock;                // the steady clock when null
  };

  // Said once when S.M.A.R.T. cannot be read for lack of rights.
  static const char* const kNoAccessNotice;

  explicit LinuxMachine(Options options);

  std::vector<int> DriveNumbers() const override;
  std::optional<MachineDrive> Drive(int number) const override;
  std::optional<MachineDiskActivity> DiskActivity(int number) const override;
  // Kept until the list of disks or an identity or layout read again differs.
  std::shared_ptr<const MachineDriveIndex> DriveIndex() const override;

 private:
  struct Disk {
    std::string name;
    std::string devNumber;
    bool mayHaveSmart = false;
    std::optional<MachineDrive> drive;       // identity and layout; none until read
    std::optional<LinuxBlockDevice> device;  // what `drive` was built from
    UdevProperties udev;
    TimePoint identityAt{};
    std::optional<MachineSmart> smart;
    bool smartTried = false;
    TimePoint smartAt{};
  };

  void RefreshList(TimePoint now) const;
  Disk* Find(int number) const;
  void RefreshIdentity(Disk& disk, int number, TimePoint now) const;
  void RefreshSmart(Disk& disk, TimePoint now) const;
  TimePoint Now() const;

  Options options_;
  mutable std::mutex mutex_;
  mutable std::vector<Disk> disks_;
  mutable TimePoint listedAt_{};
  mutable bool listed_ = false;
  mutable bool noticed_ = false;
  mutable std::shared_ptr<const MachineDriveIndex> index_;  // null: to be built
};

}  // namespace kalvex

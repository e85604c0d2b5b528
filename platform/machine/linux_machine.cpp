/*
 * Serves the machine's drives to MachineSource callers from a cache guarded by one mutex.
 * RefreshList keeps the ordered disk list for two seconds. Each disk's cached readings survive as
 * long as names and device numbers match position by position. RefreshIdentity rebuilds a drive
 * only when its sysfs or udev data changed, and RefreshSmart reads S.M.A.R.T. at most every two
 * seconds per disk. Any change to the list or to a drive drops index_, which DriveIndex rebuilds
 * on its next call.
 */
#include "platform/machine/linux_machine.h"

#include <syslog.h>

#include "platform/base/debug_output.h"
#include "platform/machine/linux_block_devices.h"
#include "platform/machine/linux_diskstats.h"
#include "platform/machine/linux_machine_identity.h"
#include "platform/machine/linux_machine_layout.h"
#include "platform/machine/linux_udev_db.h"
#include "platform/machine/machine_drive_index.h"

namespace kalvex {
namespace {

constexpr std::chrono::seconds kListFreshness{2};
constexpr std::chrono::seconds kIdentityFreshness{10};
constexpr std::chrono::seconds kSmartFreshness{2};

void LogNotice(const std::string& text) {
  OutputDebugString(text);
  // Passed as a "%s" argument so the notice text is never read as a format string.
  syslog(LOG_DAEMON | LOG_NOTICE, "%s", text.c_str());
}

bool Stale(LinuxMachine::TimePoint at, LinuxMachine::TimePoint now, std::chrono::seconds window) {
  // A time before the last reading also counts as stale, so a clock that moved backwards forces a
  // new read instead of freezing the cache.
  return now - at >= window || now < at;
}

}  // namespace

const char* const LinuxMachine::kNoAccessNotice =
    "S.M.A.R.T. data needs root rights to be read; the drives are listed without "
    "failure prediction data";

LinuxMachine::LinuxMachine(Options options) : options_(std::move(options)) {
  if (!options_.smartReader) options_.smartReader = std::make_shared<AtaSmartReader>();
  if (!options_.notice) options_.notice = LogNotice;
  if (!options_.clock) options_.clock = [] { return std::chrono::steady_clock::now(); };
}

LinuxMachine::TimePoint LinuxMachine::Now() const { return options_.clock(); }

// A disk keeps its cached readings while its name and device number stay.
void LinuxMachine::RefreshList(TimePoint now) const {
  if (listed_ && !Stale(listedAt_, now, kListFreshness)) return;
  std::vector<Disk> disks;
  bool same = listed_;
  std::vector<std::string> names = ListWholeDisks(options_.root);
  // Comparing sizes first keeps the per-position check below within disks_, and that check only
  // runs while same is still true.
  same = same && names.size() == disks_.size();
  for (size_t i = 0; i < names.size(); ++i) {
    Disk disk;
    disk.name = names[i];
    disk.devNumber = ReadSysfsText(options_.root + "/sys/block/" + names[i] + "/dev").value_or("");
    same = same && disks_[i].name == disk.name && disks_[i].devNumber == disk.devNumber;
    disks.push_back(std::move(disk));
  }
  // Only a changed list replaces disks_, dropping every cached drive and S.M.A.R.T. reading; an
  // unchanged list keeps them.
  if (!same) {
    disks_ = std::move(disks);
    index_.reset();
  }
  // Stamped even when nothing changed, so the next listing waits another full window.
  listedAt_ = now;
  listed_ = true;
}

LinuxMachine::Disk* LinuxMachine::Find(int number) const {
  if (number < 0 || size_t(number) >= disks_.size()) return nullptr;
  return &disks_[size_t(number)];
}

void LinuxMachine::RefreshIdentity(Disk& disk, int number, TimePoint now) const {
  if (disk.drive && !Stale(disk.identityAt, now, kIdentityFreshness)) return;
  disk.identityAt = now;
  std::optional<LinuxBlockDevice> device = ReadBlockDevice(options_.root, disk.name);
  // A vanished disk is dropped and the list marked unread, so the next call lists the disks anew
  // and later disks' numbers may shift.
  if (!device) {
    disk.drive.reset();
    index_.reset();
    listed_ = false;  // it has gone: list again on the next call
    return;
  }
  UdevProperties udev = ReadUdevProperties(options_.root, device->devNumber);
  // Unchanged sysfs and udev data keep the cached drive, so the layout is not read from the disk
  // again.
  if (disk.drive && disk.device == device && disk.udev == udev) return;
  MachineDrive drive;
  drive.number = number;
  FillIdentity(*device, udev, drive);
  drive.bytesPerSector = device->logicalBlockSize;
  // sysfs counts in 512-byte units whatever the logical block size, so 1000 sectors give 512000
  // bytes.
  drive.size = device->sizeSectors * 512;
  // With no medium (size 0) the layout is left empty instead of being read.
  DiskLayout layout = drive.size > 0 ? LinuxDiskLayout(options_.root, *device, udev) : DiskLayout{};
  drive.partitionStyle = layout.style;
  drive.partitions = std::move(layout.partitions);
  disk.mayHaveSmart = MayHaveAtaSmart(DetectBus(*device, udev)) && drive.size > 0;
  index_.reset();
  disk.drive = std::move(drive);
  disk.device = std::move(device);
  disk.udev = std::move(udev);
}

void LinuxMachine::RefreshSmart(Disk& disk, TimePoint now) const {
  if (!disk.mayHaveSmart) {
    disk.smart.reset();
    return;
  }
  if (disk.smartTried && !Stale(disk.smartAt, now, kSmartFreshness)) return;
  SmartReading reading = options_.smartReader->Read(options_.root + "/dev/" + disk.name);
  disk.smartTried = true;
  disk.smartAt = now;
  // A sleeping drive keeps its previous reading, or none if it was never read, and is not asked
  // again until the window passes.
  if (reading.status == SmartReadStatus::Asleep) return;
  disk.smart = reading.smart;
  // noticed_ makes the lack of rights reported only once per LinuxMachine.
  if (reading.status == SmartReadStatus::NoAccess && !noticed_) {
    noticed_ = true;
    options_.notice(kNoAccessNotice);
  }
}

std::vector<int> LinuxMachine::DriveNumbers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  RefreshList(Now());
  std::vector<int> numbers;
  for (size_t i = 0; i < disks_.size(); ++i) numbers.push_back(static_cast<int>(i));
  return numbers;
}

std::optional<MachineDrive> LinuxMachine::Drive(int number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  TimePoint now = Now();
  RefreshList(now);
  Disk* disk = Find(number);
  if (!disk) return std::nullopt;
  RefreshIdentity(*disk, number, now);
  if (!disk->drive) return std::nullopt;
  RefreshSmart(*disk, now);
  MachineDrive drive = *disk->drive;
  // The S.M.A.R.T. reading is attached to a copy; the cached drive does not keep it.
  drive.smart = disk->smart;
  return drive;
}

std::shared_ptr<const MachineDriveIndex> LinuxMachine::DriveIndex() const {
  std::lock_guard<std::mutex> lock(mutex_);
  TimePoint now = Now();
  RefreshList(now);
  // Every identity is refreshed first, because a changed drive resets index_ and a cached index
  // would otherwise outlive the change.
  for (size_t i = 0; i < disks_.size(); ++i) RefreshIdentity(disks_[i], static_cast<int>(i), now);
  if (index_) return index_;
  auto index = std::make_shared<MachineDriveIndex>();
  for (const Disk& disk : disks_) {
    if (disk.drive) index->Add(*disk.drive);
  }
  index_ = index;
  return index;
}

std::optional<MachineDiskActivity> LinuxMachine::DiskActivity(int number) const {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    RefreshList(Now());
    Disk* disk = Find(number);
    if (!disk) return std::nullopt;
    name = disk->name;
  }
  std::map<std::string, MachineDiskActivity> stats = ReadDiskStats(options_.root);
  auto it = stats.find(name);
  if (it == stats.end()) return std::nullopt;
  return it->second;
}

}  // namespace kalvex

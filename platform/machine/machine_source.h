#pragma once
// The machine whose drives the system watches. One source is chosen at start-up:
// the simulated machine named by $KALVEX_MACHINE (a JSON file), otherwise the
// computer's own disks. The device-control, WMI and disk-counter layers read
// everything through this interface, never from files of their own.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvex {

enum class MachinePartitionStyle { MBR = 0, GPT = 1, RAW = 2 };

struct MachinePartition {
  uint32_t number = 0;                 // the driver's partition number (1, 2, ...)
  int64_t offset = 0;                  // bytes from the start of the disk
  int64_t length = 0;                  // bytes
  uint8_t mbrType = 0;                 // MBR partition type byte (MBR disks)
  std::array<uint8_t, 16> typeGuid{};  // GPT partition type GUID in Windows byte order (GPT disks)
  char16_t letter = 0;                 // drive letter of the volume on it, 0 when none
};

struct MachineSmart {
  bool active = false;              // failure prediction enabled
  std::array<uint8_t, 512> data{};  // S.M.A.R.T. data sector
  std::array<uint8_t, 512> thresholds{};
};

struct MachineDrive {
  int number = 0;      // physical drive number
  std::string model;   // as Win32_DiskDrive reports it (" ATA Device" included)
  std::string serial;  // as WMI reports it (hex-encoded and pair-swapped, or plain)
  std::string firmware;
  std::string pnpDeviceId;
  uint32_t bytesPerSector = 512;
  int64_t size = 0;  // bytes; 0 for a reader without a medium
  MachinePartitionStyle partitionStyle = MachinePartitionStyle::RAW;
  std::vector<MachinePartition> partitions;  // in the driver's order (extended slots included)
  std::optional<MachineSmart> smart;         // none: no failure-prediction instance
};

// Cumulative activity of one disk, for the disk counters.
struct MachineDiskActivity {
  uint64_t readTimeMs = 0;   // time spent reading since an arbitrary origin
  uint64_t writeTimeMs = 0;  // time spent writing since the same origin
};

class MachineDriveIndex;

class MachineSource {
 public:
  virtual ~MachineSource() = default;
  // The physical drive numbers present, ascending.
  virtual std::vector<int> DriveNumbers() const = 0;
  // One drive as it is now; none when no drive has that number.
  virtual std::optional<MachineDrive> Drive(int number) const = 0;
  // Disk activity of one drive; none when the drive is missing or gives none.
  virtual std::optional<MachineDiskActivity> DiskActivity(int number) const = 0;
  // The drives' identities and layouts as they are now, for finding drives without
  // reading each (no S.M.A.R.T. data is read for it). This one reads every drive; a
  // source that can keep it overrides it.
  virtual std::shared_ptr<const MachineDriveIndex> DriveIndex() const;
};

// The source chosen at start-up (see above). Thread-safe. When $KALVEX_MACHINE names a
// file that cannot be loaded, every call on it raises Exception naming the file and the fault.
MachineSource& CurrentMachine();
// Tests and the demo install a source of their own; nullptr returns to the default choice.
void SetMachineForTesting(std::shared_ptr<MachineSource> source);

}  // namespace kalvex

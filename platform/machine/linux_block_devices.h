#pragma once
// The whole disks the kernel lists under <root>/sys/block and what sysfs says of
// them. Reads sysfs files only; never opens a device.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvex {

struct LinuxPartitionEntry {
  std::string name;         // kernel name, "sda1"
  std::string devNumber;    // "8:1"
  uint32_t number = 0;      // the kernel's partition number
  int64_t startSector = 0;  // in 512-byte units, as sysfs counts
  int64_t sizeSectors = 0;

  bool operator==(const LinuxPartitionEntry&) const = default;
};

struct LinuxBlockDevice {
  std::string name;       // kernel name, "sda"
  std::string devNumber;  // "8:0"
  std::string sysPath;    // the device's path below sys/devices, empty when unknown
  int64_t sizeSectors = 0;
  uint32_t logicalBlockSize = 512;
  std::string vendor;  // sysfs texts, trimmed; empty when sysfs has none
  std::string model;
  std::string revision;
  std::string serial;
  std::vector<LinuxPartitionEntry> partitions;  // ascending number

  bool operator==(const LinuxBlockDevice&) const = default;
};

// True for the kernel names of whole disks we watch (sd*, hd*, vd*, xvd*, nvme*n*,
// mmcblk*); loop, ram, zram, device-mapper, md, optical and the like are not.
bool IsWatchedDiskName(const std::string& name);

// Orders kernel names as the kernel hands them out: by kind, then sda..sdz, sdaa..,
// nvme2n1 before nvme10n1.
bool DiskNameLess(const std::string& a, const std::string& b);

// The watched whole disks under <root>/sys/block in DiskNameLess order; optical
// IDE drives are left out. Empty when the folder cannot be read.
std::vector<std::string> ListWholeDisks(const std::string& root);

// What sysfs says of one disk; none when it has vanished.
std::optional<LinuxBlockDevice> ReadBlockDevice(const std::string& root, const std::string& name);

// One sysfs attribute with blanks and control characters trimmed; none when unreadable.
std::optional<std::string> ReadSysfsText(const std::string& path);

}  // namespace kalvex

#pragma once
// Windows' binary answers to the disk geometry and layout requests, built from a
// machine drive (layouts as described in platform/device_control.h).

#include <cstdint>

#include "platform/machine/machine_source.h"

namespace kalvex {

// True for a partition that can hold a volume: not an unused slot, not an
// extended container (MBR 0x05, 0x0F), not a GPT entry with the zero type GUID.
bool PartitionHoldsVolume(const MachinePartition& partition, MachinePartitionStyle style);

// Cylinders of the 255-head, 63-sector geometry Windows reports for the size.
int64_t DiskCylinders(const MachineDrive& drive);

// Writes the 40-byte DISK_GEOMETRY_EX.
void WriteDiskGeometryEx(const MachineDrive& drive, uint8_t* out);

// 48 + 144 x the number of partition entries.
uint32_t DriveLayoutSize(const MachineDrive& drive);
// Writes DriveLayoutSize(drive) bytes of DRIVE_LAYOUT_INFORMATION_EX.
void WriteDriveLayoutEx(const MachineDrive& drive, uint8_t* out);

}  // namespace kalvex

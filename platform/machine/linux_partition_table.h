#pragma once
// Partition layouts in the form Windows' layout request reports them, built from
// what Linux knows of a disk or read from the partition table on the disk itself.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine_source.h"

namespace kalvex {

struct DiskLayout {
  MachinePartitionStyle style = MachinePartitionStyle::RAW;
  std::vector<MachinePartition> partitions;
};

// One of the four slots of the master boot record; type 0 is an unused slot.
struct MbrSlot {
  uint32_t number = 0;  // 0 for unused slots and extended containers
  uint8_t type = 0;
  int64_t offset = 0;  // bytes
  int64_t length = 0;
};

// A logical partition and the extended boot record that describes it.
struct MbrLogical {
  uint32_t number = 0;
  uint8_t type = 0;
  int64_t ebrOffset = 0;  // bytes
  int64_t offset = 0;
  int64_t length = 0;
};

// True for the MBR types of extended containers (0x05, 0x0F, 0x85).
bool IsExtendedMbrType(uint8_t type);

// The four primary slots, then four entries per extended boot record: its logical
// partition, the link to the next record (type 0x05) and two unused slots.
DiskLayout MbrLayout(const std::array<MbrSlot, 4>& slots, const std::vector<MbrLogical>& logicals);

// Reads `size` bytes at a byte offset of the disk; false when they cannot be read.
using DiskReader = std::function<bool(int64_t offset, uint8_t* out, size_t size)>;

// The MBR or GPT of a disk of `diskSize` bytes; RAW without partitions when the disk
// carries neither. Damaged tables are read as far as they are sound and never
// followed outside the disk.
DiskLayout ReadDiskLayout(const DiskReader& read, uint32_t sectorSize, int64_t diskSize);

// ReadDiskLayout over a device or image file; none when it cannot be opened or read.
std::optional<DiskLayout> ReadDiskLayoutFromFile(const std::string& path, uint32_t sectorSize,
                                                 int64_t diskSize);

}  // namespace kalvex

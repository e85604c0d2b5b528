/*
 * Builds a Linux disk's partition layout from udev records and sysfs extents, and falls back to
 * parsing the table on the device. LayoutFromUdev reads each partition's udev record and passes
 * the list to UdevGpt or UdevMbr according to the disk's ID_PART_TABLE_TYPE. When it gives none,
 * LinuxDiskLayout reads <root>/dev/<name> instead.
 */
#include "platform/machine/linux_machine_layout.h"

#include <algorithm>
#include <charconv>

#include "platform/machine/machine_guid.h"

namespace kalvex {
namespace {

// Sysfs counts start and size in 512-byte units whatever the logical block size is, and the udev
// extents are scaled the same way here.
constexpr int64_t kSysfsSector = 512;

struct UdevPartition {
  const LinuxPartitionEntry* entry;
  UdevProperties udev;
};

// Gives the non-negative integer value of a property. A base-16 value may carry a "0x" prefix.
// Empty text, trailing characters or a value that does not fit in int64_t give none.
std::optional<int64_t> UdevNumber(const UdevProperties& udev, const std::string& name, int base) {
  std::string text = UdevValue(udev, name);
  if (base == 16 && text.rfind("0x", 0) == 0) text.erase(0, 2);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

// The extended container's own record: the kernel shows it one or two sectors
// long, udev with its full extent.
void ExtendedExtent(const UdevPartition& partition, MbrSlot& slot) {
  std::optional<int64_t> offset = UdevNumber(partition.udev, "ID_PART_ENTRY_OFFSET", 10);
  std::optional<int64_t> size = UdevNumber(partition.udev, "ID_PART_ENTRY_SIZE", 10);
  if (offset && size) {
    slot.offset = *offset * kSysfsSector;
    slot.length = *size * kSysfsSector;
  }
}

std::optional<DiskLayout> UdevMbr(const std::vector<UdevPartition>& partitions) {
  std::array<MbrSlot, 4> slots;
  std::vector<MbrLogical> logicals;
  int64_t freeStart = 0;  // where the next extended boot record is taken to be
  for (const UdevPartition& partition : partitions) {
    std::optional<int64_t> type = UdevNumber(partition.udev, "ID_PART_ENTRY_TYPE", 16);
    // A single partition without a one-byte MBR type makes the whole udev layout unknown, so the
    // disk is read instead.
    if (!type || *type > 0xFF) return std::nullopt;
    const LinuxPartitionEntry& entry = *partition.entry;
    int64_t offset = entry.startSector * kSysfsSector, length = entry.sizeSectors * kSysfsSector;
    // Entries numbered 0 fall into neither branch and are dropped.
    if (entry.number >= 1 && entry.number <= 4) {
      MbrSlot& slot = slots[entry.number - 1];
      slot = {entry.number, uint8_t(*type), offset, length};
      if (IsExtendedMbrType(slot.type)) {
        ExtendedExtent(partition, slot);
        freeStart = slot.offset;
      }
    } else if (entry.number >= 5) {
      // Each logical's record is placed at the start of the free space before it. An extended
      // container at 1 MiB followed by logical 5 at 2 MiB gives logical 5 an ebrOffset of 1 MiB,
      // and the next logical's record starts where logical 5 ends. This only holds when
      // disk.partitions lists the logicals in order.
      logicals.push_back(
          {entry.number, uint8_t(*type), std::min(freeStart, offset), offset, length});
      freeStart = offset + length;
    }
  }
  return MbrLayout(slots, logicals);
}

std::optional<DiskLayout> UdevGpt(const std::vector<UdevPartition>& partitions) {
  DiskLayout layout{MachinePartitionStyle::GPT, {}};
  for (const UdevPartition& partition : partitions) {
    std::optional<MachineGuid> type =
        ParseMachineGuid(UdevValue(partition.udev, "ID_PART_ENTRY_TYPE"));
    if (!type) return std::nullopt;
    MachinePartition entry;
    entry.number = partition.entry->number;
    entry.typeGuid = *type;
    entry.offset = partition.entry->startSector * kSysfsSector;
    entry.length = partition.entry->sizeSectors * kSysfsSector;
    layout.partitions.push_back(entry);
  }
  return layout;
}

}  // namespace

std::optional<DiskLayout> LayoutFromUdev(const std::string& root, const LinuxBlockDevice& disk,
                                         const UdevProperties& diskUdev) {
  std::string table = UdevValue(diskUdev, "ID_PART_TABLE_TYPE");
  // When udev has no record for the disk, none is returned, so the table is read from the disk
  // itself.
  if (diskUdev.empty()) return std::nullopt;
  if (table.empty() && disk.partitions.empty()) return DiskLayout{};
  // An unknown table type, or partitions under no table type, are also left to the on-disk reader.
  if (table != "dos" && table != "gpt") return std::nullopt;
  std::vector<UdevPartition> partitions;
  for (const LinuxPartitionEntry& entry : disk.partitions) {
    partitions.push_back({&entry, ReadUdevProperties(root, entry.devNumber)});
  }
  return table == "gpt" ? UdevGpt(partitions) : UdevMbr(partitions);
}

DiskLayout LinuxDiskLayout(const std::string& root, const LinuxBlockDevice& disk,
                           const UdevProperties& diskUdev) {
  if (std::optional<DiskLayout> layout = LayoutFromUdev(root, disk, diskUdev)) return *layout;
  // The byte size comes from sysfs's 512-byte sector count, and it bounds every read of the table.
  int64_t size = disk.sizeSectors * kSysfsSector;
  std::string device = root + "/dev/" + disk.name;
  if (std::optional<DiskLayout> layout =
          ReadDiskLayoutFromFile(device, disk.logicalBlockSize, size)) {
    return *layout;
  }
  return DiskLayout{};
}

}  // namespace kalvex

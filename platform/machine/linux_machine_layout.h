#pragma once
// The partition layout of a Linux disk: from the udev database and sysfs offsets,
// which never touch the disk, else from the table on the disk when it can be read.

#include <optional>
#include <string>

#include "platform/machine/linux_block_devices.h"
#include "platform/machine/linux_partition_table.h"
#include "platform/machine/linux_udev_db.h"

namespace kalvex {

// The layout udev describes; none when udev does not know the disk's table or one
// of its partitions. Where the extended boot records are not known, each is taken
// to open the free space before its logical partition.
std::optional<DiskLayout> LayoutFromUdev(const std::string& root, const LinuxBlockDevice& disk,
                                         const UdevProperties& diskUdev);

// LayoutFromUdev, else the table read from <root>/dev/<name>, else RAW without partitions.
DiskLayout LinuxDiskLayout(const std::string& root, const LinuxBlockDevice& disk,
                           const UdevProperties& diskUdev);

}  // namespace kalvex

#pragma once
// How Windows would name a Linux disk: the model, serial number, firmware and PNP
// device id that Win32_DiskDrive reports.

#include <string>

#include "platform/machine/linux_block_devices.h"
#include "platform/machine/linux_udev_db.h"
#include "platform/machine/machine_source.h"

namespace kalvex {

enum class LinuxBus { Ata, Scsi, Usb, Nvme, Virtio, Xen, Mmc };

LinuxBus DetectBus(const LinuxBlockDevice& disk, const UdevProperties& udev);

// True for the buses whose drives may answer ATA S.M.A.R.T. commands.
bool MayHaveAtaSmart(LinuxBus bus);

// The serial number as WMI reports an ATA drive's: hexadecimal text of the
// characters with each pair exchanged, which the drive model decodes back.
std::string WmiSerialText(const std::string& serial);

// Fills model, serial, firmware and PNP device id of the drive with that number.
void FillIdentity(const LinuxBlockDevice& disk, const UdevProperties& udev, MachineDrive& drive);

}  // namespace kalvex

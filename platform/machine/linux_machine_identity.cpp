/*
 * Turns what sysfs and udev say of a Linux disk into Windows-style identity texts: a model name, a
 * hex serial, the firmware and a PNP device id. DetectBus picks the bus from the kernel name, udev
 * and the sysfs path. That bus then decides how the model and the device id are assembled. udev
 * values mostly take precedence over sysfs ones, while USB and NVMe models take sysfs's text
 * first. FillIdentity is the entry point and reads drive.number, which must be set before it is
 * called.
 */
#include "platform/machine/linux_machine_identity.h"

#include <cctype>
#include <cstdio>

#include "platform/text/text_compare.h"

namespace kalvex {
namespace {

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Joins with one blank and leaves out an empty side, so Join("", "X") is "X" rather than " X".
std::string Join(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + " " + second;
}

// A udev text: the escaped form when there is one, else the plain one with its
// underscores turned back into blanks.
std::string UdevText(const UdevProperties& udev, const std::string& name) {
  std::string encoded = UdevValue(udev, name + "_ENC");
  if (!encoded.empty()) return DecodeUdevText(encoded);
  std::string plain = UdevValue(udev, name);
  // The plain form writes blanks as '_', so "ABC_123" reads back as "ABC 123".
  for (char& c : plain) c = c == '_' ? ' ' : c;
  return Trim(plain);
}

std::string FirstOf(const std::string& preferred, const std::string& fallback) {
  return preferred.empty() ? fallback : preferred;
}

std::string ModelName(const LinuxBlockDevice& disk, const UdevProperties& udev) {
  return FirstOf(UdevText(udev, "ID_MODEL"), disk.model);
}

std::string VendorName(const LinuxBlockDevice& disk, const UdevProperties& udev) {
  return FirstOf(UdevText(udev, "ID_VENDOR"), disk.vendor);
}

std::string WmiModel(const LinuxBlockDevice& disk, const UdevProperties& udev, LinuxBus bus) {
  switch (bus) {
    case LinuxBus::Ata:
      return ModelName(disk, udev) + " ATA Device";
    case LinuxBus::Scsi:
      return Join(VendorName(disk, udev), ModelName(disk, udev)) + " SCSI Disk Device";
    // USB takes sysfs vendor and model first and udev's only when those are empty.
    case LinuxBus::Usb:  // the bridge's inquiry data, as Windows shows it
      return Join(FirstOf(disk.vendor, VendorName(disk, udev)),
                  FirstOf(disk.model, ModelName(disk, udev))) +
             " USB Device";
    case LinuxBus::Nvme:
      return FirstOf(disk.model, ModelName(disk, udev));
    case LinuxBus::Virtio:
      // The udev or sysfs model, else a fixed name.
      return FirstOf(ModelName(disk, udev), "Virtio Block Device");
    case LinuxBus::Xen:
      return "Xen Virtual Block Device";
    case LinuxBus::Mmc:
      // With no sysfs model the result is just "SD Memory Card".
      return Join(disk.model, "SD Memory Card");
  }
  return disk.model;
}

// A PNP id part: upper case, blanks as "_", nothing a WQL pattern would read specially.
std::string PnpPart(const std::string& text) {
  std::string part;
  for (unsigned char c : text) {
    // Every character not kept becomes '_': "ab c%" gives "AB_C_".
    bool kept = std::isalnum(c) || c == '-' || c == '.' || c == '/' || c == '+';
    part += kept ? static_cast<char>(std::toupper(c)) : '_';
  }
  return part;
}

const char* BusName(LinuxBus bus) {
  switch (bus) {
    case LinuxBus::Virtio:
      return "Virtio";
    case LinuxBus::Xen:
      return "Xen";
    case LinuxBus::Mmc:
      return "MMC";
    default:
      return "";
  }
}

uint32_t Fnv1a(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// Fixed width, so that no disk's id is the start of another's (WMI finds the
// failure-prediction instance by the id followed by "%").
std::string InstancePart(const LinuxBlockDevice& disk, const std::string& serial, int number) {
  char text[32];
  // The hash covers the sysfs path, kernel name and serial, so two disks with the same serial on
  // different paths get different ids; drive number 3 ends the text in "&0&000003".
  std::snprintf(text, sizeof text, "%08X&0&%06d",
                Fnv1a(disk.sysPath + "|" + disk.name + "|" + serial), number & 0xFFFFF);
  return text;
}

std::string PnpDeviceId(const LinuxBlockDevice& disk, const UdevProperties& udev, LinuxBus bus,
                        const std::string& serial, int number) {
  std::string instance = InstancePart(disk, serial, number);
  std::string model = ModelName(disk, udev);
  switch (bus) {
    case LinuxBus::Usb:
      return "USBSTOR\\DISK&VEN_" + PnpPart(disk.vendor) + "&PROD_" + PnpPart(disk.model) +
             "&REV_" + PnpPart(disk.revision) + "\\" + instance;
    case LinuxBus::Nvme:
      return "SCSI\\DISK&VEN_NVME&PROD_" + PnpPart(model) + "\\5&" + instance;
    case LinuxBus::Ata: {
      // The ATA model is split at its first blank: "ABC 123 X" gives VEN_ABC and PROD_123_X, and a
      // model with no blank gets an empty vendor.
      size_t blank = model.find(' ');
      std::string vendor = blank == std::string::npos ? "" : model.substr(0, blank);
      std::string product = blank == std::string::npos ? model : model.substr(blank + 1);
      return "SCSI\\DISK&VEN_" + PnpPart(vendor) + "&PROD_" + PnpPart(product) + "\\4&" + instance;
    }
    case LinuxBus::Scsi:
      return "SCSI\\DISK&VEN_" + PnpPart(VendorName(disk, udev)) + "&PROD_" + PnpPart(model) +
             "\\4&" + instance;
    default:  // virtual and card disks: sysfs has no inquiry vendor for them
      return "SCSI\\DISK&VEN_" + PnpPart(BusName(bus)) + "&PROD_" +
             PnpPart(WmiModel(disk, udev, bus)) + "\\4&" + instance;
  }
}

}  // namespace

LinuxBus DetectBus(const LinuxBlockDevice& disk, const UdevProperties& udev) {
  const std::string& name = disk.name;
  // Kernel-name prefixes decide first, so udev and the sysfs path are consulted only for other
  // names.
  if (name.rfind("nvme", 0) == 0) return LinuxBus::Nvme;
  if (name.rfind("vd", 0) == 0) return LinuxBus::Virtio;
  if (name.rfind("xvd", 0) == 0) return LinuxBus::Xen;
  if (name.rfind("mmcblk", 0) == 0) return LinuxBus::Mmc;
  std::string bus = UdevValue(udev, "ID_BUS");
  // USB is checked before ATA, so a USB disk counts as USB even when its vendor reads "ATA" or its
  // path also contains "/ata".
  if (bus == "usb" || Contains(disk.sysPath, "/usb")) return LinuxBus::Usb;
  if (bus == "ata" || disk.vendor == "ATA" || Contains(disk.sysPath, "/ata")) return LinuxBus::Ata;
  if (name.rfind("hd", 0) == 0) return LinuxBus::Ata;
  return LinuxBus::Scsi;
}

// Only ATA, SCSI and USB disks may answer ATA S.M.A.R.T.; NVMe, virtual and card disks are never
// tried.
bool MayHaveAtaSmart(LinuxBus bus) {
  return bus == LinuxBus::Ata || bus == LinuxBus::Scsi || bus == LinuxBus::Usb;
}

std::string WmiSerialText(const std::string& serial) {
  std::string swapped = Trim(serial);
  // Blanks and non-printable characters become '_' before the swap.
  for (char& c : swapped) c = (c > 32 && c < 127) ? c : '_';
  // Swaps each pair of characters, leaving an odd last one in place, then writes each byte as two
  // lowercase hex digits: "AB1" becomes "BA1" and then "424131".
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : swapped) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

void FillIdentity(const LinuxBlockDevice& disk, const UdevProperties& udev, MachineDrive& drive) {
  LinuxBus bus = DetectBus(disk, udev);
  // The udev short serial wins over sysfs's, and the raw serial, not its hex form, feeds the PNP
  // id hash.
  std::string serial = FirstOf(UdevValue(udev, "ID_SERIAL_SHORT"), disk.serial);
  drive.model = WmiModel(disk, udev, bus);
  drive.serial = WmiSerialText(serial);
  drive.firmware = FirstOf(UdevValue(udev, "ID_REVISION"), disk.revision);
  drive.pnpDeviceId = PnpDeviceId(disk, udev, bus, serial, drive.number);
}

}  // namespace kalvex

/*
 * Four WMI classes answered from the machine's drives: disk drives, logical-disk-to-partition
 * links and two failure-prediction tables. Each class is a table of properties whose getters
 * render one instance as WMI text. Each class also has an instance builder, which makes one
 * instance per drive, per drive with SMART data, or per lettered volume partition, and each
 * instance points into the drive list it was built from. Optional narrowing functions map a
 * condition on a key property to the few drive numbers it can select, consulting the drive index
 * only when needed. Geometry is derived from the cylinder count with 255 heads and 63 sectors per
 * track.
 */
#include "platform/machine/wmi_classes.h"

#include <unistd.h>

#include <cctype>
#include <charconv>

#include "platform/machine/machine_drive_index.h"
#include "platform/machine/machine_layout.h"
#include "platform/machine/wql_match.h"

namespace kalvex {
namespace {

WmiValue Text(std::string text) { return {false, std::move(text)}; }
WmiValue Integer(int64_t value) { return {false, std::to_string(value)}; }
WmiValue Boolean(bool value) { return {false, value ? "True" : "False"}; }
// The text is still "NULL" so a row can be printed without checking isNull.
WmiValue Null() { return {true, "NULL"}; }

// 512 numbers joined by '|', e.g. "0|5|255|..."; the reservation allows up to three digits plus a
// bar for each.
std::string JoinBytes(const std::array<uint8_t, 512>& bytes) {
  std::string text;
  text.reserve(bytes.size() * 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += '|';
    text += std::to_string(bytes[i]);
  }
  return text;
}

// A drive of size zero counts as having no medium, and its geometry properties then read NULL.
bool HasMedium(const MachineDrive& drive) { return drive.size > 0; }

WmiValue GeometryValue(const MachineDrive& drive, int64_t value) {
  return HasMedium(drive) ? Integer(value) : Null();
}

constexpr std::string_view kDeviceIdPrefix = "\\\\.\\PHYSICALDRIVE";

std::string DeviceId(const MachineDrive& drive) {
  return std::string(kDeviceIdPrefix) + std::to_string(drive.number);
}

// `text` as std::to_string writes a drive number, or none.
std::optional<int> DriveNumberText(std::string_view text) {
  int number = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars must consume the whole text, so "12a" fails, and negative numbers are refused.
  if (error != std::errc() || end != text.data() + text.size() || number < 0) return std::nullopt;
  if (text != std::to_string(number)) return std::nullopt;  // "+1", "01"
  return number;
}

WmiDriveNarrowing OneDriveOrNone(std::optional<int> number) {
  return number ? std::vector<int>{*number} : std::vector<int>{};
}

// DeviceID and Name compare as texts: only "\\.\PHYSICALDRIVE<n>" can equal one.
WmiDriveNarrowing NarrowByDeviceId(const WqlCondition& condition, WmiDriveLookup&) {
  // A LIKE cannot be narrowed here, so every drive stays a candidate. A Boolean literal never
  // equals a text, so it selects none.
  if (condition.op != WqlOperator::Equals) return std::nullopt;
  if (condition.value.kind == WqlLiteralKind::Boolean) return std::vector<int>{};
  std::string_view text = condition.value.text;
  // The prefix alone, or any other prefix, selects no drive; "\\.\PHYSICALDRIVE3" selects {3},
  // while "\\.\PHYSICALDRIVE03" selects none.
  if (text.size() <= kDeviceIdPrefix.size() ||
      !WqlSameText(text.substr(0, kDeviceIdPrefix.size()), kDeviceIdPrefix)) {
    return std::vector<int>{};
  }
  return OneDriveOrNone(DriveNumberText(text.substr(kDeviceIdPrefix.size())));
}

WmiDriveNarrowing NarrowByIndex(const WqlCondition& condition, WmiDriveLookup&) {
  if (condition.op != WqlOperator::Equals) return std::nullopt;
  if (condition.value.kind == WqlLiteralKind::Boolean) return std::vector<int>{};
  int64_t value = -1;
  const std::string& text = condition.value.text;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A text that is not a whole integer, e.g. "2.5", selects no drive. A number with no such drive
  // is dropped later when the drives are read.
  if (error != std::errc() || end != text.data() + text.size()) return std::vector<int>{};
  if (value < 0 || value > INT32_MAX) return std::vector<int>{};
  return std::vector<int>{static_cast<int>(value)};
}

// The instance name is the PNP device id followed by "_0".
WmiDriveNarrowing NarrowByInstanceName(const WqlCondition& condition, WmiDriveLookup& lookup) {
  if (condition.op != WqlOperator::Like) return std::nullopt;
  // Unlike DeviceID, only LIKE narrows here and equality does not.
  return lookup.Index().MatchPnpDeviceIds(condition.value.text, "_0");
}

// Link instances exist only for drives with a lettered partition, so the others are never read.
WmiDriveNarrowing LetteredDrives(WmiDriveLookup& lookup) { return lookup.Index().LetteredDrives(); }

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && WqlSameText(text.substr(0, prefix.size()), prefix);
}

// What Windows reports for the bus the PNP id names: SATA behind the standard
// controller driver as "IDE", NVMe as "SCSI", USB mass storage as "USB".
std::string InterfaceType(const MachineDrive& drive) {
  // The USB prefix is checked before the NVMe pattern, so it takes precedence; anything else
  // reports "IDE".
  if (StartsWithText(drive.pnpDeviceId, "USBSTOR\\")) return "USB";
  if (WqlLike(drive.pnpDeviceId, "%NVME%")) return "SCSI";
  return "IDE";
}

int VolumePartitionCount(const MachineDrive& drive) {
  int count = 0;
  for (const MachinePartition& partition : drive.partitions) {
    // The bool adds 1 for each volume-holding partition under the drive's partition style.
    count += PartitionHoldsVolume(partition, drive.partitionStyle);
  }
  return count;
}

// For example, 1000 cylinders give 1000*255*63 = 16,065,000 sectors; at 512 bytes per sector the
// Size property is 8,225,280,000.
int64_t TotalSectors(const MachineDrive& drive) { return DiskCylinders(drive) * 255 * 63; }

std::vector<WmiInstance> DriveInstances(const std::vector<MachineDrive>& drives) {
  std::vector<WmiInstance> instances;
  // The instances hold addresses of elements of drives, which must outlive them and stay unmoved.
  for (const MachineDrive& drive : drives) instances.push_back({&drive, nullptr, 0});
  return instances;
}

std::vector<WmiInstance> SmartInstances(const std::vector<MachineDrive>& drives) {
  std::vector<WmiInstance> instances;
  for (const MachineDrive& drive : drives) {
    if (drive.smart) instances.push_back({&drive, nullptr, 0});
  }
  return instances;
}

std::vector<WmiInstance> LetteredPartitions(const std::vector<MachineDrive>& drives) {
  std::vector<WmiInstance> instances;
  for (const MachineDrive& drive : drives) {
    // The index counts every volume-holding partition, lettered or not, so a lettered volume after
    // an unlettered one is "Partition #1".
    int index = 0;
    for (const MachinePartition& partition : drive.partitions) {
      if (!PartitionHoldsVolume(partition, drive.partitionStyle)) continue;
      if (partition.letter) instances.push_back({&drive, &partition, index});
      ++index;
    }
  }
  return instances;
}

std::string ObjectPath(const std::string& classAndKey) {
  // For example, "\\PC1\root\cimv2:Win32_LogicalDisk.DeviceID=\"C:\"".
  return "\\\\" + WmiComputerName() + "\\root\\cimv2:" + classAndKey;
}

WmiValue Antecedent(const WmiInstance& i) {
  return Text(ObjectPath("Win32_DiskPartition.DeviceID=\"Disk #" + std::to_string(i.drive->number) +
                         ", Partition #" + std::to_string(i.partitionIndex) + "\""));
}

WmiValue Dependent(const WmiInstance& i) {
  // The letter is narrowed to one char; LetteredPartitions only yields partitions whose letter is
  // nonzero.
  return Text(ObjectPath("Win32_LogicalDisk.DeviceID=\"" +
                         std::string(1, static_cast<char>(i.partition->letter)) + ":\""));
}

// Valid only for instances from SmartInstances, which skips drives without SMART data.
const MachineSmart& Smart(const WmiInstance& i) { return *i.drive->smart; }

const WmiClass& DiskDriveClass() {
  static const WmiClass kClass{
      "root\\CIMV2",
      "Win32_DiskDrive",
      {
          {"Availability", WmiKind::Integer, [](const WmiInstance&) { return Null(); }},
          {"BytesPerSector", WmiKind::Integer,
           [](const WmiInstance& i) { return GeometryValue(*i.drive, i.drive->bytesPerSector); }},
          {"Capabilities", WmiKind::IntegerArray, [](const WmiInstance&) { return Text("3|4"); }},
          {"Caption", WmiKind::Text, [](const WmiInstance& i) { return Text(i.drive->model); }},
          {"ConfigManagerErrorCode", WmiKind::Integer,
           [](const WmiInstance&) { return Integer(0); }},
          {"Description", WmiKind::Text, [](const WmiInstance&) { return Text("Disk drive"); }},
          {"DeviceID", WmiKind::Text, [](const WmiInstance& i) { return Text(DeviceId(*i.drive)); },
           NarrowByDeviceId},
          {"FirmwareRevision", WmiKind::Text,
           [](const WmiInstance& i) { return Text(i.drive->firmware); }},
          {"Index", WmiKind::Integer, [](const WmiInstance& i) { return Integer(i.drive->number); },
           NarrowByIndex},
          {"InterfaceType", WmiKind::Text,
           [](const WmiInstance& i) { return Text(InterfaceType(*i.drive)); }},
          {"Manufacturer", WmiKind::Text,
           [](const WmiInstance&) { return Text("(Standard disk drives)"); }},
          {"MediaLoaded", WmiKind::Boolean,
           [](const WmiInstance& i) { return Boolean(HasMedium(*i.drive)); }},
          {"MediaType", WmiKind::Text,
           [](const WmiInstance&) { return Text("Fixed hard disk media"); }},
          {"Model", WmiKind::Text, [](const WmiInstance& i) { return Text(i.drive->model); }},
          {"Name", WmiKind::Text, [](const WmiInstance& i) { return Text(DeviceId(*i.drive)); },
           NarrowByDeviceId},
          {"Partitions", WmiKind::Integer,
           [](const WmiInstance& i) { return Integer(VolumePartitionCount(*i.drive)); }},
          {"PNPDeviceID", WmiKind::Text,
           [](const WmiInstance& i) { return Text(i.drive->pnpDeviceId); }},
          {"SectorsPerTrack", WmiKind::Integer,
           [](const WmiInstance& i) { return GeometryValue(*i.drive, 63); }},
          {"SerialNumber", WmiKind::Text,
           [](const WmiInstance& i) { return Text(i.drive->serial); }},
          // Windows reports the size of the whole cylinders, a little below the capacity.
          {"Size", WmiKind::Integer,
           [](const WmiInstance& i) {
             return GeometryValue(*i.drive, TotalSectors(*i.drive) * i.drive->bytesPerSector);
           }},
          {"Status", WmiKind::Text, [](const WmiInstance&) { return Text("OK"); }},
          {"TotalCylinders", WmiKind::Integer,
           [](const WmiInstance& i) { return GeometryValue(*i.drive, DiskCylinders(*i.drive)); }},
          {"TotalHeads", WmiKind::Integer,
           [](const WmiInstance& i) { return GeometryValue(*i.drive, 255); }},
          {"TotalSectors", WmiKind::Integer,
           [](const WmiInstance& i) { return GeometryValue(*i.drive, TotalSectors(*i.drive)); }},
          {"TotalTracks", WmiKind::Integer,
           [](const WmiInstance& i) {
             return GeometryValue(*i.drive, DiskCylinders(*i.drive) * 255);
           }},
          {"TracksPerCylinder", WmiKind::Integer,
           [](const WmiInstance& i) { return GeometryValue(*i.drive, 255); }},
      },
      DriveInstances};
  return kClass;
}

const WmiClass& LogicalDiskToPartitionClass() {
  static const WmiClass kClass{
      "root\\CIMV2",
      "Win32_LogicalDiskToPartition",
      {
          {"Antecedent", WmiKind::Reference, Antecedent},
          {"Dependent", WmiKind::Reference, Dependent},
          {"EndingAddress", WmiKind::Integer,
           [](const WmiInstance& i) {
             // The last byte is inclusive: offset 1048576 with length 1048576 ends at 2097151.
             return Integer(i.partition->offset + i.partition->length - 1);
           }},
          {"StartingAddress", WmiKind::Integer,
           [](const WmiInstance& i) { return Integer(i.partition->offset); }},
      },
      LetteredPartitions,
      LetteredDrives};
  return kClass;
}

WmiValue SmartActive(const WmiInstance& i) { return Boolean(Smart(i).active); }
WmiValue SmartInstanceName(const WmiInstance& i) { return Text(i.drive->pnpDeviceId + "_0"); }

const WmiClass& FailurePredictDataClass() {
  static const WmiClass kClass{
      "root\\WMI",
      "MSStorageDriver_FailurePredictData",
      {
          {"Active", WmiKind::Boolean, SmartActive},
          {"InstanceName", WmiKind::Text, SmartInstanceName, NarrowByInstanceName},
          {"Length", WmiKind::Integer, [](const WmiInstance&) { return Integer(512); }},
          {"VendorSpecific", WmiKind::IntegerArray,
           [](const WmiInstance& i) { return Text(JoinBytes(Smart(i).data)); }},
      },
      SmartInstances};
  return kClass;
}

const WmiClass& FailurePredictThresholdsClass() {
  static const WmiClass kClass{
      "root\\WMI",
      "MSStorageDriver_FailurePredictThresholds",
      {
          {"Active", WmiKind::Boolean, SmartActive},
          {"InstanceName", WmiKind::Text, SmartInstanceName, NarrowByInstanceName},
          {"VendorSpecific", WmiKind::IntegerArray,
           [](const WmiInstance& i) { return Text(JoinBytes(Smart(i).thresholds)); }},
      },
      SmartInstances};
  return kClass;
}

std::string ReadComputerName() {
  char buffer[256] = {};
  // The size passed leaves the last byte zero, so the buffer stays terminated even for a truncated
  // name. A failed or empty result falls back to "LOCALHOST".
  if (gethostname(buffer, sizeof buffer - 1) != 0 || !buffer[0]) return "LOCALHOST";
  std::string name(buffer);
  name = name.substr(0, name.find('.'));  // WMI paths carry the NetBIOS-style short name
  // For example, "pc1.lan" becomes "PC1".
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

const MachineDriveIndex& WmiDriveLookup::Index() {
  // Fetched at most once per lookup, and only when a narrowing asks for it; a query that narrows
  // by number alone never fetches the index.
  if (!index_) index_ = CurrentMachine().DriveIndex();
  return *index_;
}

const WmiClass* FindWmiClass(std::string_view name) {
  // The four class names are distinct, so the order only decides the search sequence.
  for (const WmiClass* wmiClass : {&DiskDriveClass(), &LogicalDiskToPartitionClass(),
                                   &FailurePredictDataClass(), &FailurePredictThresholdsClass()}) {
    if (WqlSameText(wmiClass->name, name)) return wmiClass;
  }
  return nullptr;
}

const std::string& WmiComputerName() {
  // Computed once on first use; initialization of the local static is thread-safe under C++11.
  static const std::string name = ReadComputerName();
  return name;
}

}  // namespace kalvex

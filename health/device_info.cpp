/*
 * Reads one physical drive into a TDeviceInfo. The constructor opens \\.\PhysicalDrive<n>
 * read-only and fills the geometry; only if that succeeds does it mark the object valid. It then
 * optionally asks WMI for model, firmware and serial, builds the partition list from the drive
 * layout, and optionally asks WMI for each partition's drive letter. Finally it sorts the list and
 * adds the gaps between partitions. Geometry and layout records are decoded from raw byte buffers
 * at fixed offsets.
 */
#include "health/device_info.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "health/partition_gaps.h"
#include "health/serial_number.h"
#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/machine/device_control.h"
#include "platform/machine/wmi_query.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {
namespace {

constexpr uint32_t kStyleMbr = 0;
constexpr uint32_t kStyleGpt = 1;

// Restores the process error mode and closes the device on every way out.
class DeviceSession {
 public:
  // SEM_FAILCRITICALERRORS stops the system from showing critical-error dialogs while the drive is
  // probed; the previous mode is kept for the destructor to restore.
  DeviceSession() : previous_mode_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
  ~DeviceSession() {
    Close();
    SetErrorMode(previous_mode_);
  }
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  bool Open(const std::string& deviceName) {
    handle_ = CreateFileW(Utf8ToUtf16(deviceName), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, 0);
    return handle_ != INVALID_HANDLE_VALUE;
  }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  HANDLE Handle() const { return handle_; }

 private:
  DWORD previous_mode_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

template <typename T>
T ReadAt(const std::vector<uint8_t>& buffer, size_t offset) {
  T value;
  // memcpy reads the field at any alignment within the byte buffer; the caller must keep offset +
  // sizeof(T) inside the buffer.
  std::memcpy(&value, buffer.data() + offset, sizeof value);
  return value;
}

std::string GuidText(const std::vector<uint8_t>& buffer, size_t offset) {
  const uint8_t* g = buffer.data() + offset;
  char text[40];
  // The first three GUID fields are read as integers and the last eight bytes printed in stored
  // order, giving the 38-character braced form.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                ReadAt<uint32_t>(buffer, offset), ReadAt<uint16_t>(buffer, offset + 4),
                ReadAt<uint16_t>(buffer, offset + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                g[15]);
  return text;
}

bool IsZeroGuid(const std::vector<uint8_t>& buffer, size_t offset) {
  for (size_t i = 0; i < 16; ++i) {
    if (buffer[offset + i] != 0) return false;
  }
  return true;
}

// The layout entry at `offset` as a map entry; null for unused slots, extended
// containers, zero GPT types and unknown styles.
std::unique_ptr<TDevicePartitionInformation> LayoutEntry(const std::vector<uint8_t>& buffer,
                                                         size_t offset, const TDeviceInfo* device) {
  // Offsets follow the extended partition record: style at 0, start at 8, length at 16, number at
  // 24 and the style-specific type at 32.
  auto entry = std::make_unique<TDevicePartitionInformation>(device);
  entry->SetValid(true);
  entry->SetPartitionStyle(ReadAt<uint32_t>(buffer, offset));
  entry->SetStartingOffset(ReadAt<int64_t>(buffer, offset + 8));
  entry->SetLen(ReadAt<int64_t>(buffer, offset + 16));
  entry->SetNumber(ReadAt<uint32_t>(buffer, offset + 24));
  if (entry->PartitionStyle() == kStyleMbr) {
    uint8_t type = buffer[offset + 32];
    entry->SetPartitionType(type);
    if (type == 0 || type == 0x05 || type == 0x0F) return nullptr;
    return entry;
  }
  if (entry->PartitionStyle() == kStyleGpt && !IsZeroGuid(buffer, offset + 32)) {
    entry->SetPartitionTypeGUID(GuidText(buffer, offset + 32));
    return entry;
  }
  return nullptr;
}

// Asks with growing buffers until the layout fits; false on any other error.
bool RequestLayout(HANDLE device, std::vector<uint8_t>& buffer) {
  for (DWORD n = 4;; ++n) {
    // Leaves room for the header plus n + 1 records: 5 on the first try, then one more after each
    // ERROR_INSUFFICIENT_BUFFER.
    DWORD size = kDriveLayoutHeaderSize + kPartitionInformationExSize * (n + 1);
    buffer.assign(size, 0);
    DWORD returned = 0;
    if (DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), size,
                        &returned, nullptr)) {
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  }
}

// Text of a reference value after its first `="`, without any double quotes.
std::string ReferenceKey(const std::string& value) {
  size_t at = value.find("=\"");
  // Win32_DiskPartition.DeviceID="Disk #0, Partition #1" gives Disk #0, Partition #1; a value
  // without =" is kept whole.
  std::string key = at == std::string::npos ? value : value.substr(at + 2);
  std::erase(key, '"');
  return key;
}

// The letter a link row gives to a partition of drive `diskPrefix`; none when the
// row links another drive's partition or names no volume.
std::optional<char16_t> LinkedLetter(const std::vector<std::string>& names,
                                     const std::vector<std::string>& row,
                                     const std::string& diskPrefix) {
  std::optional<char16_t> letter;
  for (size_t i = 0; i < names.size() && i < row.size(); ++i) {
    if (LowerCase(names[i]) != "antecedent") continue;
    // The prefix ends in a comma, so "disk #1," does not match the partitions of disk #10.
    if (!LowerCase(ReferenceKey(row[i])).starts_with(diskPrefix)) continue;
    for (size_t j = 0; j < names.size() && j < row.size(); ++j) {
      if (LowerCase(names[j]) != "dependent") continue;
      std::u16string volume = Utf8ToUtf16(ReferenceKey(row[j]));
      // A dependent key such as C: yields the letter C; when several dependent columns are
      // present, the last nonempty one wins.
      if (!volume.empty()) letter = volume[0];
    }
  }
  return letter;
}

}  // namespace

TDeviceInfo::TDeviceInfo(int number, bool extendedInfos)
    : FDeviceName("\\\\.\\PhysicalDrive" + std::to_string(number)), FDeviceNumber(number) {
  DeviceSession session;
  // Without a readable device or a positive disk size, the constructor returns before FValid is
  // set and with no partitions.
  if (!session.Open(FDeviceName) || !ReadGeometry(session.Handle())) return;
  FValid = true;
  OutputDebugString("GetDeviceInfos");
  // WQL string literals escape backslashes, so the DeviceID value is written with each backslash
  // doubled.
  if (extendedInfos) GetDeviceInfos("\\\\\\\\.\\\\PHYSICALDRIVE" + std::to_string(number));
  OutputDebugString("GetDeviceInfos fertig");
  uint32_t layoutStyle = kStyleMbr;
  ReadLayout(session.Handle(), layoutStyle);
  // Drive letters are looked up after ReadLayout because they are attached to the partitions it
  // creates.
  if (extendedInfos) UpdateDriveLetters();
  session.Close();
  kalvex::SortPartitions(FPartitions);
  // The sector size is passed only for an MBR layout; a GPT layout passes 0.
  AddPartitionGaps(FPartitions, this, layoutStyle == kStyleMbr ? FGeometry.BytesPerSector : 0,
                   FGeometry.DiskSize);
  FCapacity = FGeometry.DiskSize;
}

const TDevicePartitionInformation& TDeviceInfo::GetPartition(int index) const {
  // Indexes outside 0..PartitionCount()-1 raise a list index error instead of reading past the
  // list.
  if (index < 0 || index >= PartitionCount()) RaiseListIndexError(index);
  return *FPartitions[static_cast<size_t>(index)];
}

bool TDeviceInfo::ReadGeometry(intptr_t device) {
  std::vector<uint8_t> buffer(kDiskGeometryExSize);
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, buffer.data(),
                       kDiskGeometryExSize, &returned, nullptr)) {
    return false;
  }
  // Offsets follow the extended geometry record: cylinders at 0, media type at 8, tracks per
  // cylinder at 12, sectors per track at 16, bytes per sector at 20 and disk size at 24.
  FGeometry.Cylinders = ReadAt<int64_t>(buffer, 0);
  FGeometry.MediaType = ReadAt<uint32_t>(buffer, 8);
  FGeometry.TracksPerCylinder = ReadAt<uint32_t>(buffer, 12);
  FGeometry.SectorsPerTrack = ReadAt<uint32_t>(buffer, 16);
  FGeometry.BytesPerSector = ReadAt<uint32_t>(buffer, 20);
  FGeometry.DiskSize = ReadAt<int64_t>(buffer, 24);
  // A zero or negative size counts as a failed read, so the constructor leaves the object invalid.
  return FGeometry.DiskSize > 0;
}

// Without a layout the map gets no partitions and the layout style stays MBR.
void TDeviceInfo::ReadLayout(intptr_t device, uint32_t& layoutStyle) {
  std::vector<uint8_t> buffer;
  bool haveLayout = RequestLayout(device, buffer);
  OutputDebugString("ERzeuge Paritionsabbild");
  if (!haveLayout) return;
  layoutStyle = ReadAt<uint32_t>(buffer, 0);
  // The header holds the layout style at 0 and the record count at 4, and the records start after
  // kDriveLayoutHeaderSize.
  uint32_t count = ReadAt<uint32_t>(buffer, 4);
  for (uint32_t i = 0; i < count; ++i) {
    size_t offset = kDriveLayoutHeaderSize + size_t{kPartitionInformationExSize} * i;
    // A count larger than the buffer holds stops the walk instead of reading past the buffer's
    // end.
    if (offset + kPartitionInformationExSize > buffer.size()) break;
    if (auto entry = LayoutEntry(buffer, offset, this)) FPartitions.push_back(std::move(entry));
  }
}

void TDeviceInfo::GetDeviceInfos(const std::string& deviceId) {
  WmiTable table;
  int found = WmiQuery(".", "root\\CIMV2",
                       "SELECT * FROM Win32_DiskDrive WHERE DeviceID =\"" + deviceId + "\"", table);
  FModelName.clear();
  FFirmware.clear();
  // Row 0 of the table holds column names and row 1 the values of the first matching drive; names
  // are compared in lower case.
  if (found > 0 && table.size() > 1) {
    const auto& names = table[0];
    const auto& values = table[1];
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
      std::string name = LowerCase(names[i]);
      if (name == "firmwarerevision") FFirmware = values[i];
      if (name == "caption") FModelName = values[i];
      if (name == "serialnumber") FSerial = values[i];
    }
  }
  FSerial = DecodeHexSerial(FSerial);
}

void TDeviceInfo::UpdateDriveLetters() {
  OutputDebugString("UpdateDriveLetters");
  std::string diskPrefix = "disk #" + std::to_string(FDeviceNumber) + ",";
  for (const auto& entry : FPartitions) {
    if (!entry->Valid()) continue;
    WmiTable table;
    // The partition is matched by its byte range with an inclusive end: start 1048576 and length
    // 104857600 give EndingAddress 105906175.
    std::string wql = "SELECT * FROM Win32_LogicalDiskToPartition WHERE StartingAddress=" +
                      std::to_string(entry->StartingOffset()) + " AND EndingAddress=" +
                      std::to_string(entry->StartingOffset() + entry->Len() - 1);
    WmiQuery(".", "root\\CIMV2", wql, table);
    // Every row after the names that links to this drive sets the letter, so the last such row
    // wins.
    for (size_t row = 1; row < table.size(); ++row) {
      if (auto letter = LinkedLetter(table[0], table[row], diskPrefix)) {
        entry->SetDriveLetter(*letter);
      }
    }
  }
  OutputDebugString("UpdateDriveLetters fertig");
}

}  // namespace kalvex

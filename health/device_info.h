#pragma once
// TDeviceInfo: one physical drive as the disk driver sees it - geometry, capacity
// and a partition map from the first usable byte to the end of the disk, with
// unallocated gaps as entries of their own. Built completely by its constructor.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kalvex {

class TDeviceInfo;

// DISK_GEOMETRY_EX as the geometry request returns it.
struct TDiskGeometryEx {
  int64_t Cylinders = 0;
  uint32_t MediaType = 0;
  uint32_t TracksPerCylinder = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t BytesPerSector = 0;
  int64_t DiskSize = 0;
};

// One entry of the map: a partition (Valid) or an unallocated gap.
class TDevicePartitionInformation {
 public:
  explicit TDevicePartitionInformation(const TDeviceInfo* device) : FDevice(device) {}

  int64_t StartingOffset() const { return FStartingOffset; }
  void SetStartingOffset(int64_t v) { FStartingOffset = v; }
  int64_t Len() const { return FLen; }
  void SetLen(int64_t v) { FLen = v; }
  uint32_t Number() const { return FNumber; }
  void SetNumber(uint32_t v) { FNumber = v; }
  uint32_t PartitionStyle() const { return FPartitionStyle; }  // 0 MBR, 1 GPT, 2 RAW
  void SetPartitionStyle(uint32_t v) { FPartitionStyle = v; }
  char16_t DriveLetter() const { return FDriveLetter; }  // 0 when the partition has none
  void SetDriveLetter(char16_t v) { FDriveLetter = v; }
  bool Valid() const { return FValid; }
  void SetValid(bool v) { FValid = v; }
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" for GPT partitions, else empty.
  const std::string& PartitionTypeGUID() const { return FpartitionGUID; }
  void SetPartitionTypeGUID(const std::string& v) { FpartitionGUID = v; }
  uint16_t PartitionType() const { return FPartitionType; }  // MBR type byte, else 0
  void SetPartitionType(uint16_t v) { FPartitionType = v; }
  const TDeviceInfo* Device() const { return FDevice; }

 private:
  int64_t FStartingOffset = 0;
  uint32_t FNumber = 0;
  int64_t FLen = 0;
  uint32_t FPartitionStyle = 0;
  char16_t FDriveLetter = 0;
  bool FValid = false;
  const TDeviceInfo* FDevice;
  std::string FpartitionGUID;
  uint16_t FPartitionType = 0;
};

using TPartitionList = std::vector<std::unique_ptr<TDevicePartitionInformation>>;

class TDeviceInfo {
 public:
  // Reads the drive. A drive that cannot be opened or reports no size gives Valid() false;
  // with extendedInfos, model, serial, firmware and drive letters come from WMI, whose
  // errors leave the constructor.
  TDeviceInfo(int number, bool extendedInfos);
  TDeviceInfo(const TDeviceInfo&) = delete;
  TDeviceInfo& operator=(const TDeviceInfo&) = delete;

  int PartitionCount() const { return static_cast<int>(FPartitions.size()); }
  // A position outside 0..PartitionCount()-1 raises a list index error.
  const TDevicePartitionInformation& GetPartition(int index) const;
  const TDiskGeometryEx& Geometry() const { return FGeometry; }
  bool Valid() const { return FValid; }
  const std::string& DeviceName() const { return FDeviceName; }
  int DeviceNumber() const { return FDeviceNumber; }
  const std::string& Modelname() const { return FModelName; }
  const std::string& Serial() const { return FSerial; }
  const std::string& Firmware() const { return FFirmware; }
  int64_t Capacity() const { return FCapacity; }

  // Fills the letter of every partition entry from WMI.
  void UpdateDriveLetters();

 private:
  bool ReadGeometry(intptr_t device);
  void ReadLayout(intptr_t device, uint32_t& layoutStyle);
  void GetDeviceInfos(const std::string& deviceId);

  TPartitionList FPartitions;
  TDiskGeometryEx FGeometry;
  bool FValid = false;
  std::string FModelName;
  std::string FDeviceName;
  int64_t FCapacity = 0;
  int FDeviceNumber = 0;
  std::string FSerial;
  std::string FFirmware;
};

// The sort order of the map: -1, 0 or 1 as a starts before, with or after b.
int ComparePartitionOffsets(const TDevicePartitionInformation& a,
                            const TDevicePartitionInformation& b);

}  // namespace kalvex

/*
 * Produces the byte images Windows returns for the disk geometry and drive layout requests of a
 * MachineDrive, writing little-endian fields at fixed offsets through Put. Callers size the layout
 * buffer with DriveLayoutSize before WriteDriveLayoutEx fills it. The buffer holds a 48-byte
 * header from WriteLayoutHeader, then one 144-byte entry per partition whose style-specific part
 * comes from WriteMbrEntry or WriteGptEntry. Disk signatures and GPT ids are hashes of the drive's
 * pnpDeviceId and serial, so repeated calls give the same bytes.
 */
#include "platform/machine/machine_layout.h"

#include <cstring>
#include <string_view>

#include "platform/machine/machine_guid.h"

namespace kalvex {
namespace {

constexpr uint32_t kFixedMedia = 12;
constexpr uint32_t kTracksPerCylinder = 255;
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint32_t kGptMaxPartitions = 128;

// Writes the low bytes of value, least significant first: Put(out, 0x1234, 2) stores 0x34, then
// 0x12.
void Put(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put32(uint8_t* out, uint32_t value) { Put(out, value, 4); }
void Put64(uint8_t* out, int64_t value) { Put(out, static_cast<uint64_t>(value), 8); }

uint64_t Fnv1a(std::string_view text, uint64_t seed) {
  uint64_t hash = 14695981039346656037ull ^ seed;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// Signatures and ids a real disk carries; derived from the drive so that they stay
// the same from one reading to the next.
MachineGuid DerivedGuid(const MachineDrive& drive, uint32_t salt) {
  // The first eight bytes hash the pnpDeviceId and the last eight the serial, each with its own
  // salt, so the same drive and salt always give the same GUID.
  MachineGuid guid{};
  Put(guid.data(), Fnv1a(drive.pnpDeviceId, salt), 8);
  Put(guid.data() + 8, Fnv1a(drive.serial, salt + 0x9E3779B9u), 8);
  guid[7] = static_cast<uint8_t>((guid[7] & 0x0F) | 0x40);  // version 4
  guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);  // variant 1
  return guid;
}

// The name Windows gives the common GPT partition types; empty for the others.
std::u16string_view GptPartitionName(const MachineGuid& type) {
  static const struct {
    const char* guid;
    std::u16string_view name;
  } kNames[] = {
      {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", u"EFI system partition"},
      {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", u"Microsoft reserved partition"},
      {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", u"Basic data partition"},
  };
  for (const auto& entry : kNames) {
    if (ParseMachineGuid(entry.guid) == type) return entry.name;
  }
  return {};
}

void WriteLayoutHeader(const MachineDrive& drive, uint8_t* out) {
  Put32(out, static_cast<uint32_t>(drive.partitionStyle));
  Put32(out + 4, static_cast<uint32_t>(drive.partitions.size()));
  if (drive.partitionStyle == MachinePartitionStyle::MBR) {
    Put32(out + 8, static_cast<uint32_t>(Fnv1a(drive.pnpDeviceId, 0)));  // Signature
  } else if (drive.partitionStyle == MachinePartitionStyle::GPT) {
    MachineGuid diskId = DerivedGuid(drive, 0);
    std::memcpy(out + 8, diskId.data(), diskId.size());
    // The protective MBR and primary table come first, the backup table last.
    int64_t first = 34 * int64_t(drive.bytesPerSector);
    int64_t usable = drive.size - first - 33 * int64_t(drive.bytesPerSector);
    Put64(out + 24, first);
    Put64(out + 32, usable > 0 ? usable : 0);
    Put32(out + 40, kGptMaxPartitions);
  }
}

void WriteMbrEntry(const MachineDrive& drive, const MachinePartition& partition, uint8_t* out) {
  out[32] = partition.mbrType;
  out[34] = partition.mbrType != 0;  // RecognizedPartition
  // Counts the sectors before the partition: offset 1048576 on 512-byte sectors gives 2048.
  Put32(out + 36, static_cast<uint32_t>(partition.offset / drive.bytesPerSector));
}

void WriteGptEntry(const MachineDrive& drive, const MachinePartition& partition, uint8_t* out) {
  std::memcpy(out + 32, partition.typeGuid.data(), 16);
  // A zero type marks an unused entry, which keeps a zero partition id. Other entries hash with
  // salt number + 1, so partition 1 uses salt 2, apart from the disk id's salt 0.
  if (partition.typeGuid != MachineGuid{}) {
    MachineGuid id = DerivedGuid(drive, partition.number + 1);
    std::memcpy(out + 48, id.data(), 16);
  }
  std::u16string_view name = GptPartitionName(partition.typeGuid);
  // At most 36 UTF-16 units are written at offset 72; types without a known name leave the name
  // zeroed.
  for (size_t i = 0; i < name.size() && i < 36; ++i) Put(out + 72 + 2 * i, name[i], 2);
}

}  // namespace

bool PartitionHoldsVolume(const MachinePartition& partition, MachinePartitionStyle style) {
  switch (style) {
    case MachinePartitionStyle::MBR:
      return partition.mbrType != 0 && partition.mbrType != 0x05 && partition.mbrType != 0x0F;
    case MachinePartitionStyle::GPT:
      return partition.typeGuid != MachineGuid{};
    default:
      return false;
  }
}

int64_t DiskCylinders(const MachineDrive& drive) {
  // With 512-byte sectors one cylinder is 8225280 bytes, so a 500107862016-byte disk has 60801
  // cylinders and the remainder is dropped.
  return drive.size / (int64_t(kTracksPerCylinder) * kSectorsPerTrack * drive.bytesPerSector);
}

void WriteDiskGeometryEx(const MachineDrive& drive, uint8_t* out) {
  // Only 32 of the 40 bytes are written; the memset leaves the last eight at zero.
  std::memset(out, 0, 40);
  Put64(out, DiskCylinders(drive));
  Put32(out + 8, kFixedMedia);
  Put32(out + 12, kTracksPerCylinder);
  Put32(out + 16, kSectorsPerTrack);
  Put32(out + 20, drive.bytesPerSector);
  Put64(out + 24, drive.size);
}

uint32_t DriveLayoutSize(const MachineDrive& drive) {
  return 48 + 144 * static_cast<uint32_t>(drive.partitions.size());
}

void WriteDriveLayoutEx(const MachineDrive& drive, uint8_t* out) {
  // The whole buffer is zeroed first, so every field not written below, including every header
  // field a RAW disk skips, reads as 0.
  std::memset(out, 0, DriveLayoutSize(drive));
  WriteLayoutHeader(drive, out);
  uint8_t* entry = out + 48;
  for (const MachinePartition& partition : drive.partitions) {
    Put32(entry, static_cast<uint32_t>(drive.partitionStyle));
    Put64(entry + 8, partition.offset);
    Put64(entry + 16, partition.length);
    Put32(entry + 24, partition.number);
    if (drive.partitionStyle == MachinePartitionStyle::MBR) WriteMbrEntry(drive, partition, entry);
    if (drive.partitionStyle == MachinePartitionStyle::GPT) WriteGptEntry(drive, partition, entry);
    entry += 144;
  }
}

}  // namespace kalvex

/*
 * Reads S.M.A.R.T. sectors through libatasmart, either from a live device or from a saved blob.
 * Both paths open an SkDisk owned by a DiskHandle. ReadingOf then splits the disk's blob into
 * identify, data and threshold sectors and copies them into a MachineSmart.
 */
#include "platform/machine/linux_smart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <stddef.h>  // atasmart.h uses size_t without declaring it

#include <atasmart.h>

namespace kalvex {
namespace {

// Frees the SkDisk on every return path once the handle goes out of scope.
struct DiskFree {
  void operator()(SkDisk* disk) const { sk_disk_free(disk); }
};
using DiskHandle = std::unique_ptr<SkDisk, DiskFree>;

constexpr size_t kSector = 512;

struct BlobSectors {
  const uint8_t* identify = nullptr;
  const uint8_t* data = nullptr;
  const uint8_t* thresholds = nullptr;
};

// libatasmart's blob: chunks of a four-letter tag, a big-endian 32-bit length and
// that many bytes.
BlobSectors SplitBlob(const uint8_t* blob, size_t size) {
  BlobSectors sectors;
  for (size_t at = 0; at + 8 <= size;) {
    uint32_t length = uint32_t(blob[at + 4]) << 24 | uint32_t(blob[at + 5]) << 16 |
                      uint32_t(blob[at + 6]) << 8 | blob[at + 7];
    // The length is compared with the bytes left instead of summing at + 8 + length, so a huge
    // length cannot wrap around. A truncated chunk ends the scan.
    if (length > size - at - 8) break;
    const uint8_t* body = blob + at + 8;
    // Chunks shorter than a sector are ignored, and when a tag repeats, the last chunk wins.
    if (length >= kSector) {
      if (std::memcmp(blob + at, "IDFY", 4) == 0) sectors.identify = body;
      if (std::memcmp(blob + at, "SMDT", 4) == 0) sectors.data = body;
      if (std::memcmp(blob + at, "SMTH", 4) == 0) sectors.thresholds = body;
    }
    at += 8 + length;
  }
  return sectors;
}

// Identify word 85, bit 0: the S.M.A.R.T. feature set is enabled.
bool SmartEnabled(const uint8_t* identify) { return identify && (identify[85 * 2] & 1); }

// The returned pointers point into the disk's blob, so they are used while the handle is still
// open.
BlobSectors SectorsOf(SkDisk* disk) {
  const void* blob = nullptr;
  size_t size = 0;
  if (sk_disk_get_blob(disk, &blob, &size) < 0 || !blob) return {};
  return SplitBlob(static_cast<const uint8_t*>(blob), size);
}

bool SmartAvailable(SkDisk* disk) {
  SkBool available = FALSE;
  return sk_disk_smart_is_available(disk, &available) >= 0 && available;
}

// What an opened disk holds, once its data has been read (or restored from a blob).
SmartReading ReadingOf(SkDisk* disk) {
  if (!SmartAvailable(disk)) return {SmartReadStatus::Unsupported, std::nullopt};
  BlobSectors sectors = SectorsOf(disk);
  MachineSmart smart;
  smart.active = SmartEnabled(sectors.identify);
  // A drive with the feature set off still counts as a successful reading, with `active` false and
  // zeroed data.
  if (!smart.active) return {SmartReadStatus::Read, smart};
  if (!sectors.data) return {SmartReadStatus::Failed, std::nullopt};
  std::memcpy(smart.data.data(), sectors.data, kSector);
  if (sectors.thresholds) std::memcpy(smart.thresholds.data(), sectors.thresholds, kSector);
  return {SmartReadStatus::Read, smart};
}

SmartReadStatus OpenFailure(int error) {
  // EPERM while running as root is not a permission problem, so it counts as unsupported.
  if (error == EACCES || (error == EPERM && geteuid() != 0)) return SmartReadStatus::NoAccess;
  return SmartReadStatus::Unsupported;
}

}  // namespace

SmartReading AtaSmartReader::Read(const std::string& devicePath) {
  SkDisk* opened = nullptr;
  if (sk_disk_open(devicePath.c_str(), &opened) < 0 || !opened) {
    return {OpenFailure(errno), std::nullopt};
  }
  DiskHandle disk(opened);
  // When the power mode cannot be asked (some USB bridges), the drive is read anyway.
  SkBool awake = TRUE;
  if (sk_disk_check_sleep_mode(disk.get(), &awake) >= 0 && !awake) {
    return {SmartReadStatus::Asleep, std::nullopt};
  }
  if (!SmartAvailable(disk.get())) return {SmartReadStatus::Unsupported, std::nullopt};
  // Data is read from the drive only when the identify sector shows the feature set enabled.
  // ReadingOf then takes every sector from the refreshed blob.
  if (SmartEnabled(SectorsOf(disk.get()).identify) && sk_disk_smart_read_data(disk.get()) < 0) {
    return {SmartReadStatus::Failed, std::nullopt};
  }
  return ReadingOf(disk.get());
}

SmartReading SmartFromBlob(const void* blob, size_t size) {
  SkDisk* opened = nullptr;
  // Opening with a null path gives a disk object without a device, into which the blob is
  // restored.
  if (!blob || size == 0 || sk_disk_open(nullptr, &opened) < 0 || !opened) {
    return {SmartReadStatus::Failed, std::nullopt};
  }
  DiskHandle disk(opened);
  if (sk_disk_set_blob(disk.get(), blob, size) < 0) return {SmartReadStatus::Failed, std::nullopt};
  return ReadingOf(disk.get());
}

}  // namespace kalvex

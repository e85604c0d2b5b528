#pragma once
// Reading the S.M.A.R.T. data and threshold sectors of ATA drives (directly
// attached or behind a SCSI/ATA translation) through libatasmart.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/machine/machine_source.h"

namespace kalvex {

enum class SmartReadStatus {
  Read,         // `smart` holds what the drive reported
  Asleep,       // the drive is in standby; it was not woken to be read
  NoAccess,     // the device may not be opened (reading needs root)
  Unsupported,  // no S.M.A.R.T. here: not an ATA drive, or the feature set is missing
  Failed,       // the drive did not answer the reading
};

struct SmartReading {
  SmartReadStatus status = SmartReadStatus::Unsupported;
  std::optional<MachineSmart> smart;
};

// Abstract so that the machine can be tested without drives. Thread-safe.
class SmartReader {
 public:
  virtual ~SmartReader() = default;
  // Reads the device at `devicePath` (e.g. "/dev/sda") once.
  virtual SmartReading Read(const std::string& devicePath) = 0;
};

// The reader for real drives.
class AtaSmartReader : public SmartReader {
 public:
  SmartReading Read(const std::string& devicePath) override;
};

// The sectors held by a libatasmart blob (identify sector, S.M.A.R.T. data and
// thresholds), taken through libatasmart as a real reading takes them. `active` is
// set when the identify sector shows the feature set supported and enabled.
// Unsupported when the identify sector lacks the feature set, Failed when the blob
// has no data sector or libatasmart refuses it.
SmartReading SmartFromBlob(const void* blob, size_t size);

}  // namespace kalvex

#pragma once
// A drive object shared between the polling thread, the service's drive list and
// the automation calls: it lives until the last holder lets it go, and its own
// mutex is held while anyone sets its language or reads its data.

#include <memory>
#include <mutex>
#include <vector>

#include "health/smart_drive.h"

namespace kalvex {

struct TSharedDrive {
  TSmartDrive Drive;
  std::mutex Mutex;
};

using PSharedDrive = std::shared_ptr<TSharedDrive>;
using TSmartDriveList = std::vector<PSharedDrive>;

}  // namespace kalvex

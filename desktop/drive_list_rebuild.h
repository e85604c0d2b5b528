#pragma once
// The rebuild of the drive list: every drive number the service holds becomes a
// row, a jump-list task and part of the overall status level.

#include <cstdint>
#include <functional>
#include <string>

#include "desktop/drive_list_model.h"
#include "desktop/jump_list.h"

namespace kalvex {

inline constexpr int32_t kHighestDriveNumber = 255;

struct TRebuildOutcome {
  bool Connected = false;  // the test connection could be made
  int32_t Status = 0;      // the highest status level over every figure of every row
};

struct TRebuildSteps {
  // Called when the test connection fails, before the jump list is committed.
  std::function<void()> NoConnection;
  // The language of each new client, read anew for every one.
  std::function<std::string()> Language;
};

// Clears `list`, then (when a test connection can be made, held until the end) adds
// a row for every valid client of the numbers 0..255 and a task "Status of "<caption>""
// with "-show<n>" to `jumpList`, whose tasks are replaced (the numbers after an end
// request of the program are left out); commits the jump list, also without a connection. A client whose construction raises ends the rebuild
// with that error: the rows made so far stay and nothing is committed.
TRebuildOutcome RebuildDriveList(TDriveListModel& list, TJumpList& jumpList,
                                 const TRebuildSteps& steps);

}  // namespace kalvex

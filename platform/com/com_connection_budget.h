#pragma once
// The connections a listener serves, counted against its limits: per user, in all,
// and a reserve that only privileged callers reach; and the bytes of frames not yet
// whole that ordinary connections hold, per user and in all.

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <mutex>

#include "platform/com/com.h"

namespace kalvex::comwire {

class ConnectionBudget {
 public:
  enum class Seat { kNone, kOrdinary, kPrivileged };

  explicit ConnectionBudget(ComConnectionLimits limits) : limits_(std::move(limits)) {}

  // Lowers the limits so that the connections take at most half of `descriptors`.
  void FitInto(size_t descriptors);
  // A seat for a new connection of `caller`; kNone when the limits are reached.
  // Thread-safe; asks the privileged test without holding the budget's lock.
  Seat Take(const ComCaller& caller);
  // Frees the seat Take gave for that caller.
  void Give(const ComCaller& caller, Seat seat);

  // Room for `bytes` more of a connection's unfinished frames; false when they would
  // not fit. A privileged seat's bytes count against its user's share only, so others
  // cannot crowd out privileged callers. Thread-safe.
  bool TakeBytes(const ComCaller& caller, Seat seat, size_t bytes);
  // Frees bytes TakeBytes gave for that caller and seat.
  void GiveBytes(const ComCaller& caller, Seat seat, size_t bytes);

  std::chrono::milliseconds FrameDeadline() const { return limits_.frameDeadline; }

 private:
  bool TakeOrdinary(uid_t uid);

  ComConnectionLimits limits_;
  std::mutex mutex_;
  std::map<uid_t, size_t> perUser_;  // ordinary seats by user
  size_t ordinary_ = 0;
  size_t all_ = 0;
  std::map<uid_t, size_t> bytesPerUser_;  // bytes by user, privileged seats' included
  size_t bytes_ = 0;                      // ordinary seats' bytes
};

}  // namespace kalvex::comwire

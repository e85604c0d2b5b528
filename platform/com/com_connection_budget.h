#pragma once
// The connections a listener serves, counted against its limits: per user, in all,
// and a reserve that only privileged callers reach; and the bytes of frames not yet
// whole that connections hold, per user and (ordinary callers') in all.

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
  // Whether `caller` is privileged; asked once per connection, without the budget's lock.
  bool Privileged(const ComCaller& caller) const;
  // A seat for a new connection of `caller`: an ordinary one while it fits, else one of
  // the reserve for a privileged caller; kNone when the limits are reached. Thread-safe.
  Seat Take(const ComCaller& caller, bool privileged);
  // Frees the seat Take gave for that caller.
  void Give(const ComCaller& caller, Seat seat);

  // Room for `bytes` more of a connection's unfinished frames; false when they would
  // not fit. A privileged caller's bytes count against its user's share only, whatever
  // its seat, so others cannot crowd out privileged callers. Thread-safe.
  bool TakeBytes(const ComCaller& caller, bool privileged, size_t bytes);
  // Frees bytes TakeBytes gave for that caller.
  void GiveBytes(const ComCaller& caller, bool privileged, size_t bytes);

  std::chrono::milliseconds FrameDeadline() const { return limits_.frameDeadline; }

 private:
  bool TakeOrdinary(uid_t uid);

  ComConnectionLimits limits_;
  std::mutex mutex_;
  std::map<uid_t, size_t> perUser_;  // ordinary seats by user
  size_t ordinary_ = 0;
  size_t all_ = 0;
  std::map<uid_t, size_t> bytesPerUser_;  // bytes by user, privileged seats' included
  size_t bytes_ = 0;                      // ordinary callers' bytes
};

}  // namespace kalvex::comwire

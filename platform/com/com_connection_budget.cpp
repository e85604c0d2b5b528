/*
 * Counts connection seats and buffered frame bytes under one mutex, against limits that FitInto
 * may lower. Take tries an ordinary seat first and uses the reserve only for privileged callers;
 * Give undoes the seat kind Take returned. TakeBytes and GiveBytes must get the same privileged
 * flag, since only ordinary bytes touch the shared total.
 */
#include "platform/com/com_connection_budget.h"

#include <algorithm>

namespace kalvex::comwire {

void ConnectionBudget::FitInto(size_t descriptors) {
  std::lock_guard lock(mutex_);
  const size_t budget = descriptors / 2;  // the rest is the service's own work
  // Limits already within half stay as they are. Otherwise, with reserved 200 and total 2000, 1000
  // descriptors give budget 500: reserved becomes 125 and total 375.
  if (limits_.total + limits_.reserved <= budget) return;
  limits_.reserved = std::min(limits_.reserved, budget / 4);
  limits_.total = budget - limits_.reserved;
  limits_.perUser = std::min(limits_.perUser, limits_.total);
}

bool ConnectionBudget::TakeOrdinary(uid_t uid) {
  std::lock_guard lock(mutex_);
  size_t& mine = perUser_[uid];
  if (mine >= limits_.perUser || ordinary_ >= limits_.total) {
    // operator[] above inserted a zero entry for a new user; erasing it leaves refused users no
    // entry.
    if (mine == 0) perUser_.erase(uid);
    return false;
  }
  ++mine;
  ++ordinary_;
  ++all_;
  return true;
}

bool ConnectionBudget::Privileged(const ComCaller& caller) const {
  return limits_.privileged && limits_.privileged(caller);
}

ConnectionBudget::Seat ConnectionBudget::Take(const ComCaller& caller, bool privileged) {
  if (TakeOrdinary(caller.uid)) return Seat::kOrdinary;
  if (!privileged) return Seat::kNone;
  std::lock_guard lock(mutex_);
  // Privileged seats count only against all_, both kinds together, whose room is total plus
  // reserved.
  if (all_ >= limits_.total + limits_.reserved) return Seat::kNone;
  ++all_;
  return Seat::kPrivileged;
}

void ConnectionBudget::Give(const ComCaller& caller, Seat seat) {
  if (seat == Seat::kNone) return;
  std::lock_guard lock(mutex_);
  // A user's byte count stays while a connection may use it, so frames do not make and
  // free it each time; the connection that ends with it at zero frees it.
  auto bytes = bytesPerUser_.find(caller.uid);
  if (bytes != bytesPerUser_.end() && bytes->second == 0) bytesPerUser_.erase(bytes);
  --all_;
  if (seat == Seat::kPrivileged) return;
  --ordinary_;
  auto mine = perUser_.find(caller.uid);
  if (mine != perUser_.end() && --mine->second == 0) perUser_.erase(mine);
}

bool ConnectionBudget::TakeBytes(const ComCaller& caller, bool privileged, size_t bytes) {
  std::lock_guard lock(mutex_);
  size_t& mine = bytesPerUser_[caller.uid];
  // A privileged caller is bounded by its user's share alone; an ordinary one also by
  // bufferedTotal.
  if (mine + bytes > limits_.bufferedPerUser ||
      (!privileged && bytes_ + bytes > limits_.bufferedTotal)) {
    if (mine == 0) bytesPerUser_.erase(caller.uid);
    return false;
  }
  mine += bytes;
  if (!privileged) bytes_ += bytes;
  return true;
}

void ConnectionBudget::GiveBytes(const ComCaller& caller, bool privileged, size_t bytes) {
  if (bytes == 0) return;
  std::lock_guard lock(mutex_);
  if (!privileged) bytes_ -= bytes;
  auto mine = bytesPerUser_.find(caller.uid);
  if (mine != bytesPerUser_.end()) mine->second -= bytes;
}

}  // namespace kalvex::comwire

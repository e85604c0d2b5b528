#include "platform/registry/registry_pool.h"

#include <exception>
#include <thread>

namespace kalvex {

namespace {

// Each thread starts its search at its own slot, so threads seldom race for one.
int StartSlot() {
  static std::atomic<unsigned> next{0};
  thread_local int start = static_cast<int>(next.fetch_add(1, std::memory_order_relaxed) %
                                            HiveConnectionPool::kMaxConnections);
  return start;
}

}  // namespace

HiveConnectionPool::HiveConnectionPool(std::unique_ptr<HiveConnection> first, Opener opener)
    : opener_(std::move(opener)) {
  slots_[0].connection = std::move(first);
  slots_[0].open = true;
}

int HiveConnectionPool::OpenConnections() const {
  int count = 0;
  for (const Slot& slot : slots_) count += slot.open ? 1 : 0;
  return count;
}

// A slot that is not busy, preferring (or with wantOpen, only taking) slots whose
// connection is already open.
int HiveConnectionPool::ClaimSlot(bool wantOpen) {
  int start = StartSlot();
  for (int i = 0; i < kMaxConnections; ++i) {
    int index = (start + i) % kMaxConnections;
    Slot& slot = slots_[index];
    if (wantOpen && !slot.open.load(std::memory_order_acquire)) continue;
    if (slot.busy.load(std::memory_order_relaxed)) continue;
    bool idle = false;
    if (slot.busy.compare_exchange_strong(idle, true, std::memory_order_acquire)) return index;
  }
  return -1;
}

bool HiveConnectionPool::OpenInSlot(int index) {
  Slot& slot = slots_[index];
  if (slot.connection) return true;
  try {
    slot.connection = opener_();
  } catch (const std::exception&) {
    return false;
  }
  slot.open.store(true, std::memory_order_release);
  return true;
}

int HiveConnectionPool::TryClaim() {
  int index = ClaimSlot(true);
  if (index >= 0 || opening_failed_.load(std::memory_order_relaxed)) return index;
  index = ClaimSlot(false);
  if (index < 0 || OpenInSlot(index)) return index;
  // No further connection can be opened (the file may be gone): make do with the open ones.
  opening_failed_ = true;
  Release(index);
  return ClaimSlot(true);
}

HiveConnectionPool::Lease HiveConnectionPool::Acquire() {
  int index = TryClaim();
  while (index < 0) {
    waiters_.fetch_add(1);
    uint32_t seen = releases_.load();
    index = TryClaim();
    if (index < 0) releases_.wait(seen);
    waiters_.fetch_sub(1);
  }
  return Lease(*this, index);
}

// Pairs with Acquire: a waiter either sees the slot free or is counted here and woken.
void HiveConnectionPool::Release(int index) {
  slots_[index].busy.store(false);
  if (waiters_.load() == 0) return;
  releases_.fetch_add(1);
  releases_.notify_all();
}

}  // namespace kalvex

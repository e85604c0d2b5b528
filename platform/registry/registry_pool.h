#pragma once
// The connections of one hive, each lent to one thread at a time, so reads on
// several threads run side by side. Connections are opened as threads need them,
// up to a small number; beyond that a thread waits for one to come back.

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/registry/registry_connection.h"

namespace kalvex {

class HiveConnectionPool {
 public:
  // Each open connection keeps about 150 KiB; reads are short, so four serve many threads.
  static constexpr int kMaxConnections = 4;
  // Opens a further connection; raises HiveError when it cannot.
  using Opener = std::function<std::unique_ptr<HiveConnection>()>;

  HiveConnectionPool(std::unique_ptr<HiveConnection> first, Opener opener);
  HiveConnectionPool(const HiveConnectionPool&) = delete;
  HiveConnectionPool& operator=(const HiveConnectionPool&) = delete;

  // A connection lent to the holder until the lease ends.
  class Lease {
   public:
    ~Lease() { pool_.Release(slot_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    HiveConnection* operator->() const { return pool_.slots_[slot_].connection.get(); }

   private:
    friend class HiveConnectionPool;
    Lease(HiveConnectionPool& pool, int slot) : pool_(pool), slot_(slot) {}
    HiveConnectionPool& pool_;
    int slot_;
  };

  Lease Acquire();
  // How many connections are open now, and how many threads wait for one.
  int OpenConnections() const;
  int Waiting() const { return waiters_.load(); }

 private:
  struct alignas(64) Slot {  // one cache line each, so threads on different slots never collide
    std::atomic<bool> busy{false};
    std::atomic<bool> open{false};
    std::unique_ptr<HiveConnection> connection;  // touched only by the slot's holder
  };

  int ClaimSlot(bool wantOpen);
  // A claimed slot with an open connection, or -1 when every one is lent.
  int TryClaim();
  bool OpenInSlot(int slot);
  void Release(int slot);

  std::array<Slot, kMaxConnections> slots_;
  Opener opener_;
  std::atomic<bool> opening_failed_{false};  // no further connection will be tried
  // Threads waiting for a connection; releases are counted only while there are some.
  std::atomic<int> waiters_{0};
  std::atomic<uint32_t> releases_{0};
};

}  // namespace kalvex

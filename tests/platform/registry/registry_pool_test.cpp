/*
 * Tests HiveConnectionPool, which starts with one read-write connection and opens more through an
 * Opener callback only when all of its connections are lent out. It grows to at most
 * kMaxConnections; beyond that, Acquire blocks until a Lease is destroyed and its connection
 * returns. If the opener throws, the pool goes on with the connections it has and does not call
 * the opener again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/registry/registry_pool.h"
#include "platform/registry/registry_sqlite.h"
#include "tests/platform/registry/registry_test_support.h"

namespace kalvex {
namespace {

class RegistryPool : public RegistryTest {
 protected:
  // All connections in a test share this one database file under the fixture folder.
  std::string DatabasePath() const { return (root_ / "pool.db").string(); }

  std::unique_ptr<HiveConnection> First() const {
    return HiveConnection::OpenFirst(DatabasePath(), HiveAccess::kReadWrite);
  }

  // Counts every extra connection the pool asks for; the first connection is not counted.
  HiveConnectionPool::Opener CountingOpener() {
    return [this] {
      ++opened_;
      return HiveConnection::OpenAnother(DatabasePath(), false);
    };
  }

  std::atomic<int> opened_{0};
};

using HeldLease = std::unique_ptr<HiveConnectionPool::Lease>;

// Holds the lease on the heap so that many can sit in a vector and a single one can be released
// with reset.
HeldLease Hold(HiveConnectionPool& pool) {
  return HeldLease(new HiveConnectionPool::Lease(pool.Acquire()));
}

TEST_F(RegistryPool, ConnectionsOpenOnlyWhileAllAreLent) {
  HiveConnectionPool pool(First(), CountingOpener());
  // Each temporary lease is released at the end of its statement, so the first connection is
  // reused three times and no other is opened.
  for (int i = 0; i < 3; ++i) pool.Acquire()->FindKey({});
  EXPECT_EQ(opened_, 0);
  {
    HiveConnectionPool::Lease first = pool.Acquire();
    HiveConnectionPool::Lease second = pool.Acquire();
    // Two leases at once force one extra connection; both must find the same root key.
    EXPECT_EQ(second->FindKey({}), first->FindKey({}));
  }
  pool.Acquire()->FindKey({});
  EXPECT_EQ(opened_, 1);
  // The extra connection stays in the pool after its release, so there are two open, from one call
  // to the opener.
  EXPECT_EQ(pool.OpenConnections(), 2);
}

TEST_F(RegistryPool, ThreadBeyondTheLastConnectionWaitsForOne) {
  HiveConnectionPool pool(First(), CountingOpener());
  std::vector<HeldLease> leases;
  // Takes every connection the pool may ever have.
  for (int i = 0; i < HiveConnectionPool::kMaxConnections; ++i) leases.push_back(Hold(pool));
  EXPECT_EQ(pool.OpenConnections(), HiveConnectionPool::kMaxConnections);
  std::atomic<bool> served{false};
  std::thread waiter([&] {
    pool.Acquire()->FindKey({});
    served = true;
  });
  while (pool.Waiting() == 0) std::this_thread::yield();
  EXPECT_FALSE(served);
  leases.back().reset();
  waiter.join();
  EXPECT_TRUE(served);
  // The waiter gets the released connection, and no connection beyond the maximum is opened.
  EXPECT_EQ(opened_, HiveConnectionPool::kMaxConnections - 1);
}

TEST_F(RegistryPool, ConnectionThatCannotBeOpenedLeavesTheOpenOnes) {
  std::atomic<int> attempts{0};
  HiveConnectionPool pool(First(), [&attempts]() -> std::unique_ptr<HiveConnection> {
    ++attempts;
    throw HiveError(HiveFault::kFailed, "The registry database has been replaced");
  });
  HeldLease held = Hold(pool);
  // With the only connection held, this Acquire calls the failing opener, then waits for the held
  // connection and finds the root key, whose id is 1.
  std::thread waiter([&] { EXPECT_EQ(pool.Acquire()->FindKey({}), 1); });
  while (attempts == 0) std::this_thread::yield();  // the waiter has tried a connection of its own
  held.reset();
  waiter.join();
  pool.Acquire()->FindKey({});
  EXPECT_EQ(attempts, 1);  // never tried again
  // The failure adds nothing to the pool.
  EXPECT_EQ(pool.OpenConnections(), 1);
}

}  // namespace
}  // namespace kalvex

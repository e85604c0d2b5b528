/*
 * Tests the per-disk read and write time counters against a simulated PDH machine whose disks and
 * tick clock each test drives through the fixture. CreateCounters builds one read and one write
 * counter for each disk and for the _Total instance, and UpdateAllCounters collects fresh
 * percentages into them. The retry wait is swapped for a recorder, so tests check the waits
 * instead of taking them. FaultyPdh wraps the machine backend so a test can make opening a query
 * or adding a counter fail, and it counts the removals that follow.
 */
#include "service/performance_counters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/machine/pdh_test_machine.h"

namespace kalvex {
namespace {

// Disks 0 (C: and D:) and 1; the retry wait is only recorded.
class DiskCounters : public ::testing::Test {
 protected:
  // Disk 0 carries two letters and disk 1 none, so the tests see an instance name with letters and
  // a bare one; the hook stores each requested wait in sleeps_ instead of sleeping.
  void SetUp() override {
    bench_.machine->AddDisk(0, {u'C', u'D'});
    bench_.machine->AddDisk(1);
    SetCounterRetrySleepForTesting([this](uint32_t ms) { sleeps_.push_back(ms); });
  }
  // Clears the hook so a recorder bound to this fixture's sleeps_ does not outlive the fixture.
  void TearDown() override { SetCounterRetrySleepForTesting({}); }

  // One second in which disk 0 reads half and writes a tenth of the time, disk 1 reads a fifth.
  void ActiveSecond() {
    // The tick moves exactly 1000 ms, so busy times of 500, 100 and 200 ms come out as 50, 10 and
    // 20 percent.
    bench_.tick += 1000;
    bench_.machine->Busy(0, 500, 100);
    bench_.machine->Busy(1, 200, 0);
  }

  // Returns -999 when no counter exists, so a missing counter is told apart from one that reads 0.
  int32_t ValueOf(TDrivePerformanceCounters& counters, int num, TCounterType type) {
    TPerformanceCounter* counter = counters.GetCounterByDriveNum(num, type);
    return counter ? counter->Value() : -999;
  }

  PdhTestBench bench_;
  std::vector<uint32_t> sleeps_;
};

TEST_F(DiskCounters, ReadCountersFirstThenWriteCountersInExpansionOrder) {
  TDrivePerformanceCounters counters;
  counters.CreateCounters();
  // Two disks plus the _Total instance, each with a read and a write counter: 3 × 2 = 6.
  ASSERT_EQ(counters.CounterCount(), 6);
  const struct {
    int num;
    TCounterType type;
    std::string letters;
    std::string path;
  } expected[] = {
      {0, ct_driveread, "C: D:", "\\PhysicalDisk(0 C: D:)\\% Disk Read Time"},
      {1, ct_driveread, "", "\\PhysicalDisk(1)\\% Disk Read Time"},
      {-1, ct_driveread, "", "\\PhysicalDisk(_Total)\\% Disk Read Time"},
      {0, ct_drivewrite, "C: D:", "\\PhysicalDisk(0 C: D:)\\% Disk Write Time"},
      {1, ct_drivewrite, "", "\\PhysicalDisk(1)\\% Disk Write Time"},
      {-1, ct_drivewrite, "", "\\PhysicalDisk(_Total)\\% Disk Write Time"},
  };
  for (const auto& e : expected) {
    TPerformanceCounter* counter = counters.GetCounterByDriveNum(e.num, e.type);
    ASSERT_NE(counter, nullptr) << e.path;
    EXPECT_EQ(counter->Path(), e.path);
    EXPECT_EQ(counter->Driveletters(), e.letters);
    EXPECT_EQ(counter->DeviceNum(), e.num);
    EXPECT_EQ(counter->CounterType(), e.type);
  }
  // Disk 2 was never added, so the lookup gives null rather than some other counter.
  EXPECT_EQ(counters.GetCounterByDriveNum(2, ct_driveread), nullptr);
}

TEST_F(DiskCounters, InstanceNameGivesNumberAndLetters) {
  const struct {
    std::string path;
    int32_t num;
    std::string letters;
  } cases[] = {
      {"\\PhysicalDisk(12 E:)\\% Disk Read Time", 12, "E:"},
      {"\\PhysicalDisk(0 C: D:)\\% Disk Read Time", 0, "C: D:"},
      {"\\PhysicalDisk(3)\\% Disk Write Time", 3, ""},
      {"\\PhysicalDisk(_Total)\\% Disk Read Time", -1, ""},
      {"\\PhysicalDisk(x1 F:)\\% Disk Read Time", -1, "F:"},
      {"\\PhysicalDisk\\% Disk Read Time", -1, ""},
  };
  // A real query is opened only because the constructor takes one; the cases check how the
  // instance name in the path splits into number and letters, and a counter that was never
  // collected reads 0.
  PDH_HQUERY query = PDH_INVALID_HQUERY;
  ASSERT_EQ(PdhOpenQueryW(nullptr, 0, &query), ERROR_SUCCESS);
  for (const auto& c : cases) {
    TPerformanceCounter counter(query, c.path);
    EXPECT_EQ(counter.DeviceNum(), c.num) << c.path;
    EXPECT_EQ(counter.Driveletters(), c.letters) << c.path;
    EXPECT_EQ(counter.Value(), 0);
  }
  PdhCloseQuery(query);
}

TEST_F(DiskCounters, FirstReadRetriesOnceAfterWaiting) {
  TDrivePerformanceCounters counters;
  counters.CreateCounters();
  // Creating the counters reads them once, and that first read is retried after a single 300 ms
  // wait, which is recorded rather than slept.
  EXPECT_EQ(sleeps_, std::vector<uint32_t>{300});
  EXPECT_EQ(ValueOf(counters, 0, ct_driveread), 0);
  ActiveSecond();
  counters.UpdateAllCounters();
  // The update after a full second needs no retry, so no second wait is recorded.
  EXPECT_EQ(sleeps_.size(), 1u);
  const struct {
    int num;
    TCounterType type;
    int32_t percent;
  } expected[] = {{0, ct_driveread, 50}, {0, ct_drivewrite, 10}, {1, ct_driveread, 20},
                  {1, ct_drivewrite, 0}, {-1, ct_driveread, 35}, {-1, ct_drivewrite, 5}};
  // The totals are the mean of the two disks: reads (50 + 20) / 2 = 35 and writes (10 + 0) / 2 =
  // 5.
  for (const auto& e : expected) EXPECT_EQ(ValueOf(counters, e.num, e.type), e.percent) << e.num;
}

TEST_F(DiskCounters, CollectsOnlyWhenMoreThan40MsHavePassed) {
  const struct {
    uint32_t gapMs;
    bool collects;
  } cases[] = {{0, false}, {30, false}, {40, false}, {41, true}, {5000, true}};
  for (const auto& c : cases) {
    TDrivePerformanceCounters counters;
    counters.CreateCounters();
    ActiveSecond();
    counters.UpdateAllCounters();
    ASSERT_EQ(ValueOf(counters, 1, ct_driveread), 20);
    // Over a collected gap disk 1 reads for the whole gap, giving 100, while disk 0 is idle,
    // giving 0; without a collection both keep 20 and 50 from the first second.
    bench_.tick += c.gapMs;
    bench_.machine->Busy(1, c.gapMs, 0);
    counters.UpdateAllCounters();
    EXPECT_EQ(ValueOf(counters, 1, ct_driveread), c.collects ? 100 : 20) << c.gapMs;
    EXPECT_EQ(ValueOf(counters, 0, ct_driveread), c.collects ? 0 : 50) << c.gapMs;
  }
}

TEST_F(DiskCounters, CounterKeepsItsValueWhenBothReadsFail) {
  TDrivePerformanceCounters counters;
  counters.CreateCounters();
  ActiveSecond();
  counters.UpdateAllCounters();
  ASSERT_EQ(ValueOf(counters, 0, ct_driveread), 50);
  // With disk 0 gone, its counters fail both the read and its retry and keep their last values,
  // while disk 1, idle this second, drops to 0.
  bench_.machine->RemoveDisk(0);
  bench_.tick += 1000;
  sleeps_.clear();
  counters.UpdateAllCounters();
  EXPECT_EQ(ValueOf(counters, 0, ct_driveread), 50);
  EXPECT_EQ(ValueOf(counters, 0, ct_drivewrite), 10);
  EXPECT_EQ(ValueOf(counters, 1, ct_driveread), 0);
  EXPECT_EQ(sleeps_.size(), 2u);  // one retry per counter of the vanished disk
}

TEST_F(DiskCounters, RecreatingPicksUpDisksThatCameAndWent) {
  TDrivePerformanceCounters counters;
  counters.CreateCounters();
  bench_.machine->AddDisk(4, {u'E'});
  bench_.machine->RemoveDisk(1);
  bench_.tick += 1000;
  // A second CreateCounters rebuilds the set from the disks present now: disks 0 and 4 plus
  // _Total, again six counters, with disk 4's instance carrying E:.
  counters.CreateCounters();
  EXPECT_EQ(counters.CounterCount(), 6);
  EXPECT_EQ(counters.GetCounterByDriveNum(1, ct_driveread), nullptr);
  ASSERT_NE(counters.GetCounterByDriveNum(4, ct_drivewrite), nullptr);
  EXPECT_EQ(counters.GetCounterByDriveNum(4, ct_drivewrite)->Driveletters(), "E:");
}

// Forwards to the machine backend, failing the calls a test names and counting removals.
class FaultyPdh : public PdhApi {
 public:
  bool failOpen = false;
  bool failAdd = false;
  // Counts PdhRemoveCounter calls, so a test can check after destruction which handles were
  // released.
  std::atomic<int> removals{0};

  PDH_STATUS PdhOpenQueryW(const char16_t* s, uintptr_t u, PDH_HQUERY* q) override {
    return failOpen ? PDH_INVALID_ARGUMENT : real_->PdhOpenQueryW(s, u, q);
  }
  PDH_STATUS PdhCloseQuery(PDH_HQUERY q) override { return real_->PdhCloseQuery(q); }
  PDH_STATUS PdhAddCounterW(PDH_HQUERY q, const char16_t* p, uintptr_t u,
                            PDH_HCOUNTER* c) override {
    if (failAdd) {
      *c = 12345;  // garbage a failing call may leave behind
      return PDH_CSTATUS_NO_COUNTER;
    }
    return real_->PdhAddCounterW(q, p, u, c);
  }
  PDH_STATUS PdhRemoveCounter(PDH_HCOUNTER c) override {
    ++removals;
    return real_->PdhRemoveCounter(c);
  }
  PDH_STATUS PdhCollectQueryData(PDH_HQUERY q) override { return real_->PdhCollectQueryData(q); }
  PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER c, uint32_t f, uint32_t* t,
                                         PDH_FMT_COUNTERVALUE* v) override {
    return real_->PdhGetFormattedCounterValue(c, f, t, v);
  }
  PDH_STATUS PdhLookupPerfNameByIndexW(const char16_t* m, uint32_t i, char16_t* b,
                                       uint32_t* s) override {
    return real_->PdhLookupPerfNameByIndexW(m, i, b, s);
  }
  PDH_STATUS PdhExpandCounterPathW(const char16_t* w, char16_t* l, uint32_t* n) override {
    return real_->PdhExpandCounterPathW(w, l, n);
  }

 private:
  // Each call that is not made to fail goes to a machine backend created for this instance.
  std::shared_ptr<PdhApi> real_ = MakeMachinePdh();
};

TEST_F(DiskCounters, WithoutAQueryThereAreNoCounters) {
  auto pdh = std::make_shared<FaultyPdh>();
  pdh->failOpen = true;
  SetPdhForTesting(pdh);
  TDrivePerformanceCounters counters;
  counters.CreateCounters();
  counters.UpdateAllCounters();
  // With the query failing to open, creation adds nothing and the update runs over no counters.
  EXPECT_EQ(counters.CounterCount(), 0);
  EXPECT_EQ(counters.GetCounterByDriveNum(-1, ct_driveread), nullptr);
}

TEST_F(DiskCounters, CounterThatCouldNotBeAddedStaysAtZeroAndIsNotRemoved) {
  auto pdh = std::make_shared<FaultyPdh>();
  pdh->failAdd = true;
  SetPdhForTesting(pdh);
  {
    TDrivePerformanceCounters counters;
    counters.CreateCounters();
    // The six counters still exist although every add failed.
    ASSERT_EQ(counters.CounterCount(), 6);
    EXPECT_EQ(ValueOf(counters, 0, ct_driveread), 0);
    // No counter was added, so no first read is retried and no wait is recorded.
    EXPECT_TRUE(sleeps_.empty());
  }
  // Destroying the counters removes nothing, so the handle a failed add left behind never reaches
  // PdhRemoveCounter.
  EXPECT_EQ(pdh->removals, 0);
}

TEST_F(DiskCounters, ReadersHoldingTheLockNeverSeeFreedCounters) {
  // A no-op hook, because the reader thread's retries would otherwise push to sleeps_ from a
  // second thread.
  SetCounterRetrySleepForTesting([](uint32_t) {});
  TDrivePerformanceCounters counters;
  counters.CreateCounters();
  std::atomic<bool> done{false};
  // The reader holds Lock() across the update and the lookup; the test expects CreateCounters on
  // the main thread to wait for that lock before freeing old counters, so a counter found here
  // stays valid while the lock is held.
  std::thread reader([&] {
    while (!done) {
      auto lock = counters.Lock();
      counters.UpdateAllCounters();
      if (TPerformanceCounter* counter = counters.GetCounterByDriveNum(0, ct_drivewrite)) {
        EXPECT_GE(counter->Value(), 0);
      }
    }
  });
  // Each pass makes disk 0 busy and rebuilds every counter, 200 times, giving the reader many
  // chances to overlap a rebuild.
  for (int i = 0; i < 200; ++i) {
    bench_.machine->Busy(0, 1, 1);
    counters.CreateCounters();
  }
  done = true;
  reader.join();
}

}  // namespace
}  // namespace kalvex

/*
 * Tests the PDH functions answered from a simulated machine that PdhTestBench installs: looking up
 * counter names by index, expanding PhysicalDisk counter paths with wildcards, and turning
 * cumulative disk busy times into percentages. LookupName and Expand wrap the two-call pattern in
 * which a first call without a buffer returns PDH_MORE_DATA and the needed size, and a second call
 * fills the buffer. The PdhRates fixture opens one query over disk 0 (letter C) and disk 1. Each
 * rate test adds counters, collects once as a baseline, advances the bench clock and the busy
 * milliseconds, collects again, then reads the values formatted as long.
 */
#include "platform/machine/pdh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/text_convert.h"
#include "tests/platform/machine/pdh_test_machine.h"

namespace kalvex {
namespace {

// Returns "<failed>" when the sizing call does not ask for more data, after passing its status out
// through firstStatus if that is given. The size includes the terminating zero, which is checked
// and removed before the conversion to UTF-8.
std::string LookupName(uint32_t index, PDH_STATUS* firstStatus = nullptr) {
  uint32_t size = 0;
  PDH_STATUS status = PdhLookupPerfNameByIndexW(nullptr, index, nullptr, &size);
  if (firstStatus) *firstStatus = status;
  if (status != PDH_MORE_DATA) return "<failed>";
  // Filling with '?' makes a missing terminator show up in the back() check.
  std::u16string buffer(size, u'?');
  EXPECT_EQ(PdhLookupPerfNameByIndexW(nullptr, index, buffer.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(buffer.back(), u'\0');
  buffer.pop_back();
  return Utf16ToUtf8(buffer);
}

// The filled buffer is a list of zero-terminated paths closed by one more zero, and length counts
// that final zero. For example, "a\0b\0\0" has length 5 and yields "a" and "b". The loop stops at
// the empty entry, and at() keeps the scan within the buffer.
std::vector<std::string> Expand(const std::string& pattern, PDH_STATUS* status = nullptr) {
  const std::u16string wide = Utf8ToUtf16(pattern);
  uint32_t length = 0;
  PDH_STATUS first = PdhExpandCounterPathW(wide.c_str(), nullptr, &length);
  if (status) *status = first;
  if (first != PDH_MORE_DATA) return {};
  std::u16string list(length, u'?');
  EXPECT_EQ(PdhExpandCounterPathW(wide.c_str(), list.data(), &length), ERROR_SUCCESS);
  EXPECT_EQ(length, list.size());
  std::vector<std::string> paths;
  for (size_t start = 0; list.at(start) != u'\0';) {
    const size_t end = list.find(u'\0', start);
    paths.push_back(Utf16ToUtf8(list.substr(start, end - start)));
    start = end + 1;
  }
  return paths;
}

TEST(Pdh, NamesByIndex) {
  PdhTestBench bench;
  const struct {
    uint32_t index;
    std::string name;
  } cases[] = {{234, "PhysicalDisk"}, {202, "% Disk Read Time"}, {204, "% Disk Write Time"}};
  // The index is streamed into the failure message so that a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(LookupName(c.index), c.name) << c.index;
}

// The unknown index 9999 is an invalid argument, and a machine name other than null (the local
// machine) is not found.
TEST(Pdh, NameLookupFailures) {
  PdhTestBench bench;
  uint32_t size = 0;
  EXPECT_EQ(PdhLookupPerfNameByIndexW(nullptr, 9999, nullptr, &size), PDH_INVALID_ARGUMENT);
  EXPECT_EQ(PdhLookupPerfNameByIndexW(u"OTHERPC", 234, nullptr, &size), PDH_CSTATUS_NO_MACHINE);
  // A buffer of 4 characters is too small for "PhysicalDisk", so the call returns PDH_MORE_DATA
  // and replaces size with the full count.
  char16_t shortBuffer[4];
  size = 4;
  EXPECT_EQ(PdhLookupPerfNameByIndexW(nullptr, 234, shortBuffer, &size), PDH_MORE_DATA);
  EXPECT_EQ(size, 13u);  // "PhysicalDisk" and its zero
}

// Disks are added as 1 then 0, and letters as D then C. The expansion still lists instances in
// disk-number order, with sorted letters each followed by a colon, and puts _Total last.
TEST(Pdh, WildcardListsEveryDiskThenTotal) {
  PdhTestBench bench;
  bench.machine->AddDisk(1);
  bench.machine->AddDisk(0, {u'D', u'C'});
  EXPECT_EQ(Expand("\\PhysicalDisk(*)\\% Disk Write Time"),
            (std::vector<std::string>{"\\PhysicalDisk(0 C: D:)\\% Disk Write Time",
                                      "\\PhysicalDisk(1)\\% Disk Write Time",
                                      "\\PhysicalDisk(_Total)\\% Disk Write Time"}));
  // Object and counter names match regardless of case; the expanded path uses the names' own
  // capitalisation.
  EXPECT_EQ(Expand("\\physicaldisk(1)\\% disk read time"),
            std::vector<std::string>{"\\PhysicalDisk(1)\\% Disk Read Time"});
}

// Each path is refused with an empty list: an unknown object, an unknown counter, an instance that
// does not exist, a path without the leading backslash, a path naming a machine, and an empty
// instance.
TEST(Pdh, ExpansionErrors) {
  PdhTestBench bench;
  bench.machine->AddDisk(0);
  const struct {
    std::string path;
    PDH_STATUS status;
  } cases[] = {
      {"\\Processor(*)\\% Processor Time", PDH_CSTATUS_NO_OBJECT},
      {"\\PhysicalDisk(*)\\Disk Reads/sec", PDH_CSTATUS_NO_COUNTER},
      {"\\PhysicalDisk(7)\\% Disk Read Time", PDH_CSTATUS_NO_INSTANCE},
      {"PhysicalDisk(*)\\% Disk Read Time", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\\\OTHERPC\\PhysicalDisk(*)\\% Disk Read Time", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\PhysicalDisk()\\% Disk Read Time", PDH_CSTATUS_BAD_COUNTERNAME},
  };
  for (const auto& c : cases) {
    PDH_STATUS status = 0;
    EXPECT_TRUE(Expand(c.path, &status).empty());
    EXPECT_EQ(status, c.status) << c.path;
  }
}

class PdhRates : public ::testing::Test {
 protected:
  PDH_HCOUNTER Add(const std::u16string& path) {
    PDH_HCOUNTER counter = PDH_INVALID_HCOUNTER;
    EXPECT_EQ(PdhAddCounterW(query_, path.c_str(), 0, &counter), ERROR_SUCCESS);
    return counter;
  }
  // The value is copied whatever the status, so it means something only when ERROR_SUCCESS is
  // returned.
  PDH_STATUS Read(PDH_HCOUNTER counter, int32_t* value) {
    PDH_FMT_COUNTERVALUE formatted;
    PDH_STATUS status = PdhGetFormattedCounterValue(counter, PDH_FMT_LONG, nullptr, &formatted);
    *value = formatted.longValue;
    return status;
  }
  // The instance names in counter paths follow from these disks: disk 0 is "0 C:" and disk 1 is
  // "1".
  void SetUp() override {
    bench_.machine->AddDisk(0, {u'C'});
    bench_.machine->AddDisk(1);
    ASSERT_EQ(PdhOpenQueryW(nullptr, 0, &query_), ERROR_SUCCESS);
  }
  void TearDown() override { PdhCloseQuery(query_); }

  PdhTestBench bench_;
  PDH_HQUERY query_ = PDH_INVALID_HQUERY;
};

// A rate needs two collections: there is none before the first or after it. After the second, 250
// busy ms over 1000 wall ms give 25.
TEST_F(PdhRates, NoRateBeforeTwoCollections) {
  const PDH_HCOUNTER read0 = Add(u"\\PhysicalDisk(0 C:)\\% Disk Read Time");
  int32_t value = -1;
  EXPECT_EQ(Read(read0, &value), PDH_INVALID_DATA);
  ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
  EXPECT_EQ(Read(read0, &value), PDH_INVALID_DATA);
  bench_.tick += 1000;
  bench_.machine->Busy(0, 250, 0);
  ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
  EXPECT_EQ(Read(read0, &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 25);
}

// Each case adds busy ms since the last collection and advances the clock by wallMs. An instance
// gives busy * 100 / wall, truncated and capped at 100, and the total averages the instances. In
// case two, 500/1000 gives 50 and 300/1000 gives 30, so the read total is 40, and writes of 10 and
// 0 average to 5. In the last case the 32-bit clock wraps (104000 + 0xFFFFFFFF gives 103999), and
// every counter still reads 0.
TEST_F(PdhRates, ShareOfWallTimeClampedPerInstanceAndAveragedForTotal) {
  const struct {
    uint64_t read0, write0, read1, write1;
    uint32_t wallMs;
    int32_t read0Pct, write0Pct, read1Pct, totalReadPct, totalWritePct;
  } cases[] = {
      {0, 0, 0, 0, 1000, 0, 0, 0, 0, 0},
      {500, 100, 300, 0, 1000, 50, 10, 30, 40, 5},
      {999, 0, 0, 0, 1000, 99, 0, 0, 49, 0},                // truncated, not rounded
      {3000, 1000, 1000, 0, 1000, 100, 100, 100, 100, 50},  // overlapping requests
      {50, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
  };
  const PDH_HCOUNTER read0 = Add(u"\\PhysicalDisk(0 C:)\\% Disk Read Time");
  const PDH_HCOUNTER write0 = Add(u"\\PhysicalDisk(0 C:)\\% Disk Write Time");
  const PDH_HCOUNTER read1 = Add(u"\\PhysicalDisk(1)\\% Disk Read Time");
  const PDH_HCOUNTER totalRead = Add(u"\\PhysicalDisk(_Total)\\% Disk Read Time");
  const PDH_HCOUNTER totalWrite = Add(u"\\PhysicalDisk(_Total)\\% Disk Write Time");
  // Baseline collection; the first case's rates are measured from here.
  ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
  for (const auto& c : cases) {
    bench_.machine->Busy(0, c.read0, c.write0);
    bench_.machine->Busy(1, c.read1, c.write1);
    bench_.tick += c.wallMs;
    ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
    int32_t value = -1;
    const std::pair<PDH_HCOUNTER, int32_t> expected[] = {{read0, c.read0Pct},
                                                         {write0, c.write0Pct},
                                                         {read1, c.read1Pct},
                                                         {totalRead, c.totalReadPct},
                                                         {totalWrite, c.totalWritePct}};
    for (const auto& [counter, percent] : expected) {
      EXPECT_EQ(Read(counter, &value), ERROR_SUCCESS);
      EXPECT_EQ(value, percent) << "case read0=" << c.read0 << " wall=" << c.wallMs;
    }
  }
}

// Disk 1 disappears between the collections, so its counter has no data. The total uses disk 0
// alone: 600 over 1000 ms gives 60, not 30 from averaging with a zero.
TEST_F(PdhRates, VanishedDiskFailsAndLeavesTheTotal) {
  const PDH_HCOUNTER read1 = Add(u"\\PhysicalDisk(1)\\% Disk Read Time");
  const PDH_HCOUNTER total = Add(u"\\PhysicalDisk(_Total)\\% Disk Read Time");
  ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
  bench_.machine->RemoveDisk(1);
  bench_.machine->Busy(0, 600, 0);
  bench_.tick += 1000;
  ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
  int32_t value = -1;
  EXPECT_EQ(Read(read1, &value), PDH_INVALID_DATA);
  EXPECT_EQ(Read(total, &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 60);
}

// Disk 1 loses its activity before the baseline, so it gives no rate. The total is disk 0's 30
// rather than 15, and expansion still lists disk 0, disk 1 and _Total.
TEST_F(PdhRates, DiskWithoutActivityDataHasNoRateAndIsLeftOutOfTheTotal) {
  const PDH_HCOUNTER read1 = Add(u"\\PhysicalDisk(1)\\% Disk Read Time");
  const PDH_HCOUNTER total = Add(u"\\PhysicalDisk(_Total)\\% Disk Read Time");
  bench_.machine->SilenceDisk(1);
  ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
  bench_.machine->Busy(0, 300, 0);
  bench_.tick += 1000;
  ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
  int32_t value = -1;
  EXPECT_EQ(Read(read1, &value), PDH_INVALID_DATA);
  EXPECT_EQ(Read(total, &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 30);
  EXPECT_EQ(Expand("\\PhysicalDisk(*)\\% Disk Read Time").size(), 3u);  // still listed
}

// The clock is not advanced, so the two collections are 0 ms apart; the counter still succeeds and
// reads 0 instead of dividing by zero.
TEST_F(PdhRates, CollectionsWithinOneMillisecondGiveZero) {
  const PDH_HCOUNTER read0 = Add(u"\\PhysicalDisk(0 C:)\\% Disk Read Time");
  ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
  bench_.machine->Busy(0, 1, 0);
  ASSERT_EQ(PdhCollectQueryData(query_), ERROR_SUCCESS);
  int32_t value = -1;
  EXPECT_EQ(Read(read0, &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 0);
}

// A query with no counters has nothing to collect. A removed counter's handle is refused by reads
// and by a second removal. Closing a query invalidates both the query and the counters added to
// it.
TEST_F(PdhRates, HandlesAfterRemovalAndClose) {
  EXPECT_EQ(PdhCollectQueryData(query_), PDH_NO_DATA);
  const PDH_HCOUNTER read0 = Add(u"\\PhysicalDisk(0 C:)\\% Disk Read Time");
  EXPECT_EQ(PdhRemoveCounter(read0), ERROR_SUCCESS);
  int32_t value = -1;
  EXPECT_EQ(Read(read0, &value), PDH_INVALID_HANDLE);
  EXPECT_EQ(PdhRemoveCounter(read0), PDH_INVALID_HANDLE);

  const PDH_HCOUNTER read1 = Add(u"\\PhysicalDisk(1)\\% Disk Read Time");
  PDH_HQUERY other = PDH_INVALID_HQUERY;
  ASSERT_EQ(PdhOpenQueryW(nullptr, 0, &other), ERROR_SUCCESS);
  ASSERT_EQ(PdhCloseQuery(other), ERROR_SUCCESS);
  EXPECT_EQ(PdhCollectQueryData(other), PDH_INVALID_HANDLE);
  PDH_HCOUNTER counter = 0;
  EXPECT_EQ(PdhAddCounterW(other, u"\\PhysicalDisk(1)\\% Disk Read Time", 0, &counter),
            PDH_INVALID_HANDLE);
  ASSERT_EQ(PdhCloseQuery(query_), ERROR_SUCCESS);
  EXPECT_EQ(Read(read1, &value), PDH_INVALID_HANDLE);
  // Reopens query_ so that TearDown closes an open query.
  ASSERT_EQ(PdhOpenQueryW(nullptr, 0, &query_), ERROR_SUCCESS);
}

// Adding a counter needs one exact instance, so a wildcard or a missing instance is a bad name.
// LogicalDisk is an unknown object and "% Idle Time" an unknown counter. On any failure the handle
// stays PDH_INVALID_HCOUNTER.
TEST_F(PdhRates, AddRejectsBadPaths) {
  const struct {
    std::u16string path;
    PDH_STATUS status;
  } cases[] = {
      {u"\\PhysicalDisk(*)\\% Disk Read Time", PDH_CSTATUS_BAD_COUNTERNAME},
      {u"\\PhysicalDisk\\% Disk Read Time", PDH_CSTATUS_BAD_COUNTERNAME},
      {u"\\LogicalDisk(0)\\% Disk Read Time", PDH_CSTATUS_NO_OBJECT},
      {u"\\PhysicalDisk(0)\\% Idle Time", PDH_CSTATUS_NO_COUNTER},
  };
  for (const auto& c : cases) {
    PDH_HCOUNTER counter = PDH_INVALID_HCOUNTER;
    EXPECT_EQ(PdhAddCounterW(query_, c.path.c_str(), 0, &counter), c.status);
    EXPECT_EQ(counter, PDH_INVALID_HCOUNTER);
  }
}

}  // namespace
}  // namespace kalvex

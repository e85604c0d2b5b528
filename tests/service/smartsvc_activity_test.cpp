// Drive activity through the automation object, over counters with fixed values.

#include <gtest/gtest.h>

#include <map>

#include "platform/machine/pdh.h"
#include "service/performance_counters.h"
#include "service/smart_svc.h"
#include "service_test_support.h"

namespace kalvex {
namespace {

// Disk 0 (C: D:) and the total have both counters; disk 1 has a read counter only.
class FixedPdh : public PdhApi {
 public:
  // Counter paths and their fixed values. Wildcard expansion offers only these paths, so disk 1
  // gets no write counter.
  std::map<std::u16string, int32_t> values = {
      {u"\\PhysicalDisk(0 C: D:)\\% Disk Read Time", 12},
      {u"\\PhysicalDisk(1)\\% Disk Read Time", 30},
      {u"\\PhysicalDisk(_Total)\\% Disk Read Time", 21},
      {u"\\PhysicalDisk(0 C: D:)\\% Disk Write Time", 7},
      {u"\\PhysicalDisk(_Total)\\% Disk Write Time", 4},
  };

  // Every query opens as handle 1; the fake keeps no state per query.
  PDH_STATUS PdhOpenQueryW(const char16_t*, uintptr_t, PDH_HQUERY* query) override {
    *query = 1;
    return ERROR_SUCCESS;
  }
  PDH_STATUS PdhCloseQuery(PDH_HQUERY) override { return ERROR_SUCCESS; }
  // Counter handles are 1-based positions in paths_, so handle n reads the nth path added.
  PDH_STATUS PdhAddCounterW(PDH_HQUERY, const char16_t* path, uintptr_t,
                            PDH_HCOUNTER* counter) override {
    paths_.push_back(path);
    *counter = paths_.size();
    return ERROR_SUCCESS;
  }
  PDH_STATUS PdhRemoveCounter(PDH_HCOUNTER) override { return ERROR_SUCCESS; }
  PDH_STATUS PdhCollectQueryData(PDH_HQUERY) override { return ERROR_SUCCESS; }
  PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, uint32_t, uint32_t*,
                                         PDH_FMT_COUNTERVALUE* value) override {
    value->CStatus = PDH_CSTATUS_VALID_DATA;
    // at throws for a handle that was never issued.
    value->longValue = values[paths_.at(counter - 1)];
    return ERROR_SUCCESS;
  }
  PDH_STATUS PdhLookupPerfNameByIndexW(const char16_t*, uint32_t index, char16_t* buffer,
                                       uint32_t* size) override {
    // Any index other than the disk object and read time is answered as write time.
    const std::u16string name = index == PDH_INDEX_PHYSICAL_DISK    ? u"PhysicalDisk"
                                : index == PDH_INDEX_DISK_READ_TIME ? u"% Disk Read Time"
                                                                    : u"% Disk Write Time";
    return Fill(name + u'\0', buffer, size);
  }
  PDH_STATUS PdhExpandCounterPathW(const char16_t* wildcard, char16_t* list,
                                   uint32_t* length) override {
    // Keeps the last backslash part, such as "\\% Disk Read Time", and lists every known path
    // ending in it. The result is null-separated, with an extra null at the end.
    const std::u16string counter =
        std::u16string(wildcard).substr(std::u16string(wildcard).rfind(u'\\'));
    std::u16string paths;
    for (const auto& [path, value] : values) {
      if (path.ends_with(counter)) paths += path + u'\0';
    }
    return Fill(paths + u'\0', list, length);
  }

 private:
  static PDH_STATUS Fill(const std::u16string& text, char16_t* buffer, uint32_t* size) {
    // Follows the size query in two calls: a null buffer or a short size gets back the needed
    // length in char16_t units with PDH_MORE_DATA. On success the size is left unchanged.
    if (buffer == nullptr || *size < text.size()) {
      *size = static_cast<uint32_t>(text.size());
      return PDH_MORE_DATA;
    }
    std::copy(text.begin(), text.end(), buffer);
    return ERROR_SUCCESS;
  }
  std::vector<std::u16string> paths_;
};

TEST(SmartSvcActivity, ActivityTypesReadTheSelectedDisksCounters) {
  test::ScopedRegistry registry;
  test::TestClock clock(100000);
  // The fake is installed before CreateCounters, so the counters are built over it.
  SetPdhForTesting(std::make_shared<FixedPdh>());
  auto host = std::make_shared<test::StandInHost>();
  auto counters = std::make_shared<TDrivePerformanceCounters>();
  counters->CreateCounters();
  host->SetPerfCounter(counters);
  SetServiceHost(host);
  // Types 0 and 1 read read time and write time, and type 2 is their sum (12 + 7 = 19 on disk 0,
  // 21 + 4 = 25 for the total). Types 3 and -1 and the unknown drive 7 all give 0.
  const struct {
    int32_t drive, type, value;
  } cases[] = {
      {0, 0, 12},  {0, 1, 7},   {0, 2, 19}, {0, 3, 0},
      {0, -1, 0},  {1, 0, 30},  {1, 1, 0},  {1, 2, 30},  // no write counter: it adds nothing
      {-1, 0, 21}, {-1, 2, 25},                          // no drive selected: the total
      {7, 2, 0},
  };
  for (const auto& c : cases) {
    TSmartSvc svc;
    int32_t ret = 0;
    // Drive -1 is never set, so the object has no drive selected and reads the total.
    if (c.drive != -1) svc.SetCurrentDrive(c.drive, ret);
    // The sentinel -5 shows that the call wrote a value even where that value is 0.
    int32_t value = -5;
    EXPECT_EQ(svc.GetDriveActivity(c.type, value), S_OK);
    EXPECT_EQ(value, c.value) << c.drive << "/" << c.type;
  }
  // Undoes the setup in reverse order; the fake Pdh is removed last, after the counters built over
  // it.
  SetServiceHost(nullptr);
  host->SetPerfCounter(nullptr);
  counters.reset();
  SetPdhForTesting(nullptr);
}

}  // namespace
}  // namespace kalvex

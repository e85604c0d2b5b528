/*
 * Reads disk read-time and write-time rates through PDH. TDrivePerformanceCounters opens one query
 * when constructed and builds two wildcard paths from the localized object and counter names.
 * CreateCounters expands each path into TPerformanceCounter objects that add themselves to that
 * query. UpdateAllCounters collects the query once and lets each counter format its own value.
 * Every public method takes the recursive lock, so CreateCounters can call UpdateAllCounters and
 * callers can hold the lock across several calls. The destructor removes every counter before it
 * closes the query.
 */
#include "service/performance_counters.h"

#include <chrono>
#include <thread>

#include "platform/base/tick_count.h"
#include "platform/text/text_convert.h"

namespace kalvex {
namespace {

constexpr uint32_t kRetryWaitMs = 300;
constexpr uint32_t kCollectionGapMs = 40;

// Empty unless SetCounterRetrySleepForTesting set it; when empty, WaitBeforeRetry really sleeps
// for kRetryWaitMs.
std::function<void(uint32_t)>& RetrySleep() {
  static std::function<void(uint32_t)> sleep;
  return sleep;
}

void WaitBeforeRetry() {
  if (RetrySleep()) {
    RetrySleep()(kRetryWaitMs);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryWaitMs));
  }
}

// The name of a counter-table index in the system's language; empty when unknown.
std::string LookupPerfName(uint32_t index) {
  uint32_t size = 0;
  // First call with no buffer only asks for the size; anything but PDH_MORE_DATA with a nonzero
  // size counts as an unknown index.
  if (PdhLookupPerfNameByIndexW(nullptr, index, nullptr, &size) != PDH_MORE_DATA || size == 0) {
    return "";
  }
  std::u16string buffer(size, u'\0');
  if (PdhLookupPerfNameByIndexW(nullptr, index, buffer.data(), &size) != ERROR_SUCCESS) return "";
  // Building the view from the bare pointer stops at the first terminator, so the trailing zero
  // and any spare room are dropped.
  return Utf16ToUtf8(std::u16string_view(buffer.data()));
}

// The paths of a zero-terminated list that ends with an empty one.
std::vector<std::string> SplitPathList(const std::u16string& list) {
  std::vector<std::string> paths;
  size_t start = 0;
  // Example: "A\0B\0\0" yields "A" and "B"; the loop ends at the empty entry or at the end of the
  // text, and a last entry without a terminator is taken up to the end.
  while (start < list.size() && list[start] != u'\0') {
    size_t end = list.find(u'\0', start);
    if (end == std::u16string::npos) end = list.size();
    paths.push_back(Utf16ToUtf8(std::u16string_view(list).substr(start, end - start)));
    start = end + 1;
  }
  return paths;
}

std::vector<std::string> ExpandWildcard(const std::string& wildcardPath) {
  const std::u16string pattern = Utf8ToUtf16(wildcardPath);
  uint32_t length = 0;
  if (PdhExpandCounterPathW(pattern.c_str(), nullptr, &length) != PDH_MORE_DATA || length == 0) {
    return {};
  }
  std::u16string list(length, u'\0');
  if (PdhExpandCounterPathW(pattern.c_str(), list.data(), &length) != ERROR_SUCCESS) return {};
  // Keeps only the length PDH reported, never more than was allocated, before the list is split.
  list.resize(std::min<size_t>(length, list.size()));
  return SplitPathList(list);
}

// The decimal number the text consists of; -1 when it is none.
int32_t DecimalOrMinusOne(std::string_view text) {
  // At most nine digits, so the number always fits in int32_t (999999999 < 2^31); "_Total" gives
  // -1 at its first character, and "12" gives 12.
  if (text.empty() || text.size() > 9) return -1;
  int32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

TPerformanceCounter::TPerformanceCounter(PDH_HQUERY hQuery, const std::string& path)
    : FQuery(hQuery), FPath(path) {
  const std::u16string widePath = Utf8ToUtf16(path);
  PDH_HCOUNTER counter = PDH_INVALID_HCOUNTER;
  // A counter that cannot be added keeps the invalid handle, so Update does nothing and Value
  // stays 0; the instance is parsed all the same.
  if (PdhAddCounterW(FQuery, widePath.c_str(), 0, &counter) == ERROR_SUCCESS) {
    FCounterHandle = counter;
  }
  ParseInstance();
}

TPerformanceCounter::~TPerformanceCounter() {
  if (FCounterHandle != PDH_INVALID_HCOUNTER) PdhRemoveCounter(FCounterHandle);
}

void TPerformanceCounter::ParseInstance() {
  // Example: "\PhysicalDisk(0 C: D:)\% Disk Read Time" gives the instance "0 C: D:", disk 0 and
  // letters "C: D:"; a missing ')' takes the instance up to the end of the path.
  const size_t open = FPath.find('(');
  if (open == std::string::npos) return;
  size_t close = FPath.find(')', open + 1);
  if (close == std::string::npos) close = FPath.size();
  const std::string instance = FPath.substr(open + 1, close - open - 1);
  const size_t blank = instance.find(' ');
  FDeviceNum = DecimalOrMinusOne(std::string_view(instance).substr(0, blank));
  if (blank != std::string::npos) FDriveLetters = instance.substr(blank + 1);
}

void TPerformanceCounter::Update() {
  if (FCounterHandle == PDH_INVALID_HCOUNTER) return;
  PDH_FMT_COUNTERVALUE value;
  // A failed read collects the whole query again, which refreshes the raw data of every counter in
  // it, not only this one.
  if (PdhGetFormattedCounterValue(FCounterHandle, PDH_FMT_LONG, nullptr, &value) != ERROR_SUCCESS) {
    PdhCollectQueryData(FQuery);
    WaitBeforeRetry();
    if (PdhGetFormattedCounterValue(FCounterHandle, PDH_FMT_LONG, nullptr, &value) !=
        ERROR_SUCCESS) {
      return;
    }
  }
  FValue = value.longValue;
}

TDrivePerformanceCounters::TDrivePerformanceCounters() {
  PDH_HQUERY query = PDH_INVALID_HQUERY;
  // Without a query both paths stay empty and ReadPhysicalDiskCounters adds nothing, so
  // CounterCount is 0.
  if (PdhOpenQueryW(nullptr, 0, &query) != ERROR_SUCCESS) return;
  FQuery = query;
  // The names are looked up by index, so the paths match the system's language; an unknown index
  // leaves that part of the path empty.
  const std::string object = LookupPerfName(PDH_INDEX_PHYSICAL_DISK);
  strPathRead = "\\" + object + "(*)\\" + LookupPerfName(PDH_INDEX_DISK_READ_TIME);
  strPathWrite = "\\" + object + "(*)\\" + LookupPerfName(PDH_INDEX_DISK_WRITE_TIME);
}

TDrivePerformanceCounters::~TDrivePerformanceCounters() {
  // Clearing first lets each counter remove its handle while the query is still open.
  auto lock = Lock();
  FCounters.clear();
  if (FQuery != PDH_INVALID_HQUERY) PdhCloseQuery(FQuery);
}

std::unique_lock<std::recursive_mutex> TDrivePerformanceCounters::Lock() const {
  return std::unique_lock<std::recursive_mutex>(lock_);
}

void TDrivePerformanceCounters::CreateCounters() {
  auto lock = Lock();
  FCounters.clear();
  // If the last collection was 40 ms ago or less, the UpdateAllCounters at the end skips, and the
  // new counters report 0 until a later update.
  ReadPhysicalDiskCounters(ct_driveread, strPathRead);
  ReadPhysicalDiskCounters(ct_drivewrite, strPathWrite);
  UpdateAllCounters();
}

void TDrivePerformanceCounters::ReadPhysicalDiskCounters(TCounterType ctype,
                                                         const std::string& wildcardPath) {
  if (FQuery == PDH_INVALID_HQUERY) return;
  for (const std::string& path : ExpandWildcard(wildcardPath)) {
    auto counter = std::make_unique<TPerformanceCounter>(FQuery, path);
    counter->SetCounterType(ctype);
    FCounters.push_back(std::move(counter));
  }
}

void TDrivePerformanceCounters::UpdateAllCounters() {
  auto lock = Lock();
  // The unsigned difference survives a tick wrap: last 0xFFFFFFF0 and now 0x10 give 32 ms, which
  // is within the gap, so nothing is collected.
  if (static_cast<uint32_t>(GetTickCount() - FLastTick) <= kCollectionGapMs) return;
  if (PdhCollectQueryData(FQuery) == ERROR_SUCCESS) {
    for (const auto& counter : FCounters) counter->Update();
  }
  // The time is stored even after a failed collection, so failures are held to the same gap.
  FLastTick = GetTickCount();
}

TPerformanceCounter* TDrivePerformanceCounters::GetCounterByDriveNum(int num,
                                                                     TCounterType ctype) const {
  auto lock = Lock();
  for (const auto& counter : FCounters) {
    if (counter->DeviceNum() == num && counter->CounterType() == ctype) return counter.get();
  }
  return nullptr;
}

int TDrivePerformanceCounters::CounterCount() const {
  auto lock = Lock();
  return static_cast<int>(FCounters.size());
}

// Replaces the shared function without a lock, so it must be called while no counter is updating.
void SetCounterRetrySleepForTesting(std::function<void(uint32_t ms)> sleep) {
  RetrySleep() = std::move(sleep);
}

}  // namespace kalvex

// The PDH backend over the machine source: a query keeps its last two snapshots
// of every disk's cumulative busy time, and a rate is the busy share of the wall
// time between them.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/base/tick_count.h"
#include "platform/machine/machine_source.h"
#include "platform/machine/pdh.h"
#include "platform/machine/pdh_path.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {
namespace {

constexpr std::string_view kObjectName = "PhysicalDisk";
constexpr std::string_view kReadTimeName = "% Disk Read Time";
constexpr std::string_view kWriteTimeName = "% Disk Write Time";
// Reported as the counter type of every formatted value, whichever counter it is.
constexpr uint32_t kPerf100NsecTimer = 0x20510500;

// Only these three indices resolve; any other index yields no name.
std::optional<std::string_view> NameByIndex(uint32_t index) {
  switch (index) {
    case PDH_INDEX_PHYSICAL_DISK:
      return kObjectName;
    case PDH_INDEX_DISK_READ_TIME:
      return kReadTimeName;
    case PDH_INDEX_DISK_WRITE_TIME:
      return kWriteTimeName;
    default:
      return std::nullopt;
  }
}

// Both are negative, so neither can be produced by DiskOfInstance from digits.
constexpr int kTotalDisk = -1;
constexpr int kNoDisk = -2;

struct Snapshot {
  uint32_t tick = 0;
  std::map<int, MachineDiskActivity> disks;  // by disk number
};

struct Query {
  Snapshot previous;
  Snapshot last;
};

struct Counter {
  PDH_HQUERY query = 0;
  std::string instance;
  int disk = kNoDisk;  // the instance's disk number, kTotalDisk, or kNoDisk when it names none
  bool write = false;
  // Reaches 2 only after two collections of its own query, so a counter added to a query that
  // already holds snapshots still waits two collections before it gives a value.
  int samples = 0;  // collections of its query since it was added, capped at 2
};

// "12 E:" -> 12, "_Total" -> kTotalDisk; anything else names no disk.
int DiskOfInstance(const std::string& instance) {
  // An empty name has end 0 and falls to kNoDisk.
  if (SameText(instance, kPdhTotalInstance)) return kTotalDisk;
  const size_t end = std::min(instance.find(' '), instance.size());
  // At most nine digits, so the number cannot overflow int; "1234567890 X:" names no disk.
  if (end == 0 || end > 9) return kNoDisk;
  int number = 0;
  for (size_t i = 0; i < end; ++i) {
    if (instance[i] < '0' || instance[i] > '9') return kNoDisk;
    number = number * 10 + (instance[i] - '0');
  }
  return number;
}

// The instance names of the disks present now, in drive order.
std::vector<std::string> CurrentInstanceNames() {
  std::vector<std::string> names;
  MachineSource& machine = CurrentMachine();
  for (int number : machine.DriveNumbers()) {
    const std::optional<MachineDrive> drive = machine.Drive(number);
    if (!drive) continue;
    std::vector<char16_t> letters;
    for (const MachinePartition& partition : drive->partitions) {
      if (partition.letter != 0) letters.push_back(partition.letter);
    }
    // Letters are sorted so the name is the same whatever order the partitions are listed in, e.g.
    // partitions D then C give "0 C: D:".
    std::sort(letters.begin(), letters.end());
    names.push_back(DiskInstanceName(number, letters));
  }
  return names;
}

// Activity of every disk that reports some; cheap enough for every collection.
std::map<int, MachineDiskActivity> CurrentActivity() {
  std::map<int, MachineDiskActivity> disks;
  MachineSource& machine = CurrentMachine();
  for (int number : machine.DriveNumbers()) {
    if (const std::optional<MachineDiskActivity> activity = machine.DiskActivity(number)) {
      disks[number] = *activity;
    }
  }
  return disks;
}

uint64_t BusyMs(const MachineDiskActivity& activity, bool write) {
  return write ? activity.writeTimeMs : activity.readTimeMs;
}

// Busy time and number of disks between two snapshots for the counter's disk, or
// for all disks present in both when it is the total.
std::optional<std::pair<uint64_t, int>> BusyBetween(const Snapshot& before, const Snapshot& after,
                                                    const Counter& counter) {
  uint64_t busy = 0;
  int disks = 0;
  for (const auto& [number, activity] : after.disks) {
    if (counter.disk != kTotalDisk && number != counter.disk) continue;
    const auto earlier = before.disks.find(number);
    if (earlier == before.disks.end()) continue;
    const uint64_t now = BusyMs(activity, counter.write);
    const uint64_t then = BusyMs(earlier->second, counter.write);
    // Subtraction is done only when the count grew, so the unsigned difference never wraps.
    busy += now > then ? now - then : 0;  // a counter that went back counts as idle
    ++disks;
  }
  // No disk in both snapshots, e.g. a disk that appeared only in the latest one, gives no value
  // rather than zero.
  if (disks == 0) return std::nullopt;
  return std::make_pair(busy, disks);
}

int32_t PercentOfTime(uint64_t busyMs, int disks, uint32_t wallMs) {
  // Dividing by the disk count makes the total an average. For example, disks 0 and 1 with 300 ms
  // and 100 ms busy over 1000 ms give 400*100/(1000*2) = 20.
  const double percent = static_cast<double>(busyMs) * 100.0 / (double(wallMs) * disks);
  // Clamped because busy time can exceed the measured wall time; the cast then truncates, so 33.9
  // becomes 33.
  return static_cast<int32_t>(std::clamp(percent, 0.0, 100.0));
}

// Sizes count char16_t units including whatever terminators the caller put into text. A null or
// short buffer only gets the needed size back, for the usual ask-then-fill pair of calls.
PDH_STATUS CopyOut(const std::u16string& text, char16_t* buffer, uint32_t* size) {
  const uint32_t needed = static_cast<uint32_t>(text.size());
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return PDH_MORE_DATA;
  }
  std::copy(text.begin(), text.end(), buffer);
  *size = needed;
  return ERROR_SUCCESS;
}

class MachinePdh : public PdhApi {
 public:
  PDH_STATUS PdhOpenQueryW(const char16_t* dataSource, uintptr_t, PDH_HQUERY* query) override {
    // Only the local data source, null or empty, is accepted.
    if (query == nullptr || (dataSource != nullptr && *dataSource != 0)) {
      return PDH_INVALID_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    *query = nextHandle_++;
    queries_[*query] = Query{};
    return ERROR_SUCCESS;
  }

  PDH_STATUS PdhCloseQuery(PDH_HQUERY query) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queries_.erase(query) == 0) return PDH_INVALID_HANDLE;
    // Dropping the query's counters keeps the invariant that every counter's query exists, which
    // the queries_.at lookup in PdhGetFormattedCounterValue relies on.
    std::erase_if(counters_, [query](const auto& entry) { return entry.second.query == query; });
    return ERROR_SUCCESS;
  }

  PDH_STATUS PdhAddCounterW(PDH_HQUERY query, const char16_t* fullPath, uintptr_t,
                            PDH_HCOUNTER* counter) override {
    if (fullPath == nullptr || counter == nullptr) return PDH_INVALID_ARGUMENT;
    Counter added;
    added.query = query;
    // Resolve runs before taking the lock because it touches no shared state.
    if (PDH_STATUS status = Resolve(fullPath, added); status != ERROR_SUCCESS) return status;
    // Wildcard or missing instances must be expanded first through PdhExpandCounterPathW.
    if (added.instance.empty() || added.instance == "*") return PDH_CSTATUS_BAD_COUNTERNAME;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queries_.contains(query)) return PDH_INVALID_HANDLE;
    *counter = nextHandle_++;
    counters_[*counter] = added;
    return ERROR_SUCCESS;
  }

  PDH_STATUS PdhRemoveCounter(PDH_HCOUNTER counter) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_.erase(counter) == 0 ? PDH_INVALID_HANDLE : ERROR_SUCCESS;
  }

  PDH_STATUS PdhCollectQueryData(PDH_HQUERY query) override {
    Snapshot snapshot;
    try {
      // The machine is read outside the lock, so a slow read does not block other calls; a failed
      // read leaves the snapshots untouched.
      snapshot.disks = CurrentActivity();
    } catch (const Exception&) {
      return PDH_CSTATUS_NO_MACHINE;
    }
    // Tick differences are used as milliseconds in PdhGetFormattedCounterValue.
    snapshot.tick = GetTickCount();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = queries_.find(query);
    if (found == queries_.end()) return PDH_INVALID_HANDLE;
    bool any = false;
    for (auto& [handle, counter] : counters_) {
      if (counter.query != query) continue;
      counter.samples = std::min(counter.samples + 1, 2);
      any = true;
    }
    // With no counters the snapshots are not rotated, so an empty query keeps its previous pair.
    if (!any) return PDH_NO_DATA;
    // Rotation keeps exactly two snapshots: the older one is dropped and the new one becomes last.
    found->second.previous = std::move(found->second.last);
    found->second.last = std::move(snapshot);
    return ERROR_SUCCESS;
  }

  PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER handle, uint32_t format, uint32_t* type,
                                         PDH_FMT_COUNTERVALUE* value) override {
    if (value == nullptr || (format & 0x0700) != PDH_FMT_LONG) return PDH_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto counter = counters_.find(handle);
    if (counter == counters_.end()) return PDH_INVALID_HANDLE;
    // The type and the invalid-data defaults are set before any check below can return, so callers
    // always see a defined result.
    if (type != nullptr) *type = kPerf100NsecTimer;
    value->longValue = 0;
    value->CStatus = PDH_CSTATUS_INVALID_DATA;
    if (counter->second.samples < 2) return PDH_INVALID_DATA;
    const Query& query = queries_.at(counter->second.query);
    // Unsigned subtraction still gives the elapsed time when the tick count wraps between the two
    // snapshots.
    const uint32_t wallMs = query.last.tick - query.previous.tick;
    const auto busy = BusyBetween(query.previous, query.last, counter->second);
    if (!busy) {
      // The counter's disk is absent from one of the snapshots, or names no disk at all.
      value->CStatus = PDH_CSTATUS_NO_INSTANCE;
      return PDH_INVALID_DATA;
    }
    // Samples within one millisecond show no measurable activity.
    value->longValue = wallMs == 0 ? 0 : PercentOfTime(busy->first, busy->second, wallMs);
    value->CStatus = PDH_CSTATUS_VALID_DATA;
    return ERROR_SUCCESS;
  }

  PDH_STATUS PdhLookupPerfNameByIndexW(const char16_t* machineName, uint32_t nameIndex,
                                       char16_t* nameBuffer, uint32_t* bufferSize) override {
    if (bufferSize == nullptr) return PDH_INVALID_ARGUMENT;
    if (machineName != nullptr && *machineName != 0) return PDH_CSTATUS_NO_MACHINE;
    const std::optional<std::string_view> name = NameByIndex(nameIndex);
    if (!name) return PDH_INVALID_ARGUMENT;
    // The terminator is counted, so "PhysicalDisk" needs 13 units.
    return CopyOut(Utf8ToUtf16(*name) + u'\0', nameBuffer, bufferSize);
  }

  PDH_STATUS PdhExpandCounterPathW(const char16_t* wildCardPath, char16_t* expandedPathList,
                                   uint32_t* pathListLength) override {
    if (wildCardPath == nullptr || pathListLength == nullptr) return PDH_INVALID_ARGUMENT;
    Counter pattern;
    // Only the kind (read or write) and the instance of the pattern are used; the paths are
    // rebuilt from the constants, so the output spelling does not follow the input's letter case.
    if (PDH_STATUS status = Resolve(wildCardPath, pattern); status != ERROR_SUCCESS) return status;
    std::vector<std::string> instances;
    try {
      instances = CurrentInstanceNames();
    } catch (const Exception&) {
      return PDH_CSTATUS_NO_MACHINE;
    }
    // _Total is always a candidate and comes last, after the drives in drive order.
    instances.emplace_back(kPdhTotalInstance);
    std::u16string list;
    for (const std::string& instance : instances) {
      // "*" selects every instance, _Total included.
      if (pattern.instance != "*" && !SameText(pattern.instance, instance)) continue;
      const std::string_view counter = pattern.write ? kWriteTimeName : kReadTimeName;
      list += Utf8ToUtf16(
          FormatPdhCounterPath({std::string(kObjectName), instance, std::string(counter)}));
      list += u'\0';
    }
    if (list.empty()) return PDH_CSTATUS_NO_INSTANCE;
    // Each path ends in its own zero and the list gets one more, forming a double-zero-terminated
    // multi-string.
    return CopyOut(list + u'\0', expandedPathList, pathListLength);
  }

 private:
  // Checks object and counter names and fills the counter's instance and kind.
  static PDH_STATUS Resolve(const char16_t* path, Counter& counter) {
    const std::optional<PdhCounterPath> parsed = ParsePdhCounterPath(Utf16ToUtf8(path));
    if (!parsed) return PDH_CSTATUS_BAD_COUNTERNAME;
    if (!SameText(parsed->object, kObjectName)) return PDH_CSTATUS_NO_OBJECT;
    // write stays false from Counter's default, so the read-time name needs no assignment.
    if (SameText(parsed->counter, kWriteTimeName)) {
      counter.write = true;
    } else if (!SameText(parsed->counter, kReadTimeName)) {
      return PDH_CSTATUS_NO_COUNTER;
    }
    counter.instance = parsed->instance;
    counter.disk = DiskOfInstance(parsed->instance);
    return ERROR_SUCCESS;
  }

  // Guards nextHandle_, queries_ and counters_.
  std::mutex mutex_;
  // Starts at 1, so the zero query of a default Counter never matches a live query.
  uintptr_t nextHandle_ = 1;
  std::map<PDH_HQUERY, Query> queries_;
  std::map<PDH_HCOUNTER, Counter> counters_;
};

}  // namespace

// Each call creates an independent instance with its own handles and queries.
std::shared_ptr<PdhApi> MakeMachinePdh() { return std::make_shared<MachinePdh>(); }

}  // namespace kalvex

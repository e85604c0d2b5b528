// One rebuild of the desktop program's drive list against the built kalvexsvc on
// the sample machine: a drive client for every number 0..255 (connect, ask whether
// the service is initialised, select, pass the language, read the valid ones),
// the others released at once and the valid ones at the end. Compare with
// BM_UnixSocketEcho of com_bench, run beside it, for the transport's share.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "desktop/smart_item.h"
#include "tests/desktop/running_kalvexsvc.h"

namespace kalvex {
namespace {

// Started once, before the first benchmark; stopped and removed when the program ends.
test::RunningKalvexsvc* Service() {
  static std::unique_ptr<test::RunningKalvexsvc> service = [] {
    auto running = std::make_unique<test::RunningKalvexsvc>();
    if (!running->Start()) running.reset();
    return running;
  }();
  return service.get();
}

void BM_DriveListRebuild(benchmark::State& state) {
  if (Service() == nullptr) {
    state.SkipWithError("kalvexsvc did not start");
    return;
  }
  int valid = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<TSmartItem>> rows;
    for (int32_t n = 0; n < 256; ++n) {
      auto item = std::make_unique<TSmartItem>(n, "EN");
      if (item->isValid()) rows.push_back(std::move(item));
    }
    valid = static_cast<int>(rows.size());
  }
  state.counters["valid_drives"] = valid;
}

BENCHMARK(BM_DriveListRebuild)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kalvex

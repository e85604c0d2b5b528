// One drive's full refresh on the sample machine and on machines of many drives: WMI
// queries, device information, parse, attribute-text pass with the enciphered database,
// totals. Also reports the heap a drive object keeps and the heap peak while it is read.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/machines/many_drives.h"
#include "health/file_bytes.h"
#include "health/service_passphrase.h"
#include "health/smart_drive.h"
#include "platform/machine/simulated_machine.h"

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void Count(long long bytes) {
  long long live = g_live.fetch_add(bytes) + bytes;
  long long peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}

}  // namespace

// Heap accounting for the memory figures: every block carries its size in front.
void* operator new(std::size_t size) {
  void* block = std::malloc(size + 16);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  Count(static_cast<long long>(size));
  return static_cast<char*>(block) + 16;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - 16;
  Count(-static_cast<long long>(*static_cast<std::size_t*>(block)));
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace kalvex {
namespace {

std::string MachinePath() {
  const char* chosen = std::getenv("KALVEX_MACHINE");
  return chosen != nullptr ? chosen : std::string(KALVEX_SOURCE_DIR) + "/data/machines/sample.json";
}

const std::string& DatabasePath() {
  static const std::string path = std::string(KALVEX_BUILD_DIR) + "/data/smartattributes.dat";
  return path;
}

// Configured in the order the polling thread uses, then switched on.
void ReadDrive(TSmartDrive& drive, int number) {
  drive.SetLanguage("EN");
  drive.SetDBPSW(std::string(kServicePassphrase));
  drive.SetHealthCalculationMethod(hcm_simple);
  drive.SetAttributeDataBase(DatabasePath());
  drive.SetDriveNum(number);
  drive.SetActive(true);
}

bool DatabaseBuilt(benchmark::State& state) {
  if (FileExists(DatabasePath())) return true;
  state.SkipWithError(
      ("attribute database missing: build target attribute_database (" + DatabasePath() + ")")
          .c_str());
  return false;
}

// Refreshes drive `number` of the installed machine in every iteration.
void RefreshDrive(benchmark::State& state, int number) {
  long long kept = 0;
  long long peak = 0;
  for (auto _ : state) {
    long long before = g_live.load();
    g_peak.store(before);
    auto* drive = new TSmartDrive;
    ReadDrive(*drive, number);
    kept = g_live.load() - before;
    peak = g_peak.load() - before;
    if (!drive->ValidData() || drive->Attributes().Count() == 0) {
      state.SkipWithError("drive has no S.M.A.R.T. data");
    }
    benchmark::DoNotOptimize(drive->Health());
    delete drive;
  }
  state.counters["kept_bytes"] = static_cast<double>(kept);
  state.counters["peak_bytes"] = static_cast<double>(peak);
}

void BM_DriveRefresh(benchmark::State& state) {
  if (!DatabaseBuilt(state)) return;
  SetMachineForTesting(SimulatedMachine::LoadFromFile(MachinePath()));
  RefreshDrive(state, static_cast<int>(state.range(0)));
  SetMachineForTesting(nullptr);
}
BENCHMARK(BM_DriveRefresh)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

// One drive in the middle of a machine of state.range(0) drives.
void BM_DriveRefreshAmong(benchmark::State& state) {
  if (!DatabaseBuilt(state)) return;
  const int count = static_cast<int>(state.range(0));
  const std::string machine = bench::WriteManyDrivesMachine(count);
  SetMachineForTesting(SimulatedMachine::LoadFromFile(machine));
  RefreshDrive(state, count / 2);
  SetMachineForTesting(nullptr);
  std::remove(machine.c_str());
}
BENCHMARK(BM_DriveRefreshAmong)->Arg(4)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvex

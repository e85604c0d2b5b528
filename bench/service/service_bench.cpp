// The service's costs: CPU time of one polling cycle over machines of 4 to 256 drives,
// and the running kalvexsvc's CPU share between cycles and its resident memory on the
// sample machine and on 256 drives.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "bench/machines/many_drives.h"
#include "bench/process_figures.h"
#include "client/kalvex_svc_intf.h"
#include "platform/machine/machine_source.h"
#include "platform/machine/simulated_machine.h"
#include "platform/system/program_folder.h"
#include "service/service_config.h"
#include "service/service_folder.h"
#include "service/service_thread.h"
#include "service/service_window.h"

// environ is passed to posix_spawn, so the child inherits the KALVEX_ variables set just before
// spawning.
extern char** environ;

namespace kalvex {
namespace {

const std::string kSample = std::string(KALVEX_SOURCE_DIR) + "/data/machines/sample.json";

// CLOCK_PROCESS_CPUTIME_ID counts all threads of this process, including the polling thread; 2 s
// plus 500000000 ns gives 2.5.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// mkdtemp replaces the XXXXXX in place; the trailing slash lets callers append names directly.
std::string ScratchFolder() {
  std::string root = (std::filesystem::temp_directory_path() / "kalvexbench-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) abort();
  return root + "/";
}

// Hands every cycle's list over at once and counts the cycles.
class HandOverWindow : public IServiceWindow {
 public:
  // Blocks until a thread is set, so a cycle posted before SetThread waits. The local shared_ptr
  // keeps the thread alive if SetThread(nullptr) runs meanwhile. SmartDrivesUpdated is called only
  // after the lock is released and waiters are woken.
  void PostMessage(uint32_t msg, uintptr_t, intptr_t) override {
    if (msg != WM_UPDATESMARTDRIVES) return;
    std::shared_ptr<TServiceThread> polling;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return thread_ != nullptr; });
      polling = thread_;
      polling->UpdateSmartDrives(drives_);
      ++cycles_;
    }
    changed_.notify_all();
    polling->SmartDrivesUpdated();
  }
  // Wakes any PostMessage waiting for a thread; passing nullptr at teardown drops the window's
  // reference.
  void SetThread(std::shared_ptr<TServiceThread> thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = std::move(thread);
    changed_.notify_all();
  }
  // count is the running total of cycles, not a number of further cycles.
  void WaitForCycle(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return cycles_ >= count; });
  }
  int Cycles() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cycles_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<TServiceThread> thread_;
  TSmartDriveList drives_;
  int cycles_ = 0;
};

// Cycles back to back (interval -1, 1 ms between passes) on a machine of state.range(0)
// drives; each iteration is the process CPU time of one cycle: probing 256 numbers,
// building the drives, checking the rules.
void BM_PollingCycleCpu(benchmark::State& state) {
  const std::string folder = ScratchFolder();
  const int count = static_cast<int>(state.range(0));
  // Both registries point into the scratch folder before CreateServiceConfig runs.
  setenv("KALVEX_SYSTEM_REGISTRY", (folder + "system").c_str(), 1);
  setenv("KALVEX_USER_REGISTRY", (folder + "user").c_str(), 1);
  const std::string machine = bench::WriteManyDrivesMachine(count);
  SetMachineForTesting(SimulatedMachine::LoadFromFile(machine));
  // The machine file is removed right after loading, so only the loaded machine is used.
  std::remove(machine.c_str());
  SetServiceFolderForTesting(ProgramFolder() + "../../data/");  // the built attribute database
  CreateServiceConfig();
  ServiceConfig().SetThreadUpdateInterval(-1);
  auto window = std::make_shared<HandOverWindow>();
  // Both pauses are 1 ms, so cycles follow each other closely.
  auto polling = std::make_shared<TServiceThread>(
      window, TPollingPauses{std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
  window->SetThread(polling);
  // The first cycle is left out of the measurement.
  window->WaitForCycle(1);
  for (auto _ : state) {
    const int seen = window->Cycles();
    const double before = ProcessCpuSeconds();
    // CPU time spent while waiting for the next cycle is charged to that cycle; the waiting thread
    // itself is blocked.
    window->WaitForCycle(seen + 1);
    const double spent = ProcessCpuSeconds() - before;
    state.SetIterationTime(spent);
    // The per-iteration values are summed here and averaged below: 12 ms over 64 drives adds
    // 0.1875.
    state.counters["ms_per_drive"] += spent * 1000 / count;
  }
  state.counters["ms_per_drive"] /= static_cast<double>(state.iterations());
  // The thread is cancelled and joined before the window drops it, and then the globals set above
  // are reset.
  polling->Cancel();
  polling->WaitFor();
  window->SetThread(nullptr);
  ReleaseServiceConfig();
  SetServiceFolderForTesting("");
  SetMachineForTesting(nullptr);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PollingCycleCpu)
    ->ArgName("drives")
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// utime + stime of a process, in seconds.
double CpuSecondsOf(pid_t pid) {
  // Fields are read after the last ')' because the command name may hold spaces or parentheses.
  // The +2 skips ") ", so the first token is field 3, and fields 14 and 15 are utime and stime in
  // clock ticks. For example, 250 plus 50 ticks at 100 per second give 3 s.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The built kalvexsvc with the default interval on the sample machine (drives 0) or on a
// machine of state.range(0) drives: once its first list is handed over, its CPU share
// over the measured span and its resident memory.
void BM_ServiceIdle(benchmark::State& state) {
  const std::string folder = ScratchFolder();
  const int count = static_cast<int>(state.range(0));
  // Drive count 0 means the shipped sample itself, which is therefore not removed at the end.
  const std::string machine = count == 0 ? kSample : bench::WriteManyDrivesMachine(count);
  setenv("KALVEX_SYSTEM_REGISTRY", (folder + "system").c_str(), 1);
  setenv("KALVEX_USER_REGISTRY", (folder + "user").c_str(), 1);
  setenv("KALVEX_RUN_DIR", (folder + "run").c_str(), 1);
  setenv("KALVEX_STATE_DIR", (folder + "state").c_str(), 1);
  setenv("KALVEX_MACHINE", machine.c_str(), 1);
  const std::string program = ProgramFolder() + "../../service/kalvexsvc";
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-REGSERVER"), nullptr};
  pid_t pid = 0;
  // The first run with -REGSERVER is waited for before the service proper is started.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    return state.SkipWithError("kalvexsvc is not built");
  waitpid(pid, nullptr, 0);
  // Clearing the second argument starts the program with no options.
  argv[1] = nullptr;
  posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  std::unique_ptr<IKalvexSvc> svc;
  int32_t ready = 0;
  // Polls every 100 ms, at most 300 times (30 s), until IsInitialized reports 1; the client is
  // created once and reused.
  for (int i = 0; i < 300 && ready != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (svc || CreateKalvexSvc(svc) == S_OK) svc->IsInitialized(ready);
  }
  // The client is released before the measured span starts.
  svc.reset();
  double cpuShare = 0;
  for (auto _ : state) {
    const double before = CpuSecondsOf(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(15));
    const std::chrono::duration<double> span = std::chrono::steady_clock::now() - start;
    // 0.3 CPU seconds over a 15 s span give a share of 0.02, shown as 2 percent.
    cpuShare = (CpuSecondsOf(pid) - before) / span.count();
    state.SetIterationTime(span.count());
  }
  state.counters["idle_cpu_percent"] = cpuShare * 100;
  // Memory is read while the service still runs, before it is stopped.
  state.counters["rss_MB"] = bench::ResidentMegabytes(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(folder);
  if (count != 0) std::remove(machine.c_str());
}
BENCHMARK(BM_ServiceIdle)
    ->ArgName("drives")
    ->Arg(0)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace kalvex

// The desktop program as a user starts it: TELMORA_KALVEX against the built
// kalvexsvc on the sample machine, the maker's servers answering on loopback, a
// scratch home; once offscreen and once on a real X display (Xvfb), where Qt
// loads what a user's desktop makes it load (a GL driver, say). Per start: the time from the process start until the program
// writes its ready file (main window shown with its drive list, first events
// handled) minus the splash's fixed 2000 ms; then, with the window idle, its
// resident memory and its processor time over five seconds.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/desktop_start/xvfb_display.h"
#include "bench/process_figures.h"
#include "tests/desktop/running_desktop_program.h"

namespace kalvex {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSplashMs = 2000;   // the splash's fixed minimum, not start-up work
constexpr int kSettleMs = 3000;      // from ready to the memory reading
constexpr int kIdleSampleMs = 5000;  // the window idle, processor time counted

// Started once, before the first start; stopped and removed when the program ends.
test::RunningDesktopWorld* World() {
  static auto world = std::make_unique<test::RunningDesktopWorld>();
  return world->Started() ? world.get() : nullptr;
}

// Where the program shows its windows: offscreen (0) or on the private X display
// (1). False when that display is not there.
bool UseDisplay(int onX) {
  if (onX == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
  }
  static bench::XvfbDisplay display;
  if (display.Name().empty()) return false;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("DISPLAY", display.Name().c_str(), 1);
  return true;
}

// Milliseconds until `file` exists; negative when the program ends or 30 s pass first.
double WaitReady(pid_t pid, const std::string& file, Clock::time_point start) {
  while (Clock::now() - start < std::chrono::seconds(30)) {
    if (std::filesystem::exists(file)) {
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return -1;
}

// Nanoseconds all its threads have run (schedstat's first field): utime + stime
// count 10 ms ticks, too coarse for 0.1 % of five seconds.
double ProcessorNanoseconds(pid_t pid) {
  double total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    double ns = 0;
    if (stat >> ns) total += ns;
  }
  return total;
}

double IdleProcessorPercent(pid_t pid) {
  const double before = ProcessorNanoseconds(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSampleMs));
  const double ns = ProcessorNanoseconds(pid) - before;
  const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return 100.0 * ns / elapsed;
}

void StopProgram(pid_t pid) {
  kill(pid, SIGTERM);
  ExitStatus(pid);
}

void BM_DesktopStartToReady(benchmark::State& state) {
  test::RunningDesktopWorld* world = World();
  if (world == nullptr) {
    state.SkipWithError("kalvexsvc did not start");
    return;
  }
  if (!UseDisplay(static_cast<int>(state.range(0)))) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const std::string readyFile = world->Home() + "/ready";
  for (auto _ : state) {
    std::filesystem::remove(readyFile);
    const auto start = Clock::now();
    const pid_t pid = world->StartProgram(readyFile);
    const double readyMs = WaitReady(pid, readyFile, start);
    if (readyMs < 0) {
      StopProgram(pid);
      state.SkipWithError("TELMORA_KALVEX did not become ready");
      return;
    }
    state.SetIterationTime((readyMs - kSplashMs) / 1000.0);
    state.counters["ready_ms"] = readyMs;
    state.counters["start_without_splash_ms"] = readyMs - kSplashMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    state.counters["idle_rss_mb"] = bench::ResidentMegabytes(pid);
    state.counters["processor_ms_until_idle"] = ProcessorNanoseconds(pid) / 1e6;
    state.counters["idle_cpu_percent"] = IdleProcessorPercent(pid);
    StopProgram(pid);
  }
}

BENCHMARK(BM_DesktopStartToReady)
    ->ArgName("on_xvfb")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kalvex

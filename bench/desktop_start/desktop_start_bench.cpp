// The desktop program as a user starts it: TELMORA_KALVEX (offscreen) against the
// built kalvexsvc on the sample machine, the maker's servers answering on loopback,
// a scratch home. Per start: the time from the process start until the program
// writes its ready file (main window shown with its drive list, first events
// handled) minus the splash's fixed 2000 ms; then, with the window idle, its
// resident memory and its processor time over five seconds.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/system/program_folder.h"
#include "tests/desktop/running_kalvexsvc.h"
#include "tests/modules/local_http_server.h"

namespace kalvex {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSplashMs = 2000;   // the splash's fixed minimum, not start-up work
constexpr int kSettleMs = 3000;      // from ready to the memory reading
constexpr int kIdleSampleMs = 5000;  // the window idle, processor time counted

// The service, the loopback maker server and the scratch home, once for the program.
struct TDesktopWorld {
  test::RunningKalvexsvc service;
  test::LocalHttpServer maker;
  std::string home;
  bool started = false;

  TDesktopWorld() {
    maker.Set("/onlinecheck.html", test::HttpReply(200, "ONLINE"));
    std::string pattern = "/tmp/kalvex-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    home = pattern;
    for (const char* sub : {"/data", "/config", "/cache", "/run"}) {
      std::filesystem::create_directories(home + sub);
    }
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    setenv("KALVEX_MAKER_HOST", maker.HostPort().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);  // WebEngine refuses its sandbox as root
    started = service.Start();
  }
  ~TDesktopWorld() {
    std::error_code ignored;
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
  }
};

TDesktopWorld* World() {
  static auto world = std::make_unique<TDesktopWorld>();
  return world->started ? world.get() : nullptr;
}

// Its output goes to `log`, away from the benchmark's table.
pid_t StartProgram(const std::string& readyFile, const std::string& log) {
  const std::string program = ProgramFolder() + "../../forms/TELMORA_KALVEX";
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(out, 1);
    dup2(out, 2);
    setenv("KALVEX_READY_FILE", readyFile.c_str(), 1);
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(98);
  }
  return pid;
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

double ResidentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

// utime + stime in clock ticks (fields 14 and 15, counted after the command's ')').
long ProcessorTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

double IdleProcessorPercent(pid_t pid) {
  const long before = ProcessorTicks(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSampleMs));
  const long ticks = ProcessorTicks(pid) - before;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

void StopProgram(pid_t pid) {
  kill(pid, SIGTERM);
  ExitStatus(pid);
}

void BM_DesktopStartToReady(benchmark::State& state) {
  TDesktopWorld* world = World();
  if (world == nullptr) {
    state.SkipWithError("kalvexsvc did not start");
    return;
  }
  const std::string readyFile = world->home + "/ready";
  for (auto _ : state) {
    std::filesystem::remove(readyFile);
    const auto start = Clock::now();
    const pid_t pid = StartProgram(readyFile, world->home + "/program.log");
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
    state.counters["idle_rss_mb"] = ResidentMegabytes(pid);
    state.counters["idle_cpu_percent"] = IdleProcessorPercent(pid);
    StopProgram(pid);
  }
}

BENCHMARK(BM_DesktopStartToReady)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kalvex

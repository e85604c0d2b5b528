// Automation calls across processes: a forked service with the sample machine's
// drives answers clients in the benchmark process.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "bench/fixed_service_host.h"
#include "client/kalvex_svc_intf.h"
#include "platform/com/com.h"
#include "platform/machine/machine_source.h"
#include "platform/machine/simulated_machine.h"
#include "service/service_config.h"
#include "service/service_host.h"
#include "service/service_thread.h"
#include "service/smart_svc.h"

namespace kalvex {
namespace {

using bench::BuildDrive;
using bench::FixedHost;

// Runs in the forked child: it loads the sample machine, serves four fixed drives built from 4, 3,
// 1 and 0, and writes one status byte. The byte is 1 when the class object was registered and 0
// otherwise. The child then sleeps until a signal ends it.
[[noreturn]] void ServeForever(int readyFd) {
  SetMachineForTesting(SimulatedMachine::LoadFromFile(std::string(KALVEX_SOURCE_DIR) +
                                                      "/data/machines/sample.json"));
  CreateServiceConfig();
  SetServiceHost(std::make_shared<FixedHost>(
      TSmartDriveList{BuildDrive(4), BuildDrive(3), BuildDrive(1), BuildDrive(0)}));
  uint32_t cookie = 0;
  char status = CoRegisterClassObject(CLSID_KalvexSvs, KalvexSvsClassFactory(), &cookie) == S_OK;
  // _exit leaves without running the atexit handlers and destructors inherited from the parent.
  if (write(readyFd, &status, 1) != 1) _exit(2);
  for (;;) pause();
}

// Starts the service once, before any benchmark thread exists; stopped at exit.
void EnsureService() {
  // The static initializer runs only on the first call; server and folder are statics so the
  // captureless exit handler can use them.
  static pid_t server = [] {
    std::string root = (std::filesystem::temp_directory_path() / "kalvexbench-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) abort();
    // Set before fork so the child sees the same scratch folders.
    setenv("KALVEX_SYSTEM_REGISTRY", (root + "/system").c_str(), 1);
    setenv("KALVEX_USER_REGISTRY", (root + "/user").c_str(), 1);
    setenv("KALVEX_RUN_DIR", (root + "/run").c_str(), 1);
    setenv("KALVEX_STATE_DIR", (root + "/state").c_str(), 1);
    RegisterLocalServer(CLSID_KalvexSvs, kKalvexSvsProgID, "KALVEX drive service", "kalvexsvc");
    int fds[2];
    if (pipe(fds) != 0) abort();
    pid_t pid = fork();
    if (pid == 0) ServeForever(fds[1]);
    char status = 0;
    // The parent waits for the child's byte; a closed pipe or a status of 0 aborts the benchmark
    // program.
    if (read(fds[0], &status, 1) != 1 || status != 1) abort();
    static const std::string folder = root;
    atexit([] {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return pid;
  }();
}

void BM_GetTemperatureRoundTrip(benchmark::State& state) {
  EnsureService();
  std::unique_ptr<IKalvexSvc> svc;
  if (CreateKalvexSvc(svc) != S_OK) return state.SkipWithError("no service");
  int32_t ret = 0;
  // The drive is chosen once, so each iteration is a single GetTemperature round trip.
  svc->SetCurrentDrive(3, ret);
  for (auto _ : state) {
    int32_t temp = 0;
    svc->GetTemperature(temp);
    benchmark::DoNotOptimize(temp);
  }
}
BENCHMARK(BM_GetTemperatureRoundTrip)->Repetitions(5)->ReportAggregatesOnly(true);

// What the desktop program's refresh does: one client per drive number.
void BM_Refresh256Clients(benchmark::State& state) {
  EnsureService();
  for (auto _ : state) {
    // All 256 numbers are requested regardless of how many drives the service holds, each with a
    // new client.
    for (int32_t number = 0; number < 256; ++number) {
      std::unique_ptr<IKalvexSvc> svc;
      if (CreateKalvexSvc(svc) != S_OK) return state.SkipWithError("no service");
      int32_t value = 0;
      svc->IsInitialized(value);
      svc->IsInitialized(value);
      svc->SetCurrentDrive(number, value);
      svc->SetLanguage("EN");
    }
  }
}
BENCHMARK(BM_Refresh256Clients)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kalvex

// The Remote Monitor's status page: one render in-process, and pages over loopback
// HTTP from concurrent keep-alive clients, with the shipped English page and the
// sample machine's drives.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/fixed_service_host.h"
#include "platform/com/com.h"
#include "platform/machine/machine_source.h"
#include "platform/machine/simulated_machine.h"
#include "service/service_config.h"
#include "service/service_folder.h"
#include "service/service_host.h"
#include "service/smart_svc.h"
#include "webui/basic_auth.h"
#include "webui/web_service.h"

namespace kalvex {
namespace {

using bench::BuildDrive;
using bench::FixedHost;

namespace fs = std::filesystem;

// The module over a scratch service folder holding a copy of the shipped data.
struct Monitor {
  std::string folder;
  std::unique_ptr<TdmWebService> web;
  uint32_t cookie = 0;

  Monitor() {
    folder = (fs::temp_directory_path() / ("kalvexweb-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(folder + "/data");
    for (const char* sub : {"EN", "templates", "remote"})
      fs::copy(std::string(KALVEX_SOURCE_DIR) + "/data/" + sub, folder + "/data/" + sub,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    setenv("KALVEX_SYSTEM_REGISTRY", (folder + "/system").c_str(), 1);
    setenv("KALVEX_USER_REGISTRY", (folder + "/user").c_str(), 1);
    SetMachineForTesting(SimulatedMachine::LoadFromFile(std::string(KALVEX_SOURCE_DIR) +
                                                        "/data/machines/sample.json"));
    SetServiceFolderForTesting(folder + "/");
    CreateServiceConfig();
    SetServiceHost(std::make_shared<FixedHost>(
        TSmartDriveList{BuildDrive(4), BuildDrive(3), BuildDrive(1), BuildDrive(0)}));
    CoRegisterClassObject(CLSID_KalvexSvs, KalvexSvsClassFactory(), &cookie);
    // The copies settle first, as a running service's files have: a template changed in
    // the last two seconds is compiled for every page.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    web = std::make_unique<TdmWebService>();
    web->SetAuthPassword(PasswordDigest("bench"));
    web->SetDefaultPort(0);
    web->SetActive(true);
  }
  ~Monitor() {
    web.reset();
    CoRevokeClassObject(cookie);
    SetServiceHost(nullptr);
    ReleaseServiceConfig();
    fs::remove_all(folder);
  }
};

Monitor& TheMonitor() {
  static Monitor monitor;
  return monitor;
}

// One request handled in-process with the benchmark's password; `what` names the failure.
void GetInProcess(benchmark::State& state, const char* path, const char* what) {
  Monitor& m = TheMonitor();
  httplib::Request request;
  request.method = "GET";
  request.path = path;
  request.headers.emplace("Authorization", "Basic dTpiZW5jaA==");  // u:bench
  for (auto _ : state) {
    httplib::Response response;
    m.web->WebServerCommandGet(request, response);
    if (response.status != 200) state.SkipWithError(what);
    benchmark::DoNotOptimize(response.body);
  }
}

void BM_StatusPageInProcess(benchmark::State& state) {
  GetInProcess(state, "/", "page not rendered");
}
BENCHMARK(BM_StatusPageInProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The turns of the benchmark threads: each waits for its number, renders one page and
// wakes the next thread, so no two pages in a row run on the same thread.
class Turns {
 public:
  void Reset(int threads) {
    std::lock_guard<std::mutex> lock(FMutex);
    FNext = 0;
    FWake = std::vector<std::condition_variable>(static_cast<size_t>(threads));
  }
  void Await(int me) {
    std::unique_lock<std::mutex> lock(FMutex);
    FWake[static_cast<size_t>(me)].wait(lock, [&] { return FNext == me; });
  }
  void Pass() {
    std::lock_guard<std::mutex> lock(FMutex);
    FNext = (FNext + 1) % static_cast<int>(FWake.size());
    FWake[static_cast<size_t>(FNext)].notify_one();
  }

 private:
  std::mutex FMutex;
  std::vector<std::condition_variable> FWake;
  int FNext = 0;
};

// Keep-alive connections to the status page, in-process and without the network: the
// pages are rendered by the threads in turn, as the page lock sees 16 busy clients.
// page_us is the time of one request on its thread.
void BM_StatusPageTakingTurns(benchmark::State& state) {
  static Turns turns;
  static std::atomic<int64_t> busy_ns{0};
  Monitor& m = TheMonitor();
  httplib::Request request;
  request.method = "GET";
  request.path = "/";
  request.headers.emplace("Authorization", "Basic dTpiZW5jaA==");  // u:bench
  if (state.thread_index() == 0) {
    turns.Reset(state.threads());
    busy_ns = 0;
  }
  for (auto _ : state) {  // every thread starts here together
    turns.Await(state.thread_index());
    auto start = std::chrono::steady_clock::now();
    httplib::Response response;
    m.web->WebServerCommandGet(request, response);
    busy_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count();
    turns.Pass();
    if (response.status != 200) state.SkipWithError("page not rendered");
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    state.counters["page_us"] = benchmark::Counter(
        static_cast<double>(busy_ns) / 1e3 / static_cast<double>(state.iterations()),
        benchmark::Counter::kAvgThreads);
  }
}
BENCHMARK(BM_StatusPageTakingTurns)->Threads(16)->Iterations(300)->UseRealTime();

// One keep-alive client per benchmark thread asking for `path` over loopback.
void GetOverHttp(benchmark::State& state, const char* path) {
  Monitor& m = TheMonitor();
  httplib::Client client("127.0.0.1", m.web->ListeningPort());
  client.set_keep_alive(true);
  client.set_basic_auth("u", "bench");
  client.set_tcp_nodelay(true);
  for (auto _ : state) {
    httplib::Result r = client.Get(path);
    if (!r || r->status != 200) state.SkipWithError("not served");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StatusPageOverHttp(benchmark::State& state) { GetOverHttp(state, "/"); }
BENCHMARK(BM_StatusPageOverHttp)
    ->Threads(1)
    ->Threads(16)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The request without the page: password check, language, a static file.
void BM_StaticFileInProcess(benchmark::State& state) {
  GetInProcess(state, "/img/info.svg", "file not served");
}
BENCHMARK(BM_StaticFileInProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The request without the page over HTTP: what every connection pays besides rendering.
void BM_StaticFileOverHttp(benchmark::State& state) { GetOverHttp(state, "/img/info.svg"); }
BENCHMARK(BM_StaticFileOverHttp)
    ->Threads(1)
    ->Threads(16)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvex

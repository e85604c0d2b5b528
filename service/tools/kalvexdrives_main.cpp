// kalvexdrives: asks the running kalvexsvc, through IKalvexSvc, for every drive it
// watches and prints number, model, health, performance and temperature. Waits up to
// the given number of seconds (default 30) for the service's first drive list.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "client/kalvex_svc_intf.h"
#include "platform/text/visible_text.h"

namespace kalvex {
namespace {

std::string Percent(double fraction) {
  if (fraction == -1.0) return "n/a";
  return std::to_string(static_cast<long>(std::nearbyint(fraction * 100))) + " %";
}

std::string Degrees(int32_t celsius) {
  return celsius == -1 ? "n/a"
                       : std::to_string(celsius) +
                             " \xC2\xB0"
                             "C";
}

// A connected object once the service has handed over its first drive list; null on timeout.
std::unique_ptr<IKalvexSvc> ConnectWhenReady(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::unique_ptr<IKalvexSvc> svc;
  for (;;) {
    int32_t ready = 0;
    if (svc || CreateKalvexSvc(svc) == S_OK) {
      if (svc->IsInitialized(ready) != S_OK) svc.reset();
      if (ready == 1) return svc;
    }
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void PrintDrive(IKalvexSvc& svc, int32_t number) {
  std::string model;
  double health = -1;
  double performance = -1;
  int32_t temperature = -1;
  svc.GetModelName(model);
  model = VisibleText(model);  // a drive's text must not drive the terminal
  svc.GetHealth(0, health);
  svc.GetPerformance(0, performance);
  svc.GetTemperature(temperature);
  std::printf("%-6d %-36s %-8s %-12s %s\n", number, model.c_str(), Percent(health).c_str(),
              Percent(performance).c_str(), Degrees(temperature).c_str());
}

int ListDrives(int seconds) {
  std::unique_ptr<IKalvexSvc> svc = ConnectWhenReady(seconds);
  if (!svc) {
    std::fprintf(stderr, "kalvexdrives: the service does not answer\n");
    return 1;
  }
  std::printf("%-6s %-36s %-8s %-12s %s\n", "drive", "model", "health", "performance",
              "temperature");
  for (int32_t number = 0; number < 256; ++number) {
    int32_t missing = 1;
    if (svc->SetCurrentDrive(number, missing) == S_OK && missing == 0) PrintDrive(*svc, number);
  }
  return 0;
}

}  // namespace
}  // namespace kalvex

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  return kalvex::ListDrives(seconds > 0 ? seconds : 30);
}

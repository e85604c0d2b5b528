// Refresh of the main window (offscreen) against the built kalvexsvc on the sample
// machine: the drive list rebuilt from 256 drive clients with its texts and
// thresholds, the jump list written, the overlay drawn and the first drive shown
// with its panels and attribute table. Compare with desktop_bench's bare rebuild.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "desktop/kalvex_svc_client.h"
#include "desktop/smart_item.h"
#include "tests/forms/mainform_fixture.h"

namespace kalvex {
namespace {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "forms_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Started once; stopped and removed when the program ends.
test::MainWindowEnvironment* Environment() {
  static std::unique_ptr<test::MainWindowEnvironment> environment = [] {
    Application();
    auto made = std::make_unique<test::MainWindowEnvironment>();
    if (!made->service.Start()) made.reset();
    return made;
  }();
  return environment.get();
}

void BM_MainWindowRefresh(benchmark::State& state) {
  if (Environment() == nullptr) {
    state.SkipWithError("kalvexsvc did not start");
    return;
  }
  Tfmsmartmon::TServices services;
  services.Message = [](const QString& text, const QString&, QMessageBox::Icon) {
    fprintf(stderr, "%s\n", qPrintable(text));
  };
  Tfmsmartmon window(services);
  QToolButton* refresh = test::Find<QToolButton>(window, "btn_smart");
  for (auto _ : state) refresh->click();
  state.counters["drives"] = window.JumpList().Tasks().size();
}

// The two costs a Refresh repeats most: one connection made and released, and one
// drive client for a number the service does not hold.
void BM_ServiceConnection(benchmark::State& state) {
  if (Environment() == nullptr) {
    state.SkipWithError("kalvexsvc did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(GetCOMService());
}

void BM_InvalidDriveClient(benchmark::State& state) {
  if (Environment() == nullptr) {
    state.SkipWithError("kalvexsvc did not start");
    return;
  }
  for (auto _ : state) TSmartItem item(200, "EN");
}

BENCHMARK(BM_ServiceConnection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InvalidDriveClient)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainWindowRefresh)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kalvex

// The registry read every web request makes three times: open the machine
// hive's locale key, ask whether the language value exists, read it. Run on one
// thread and on as many threads as the Remote Monitor has workers.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace kalvex {
namespace {

constexpr const char* kLocalesKey = "\\Software\\CodeGear\\Locales";
constexpr const char* kLanguageName = "/usr/lib/kalvex/kalvexsvc";

// A fresh machine hive holding the language value, removed when the program ends.
void PrepareHive() {
  static const bool prepared = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvexbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static const std::string folder = pattern;
    setenv("KALVEX_SYSTEM_REGISTRY", folder.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(kLocalesKey, true)) std::abort();
    reg.WriteString(kLanguageName, "DE");
    return true;
  }();
  (void)prepared;
}

void BM_ReadLanguage(benchmark::State& state) {
  PrepareHive();
  for (auto _ : state) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    bool found = reg.OpenKey(kLocalesKey, false) && reg.ValueExists(kLanguageName);
    std::string language = found ? reg.ReadString(kLanguageName) : "";
    if (language != "DE") state.SkipWithError("language value not read");
    benchmark::DoNotOptimize(language);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadLanguage)->UseRealTime();
BENCHMARK(BM_ReadLanguage)->Threads(16)->UseRealTime();

}  // namespace
}  // namespace kalvex

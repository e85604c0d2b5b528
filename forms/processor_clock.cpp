/*
 * Finds the processor clock in MHz, first from the cpufreq maximum and then from the first "cpu
 * MHz" line of cpuinfo, both read below a given root. The result is cached in one global.
 * ProcessorClockMHz measures lazily on first use, and RemeasureProcessorClock overwrites the
 * cache.
 */
#include "forms/processor_clock.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>

namespace kalvex {
namespace {

uint32_t gClockMHz = 0;

uint32_t ReadCpufreqMHz(const std::string& root) {
  std::ifstream file(root + "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  double kHz = 0;
  // Rejects unreadable, non-positive or over-1e9 kHz values. For example, 3600000 kHz rounds to
  // 3600 MHz.
  if (!(file >> kHz) || kHz <= 0 || kHz > 1e9) return 0;
  return static_cast<uint32_t>(std::lround(kHz / 1000.0));
}

uint32_t ReadCpuinfoMHz(const std::string& root) {
  std::ifstream file(root + "proc/cpuinfo");
  std::string line;
  while (std::getline(file, line)) {
    // rfind at position 0 acts as a prefix test.
    if (line.rfind("cpu MHz", 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) return 0;
    std::istringstream value(line.substr(colon + 1));
    double mhz = 0;
    if (!(value >> mhz) || mhz <= 0 || mhz > 1e6) return 0;
    return static_cast<uint32_t>(std::lround(mhz));
  }
  return 0;
}

}  // namespace

uint32_t MeasureProcessorClockMHz(const std::string& root) {
  const uint32_t mhz = ReadCpufreqMHz(root);
  return mhz != 0 ? mhz : ReadCpuinfoMHz(root);
}

uint32_t ProcessorClockMHz() {
  if (gClockMHz == 0) RemeasureProcessorClock("/");
  return gClockMHz;
}

void RemeasureProcessorClock(const std::string& root) {
  const uint32_t measured = MeasureProcessorClockMHz(root);
  // Zero marks "not measured", so a failure stores 2000 instead, and ProcessorClockMHz never
  // measures again.
  gClockMHz = measured != 0 ? measured : 2000;
}

}  // namespace kalvex

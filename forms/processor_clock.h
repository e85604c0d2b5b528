#pragma once
// The processor's nominal clock in MHz, for deciding whether animations are affordable.

#include <cstdint>
#include <string>

namespace kalvex {

// Reads `root`sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq (kHz), else the
// first "cpu MHz" line of `root`proc/cpuinfo; 0 when neither gives a clock.
uint32_t MeasureProcessorClockMHz(const std::string& root = "/");

// The measured clock, measured once per process; 2000 when it cannot be measured.
uint32_t ProcessorClockMHz();

// Measures again below `root` and stores the result as ProcessorClockMHz does.
void RemeasureProcessorClock(const std::string& root);

}  // namespace kalvex

#pragma once
// Cumulative read and write times of the block devices, from <root>/proc/diskstats.

#include <map>
#include <string>

#include "platform/machine/machine_source.h"

namespace kalvex {

// Device name -> its times; empty when the file cannot be read. Lines that are
// not well formed are skipped.
std::map<std::string, MachineDiskActivity> ReadDiskStats(const std::string& root);

}  // namespace kalvex

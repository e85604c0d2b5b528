#include "platform/machine/linux_diskstats.h"

#include <fstream>
#include <sstream>

namespace kalvex {

// Fields after the name: reads, merged, sectors, ms reading, writes, merged,
// sectors, ms writing, ...
std::map<std::string, MachineDiskActivity> ReadDiskStats(const std::string& root) {
  std::map<std::string, MachineDiskActivity> stats;
  std::ifstream file(root + "/proc/diskstats");
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    unsigned major = 0, minor = 0;
    std::string name;
    uint64_t values[8] = {};
    fields >> major >> minor >> name;
    for (uint64_t& value : values) fields >> value;
    if (!fields) continue;
    stats[name] = MachineDiskActivity{values[3], values[7]};
  }
  return stats;
}

}  // namespace kalvex

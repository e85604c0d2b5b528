#pragma once
// The JSON description of a simulated machine (format: data/machines/README.md).

#include <map>
#include <string>
#include <vector>

#include "platform/machine/machine_source.h"

namespace kalvex {

struct MachineDescription {
  std::vector<MachineDrive> drives;             // ascending by number
  std::map<int, MachineDiskActivity> activity;  // by drive number
};

// Parses and validates the whole text; raises Exception naming the drive and the
// field at fault (or the JSON syntax error).
MachineDescription ParseMachineJson(const std::string& text);

}  // namespace kalvex

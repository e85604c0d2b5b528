#pragma once
// The WMI classes the drive model reads, with the properties they report for the
// drives of a machine. Values are rendered as the WMI query facility returns them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine_source.h"
#include "platform/machine/wql_parser.h"

namespace kalvex {

enum class WmiKind { Text, Integer, Boolean, IntegerArray, Reference };

struct WmiValue {
  bool isNull = false;
  std::string text;  // "NULL" when isNull
};

// One instance: a drive, or for partition links one lettered partition of it.
struct WmiInstance {
  const MachineDrive* drive = nullptr;
  const MachinePartition* partition = nullptr;
  int partitionIndex = 0;  // Windows' "Partition #" (volume-holding partitions, 0-based)
};

// The current machine's drive index, fetched when first asked for.
class WmiDriveLookup {
 public:
  const MachineDriveIndex& Index();

 private:
  std::shared_ptr<const MachineDriveIndex> index_;
};

// The drive numbers whose instances may meet a condition, ascending; none when the
// condition does not narrow them.
using WmiDriveNarrowing = std::optional<std::vector<int>>;

struct WmiProperty {
  const char* name;
  WmiKind kind;
  WmiValue (*get)(const WmiInstance&);
  // Finds the drives a condition on this property can select without reading the others.
  WmiDriveNarrowing (*narrow)(const WqlCondition&, WmiDriveLookup&) = nullptr;
};

struct WmiClass {
  const char* nameSpace;  // "root\CIMV2" or "root\WMI"
  const char* name;
  std::vector<WmiProperty> properties;  // in the order WMI lists them
  // The instances over `drives` (ascending by number), pointing into it.
  std::vector<WmiInstance> (*instances)(const std::vector<MachineDrive>& drives);
  // The only drives that can have instances at all, when the class knows them.
  WmiDriveNarrowing (*drives)(WmiDriveLookup&) = nullptr;
};

// The class of that name (any letter case), or nullptr.
const WmiClass* FindWmiClass(std::string_view name);

// The local computer's name as WMI writes it in object paths (upper case).
const std::string& WmiComputerName();

}  // namespace kalvex

#pragma once
// A machine whose drives are described in memory, usually loaded once from the
// JSON file that $KALVEX_MACHINE names. Immutable after construction, so any
// thread may read it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine_json.h"
#include "platform/machine/machine_source.h"

namespace kalvex {

class SimulatedMachine : public MachineSource {
 public:
  // Drive numbers must be unique; raises Exception otherwise.
  explicit SimulatedMachine(MachineDescription description);

  // Reads and validates the file once; raises Exception naming the file and the fault.
  static std::shared_ptr<SimulatedMachine> LoadFromFile(const std::string& path);

  std::vector<int> DriveNumbers() const override;
  std::optional<MachineDrive> Drive(int number) const override;
  std::optional<MachineDiskActivity> DiskActivity(int number) const override;
  std::shared_ptr<const MachineDriveIndex> DriveIndex() const override { return index_; }

 private:
  std::map<int, MachineDrive> drives_;
  std::shared_ptr<const MachineDriveIndex> index_;
  std::map<int, MachineDiskActivity> activity_;
};

}  // namespace kalvex

#include "platform/machine/machine_source.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/machine/linux_machine.h"
#include "platform/machine/machine_drive_index.h"
#include "platform/machine/simulated_machine.h"

namespace kalvex {
namespace {

// The default choice, made on first use: the file named by $KALVEX_MACHINE, else
// the computer's own disks (below $KALVEX_SYSROOT when set, for demonstrations).
// A file that fails to load fails every use with the same text, so a broken
// configuration never looks like a machine without drives.
class DefaultChoice {
 public:
  std::shared_ptr<MachineSource> Get() {
    if (!source_ && error_.empty()) Choose();
    if (!source_) throw Exception(error_);
    return source_;
  }

 private:
  void Choose() {
    const char* path = std::getenv("KALVEX_MACHINE");
    if (!path || !*path) {
      LinuxMachine::Options options;
      const char* root = std::getenv("KALVEX_SYSROOT");
      if (root && *root) options.root = root;
      source_ = std::make_shared<LinuxMachine>(std::move(options));
      return;
    }
    try {
      source_ = SimulatedMachine::LoadFromFile(path);
    } catch (const Exception& error) {
      error_ = error.Message();
    }
  }

  std::shared_ptr<MachineSource> source_;
  std::string error_;
};

// Forwards every call to the source in force at that moment; a source replaced
// meanwhile lives on until the calls using it have returned.
class CurrentMachineProxy : public MachineSource {
 public:
  std::vector<int> DriveNumbers() const override { return Source()->DriveNumbers(); }
  std::optional<MachineDrive> Drive(int number) const override { return Source()->Drive(number); }
  std::optional<MachineDiskActivity> DiskActivity(int number) const override {
    return Source()->DiskActivity(number);
  }
  std::shared_ptr<const MachineDriveIndex> DriveIndex() const override {
    return Source()->DriveIndex();
  }

  void Install(std::shared_ptr<MachineSource> source) {
    std::lock_guard<std::mutex> lock(mutex_);
    installed_ = std::move(source);
    defaultChoice_ = DefaultChoice();
  }

 private:
  std::shared_ptr<MachineSource> Source() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (installed_) return installed_;
    return defaultChoice_.Get();
  }

  mutable std::mutex mutex_;
  std::shared_ptr<MachineSource> installed_;
  mutable DefaultChoice defaultChoice_;
};

CurrentMachineProxy& Proxy() {
  static CurrentMachineProxy proxy;
  return proxy;
}

}  // namespace

std::shared_ptr<const MachineDriveIndex> MachineSource::DriveIndex() const {
  auto index = std::make_shared<MachineDriveIndex>();
  for (int number : DriveNumbers()) {
    if (std::optional<MachineDrive> drive = Drive(number)) index->Add(*drive);
  }
  return index;
}

MachineSource& CurrentMachine() { return Proxy(); }

void SetMachineForTesting(std::shared_ptr<MachineSource> source) {
  Proxy().Install(std::move(source));
}

}  // namespace kalvex

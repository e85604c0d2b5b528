/*
 * Serves a described machine from memory. The constructor keys the drives by number, refuses
 * duplicate numbers and builds the shared drive index once. Activity is answered only for a number
 * that is also a described drive.
 */
#include "platform/machine/simulated_machine.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/errors.h"
#include "platform/machine/machine_drive_index.h"

namespace kalvex {

SimulatedMachine::SimulatedMachine(MachineDescription description)
    : activity_(std::move(description.activity)) {
  for (MachineDrive& drive : description.drives) {
    int number = drive.number;
    // The number is copied first because the drive is moved into the map. On a duplicate, emplace
    // leaves the first drive in place before the throw.
    if (!drives_.emplace(number, std::move(drive)).second) {
      throw Exception("drive " + std::to_string(number) + " is described twice");
    }
  }
  auto index = std::make_shared<MachineDriveIndex>();
  for (const auto& entry : drives_) index->Add(entry.second);
  index_ = std::move(index);
}

std::shared_ptr<SimulatedMachine> SimulatedMachine::LoadFromFile(const std::string& path) {
  std::error_code status;
  std::ifstream file;
  // A directory is never opened, so it ends in the cannot-be-read error below, as a missing file
  // does.
  if (!std::filesystem::is_directory(path, status)) file.open(path, std::ios::binary);
  std::string text;
  if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!file.is_open() || file.bad()) {
    throw Exception("Machine file \"" + path + "\" cannot be read");
  }
  try {
    return std::make_shared<SimulatedMachine>(ParseMachineJson(text));
  } catch (const Exception& error) {
    // Parse and validation errors keep their message, prefixed with the file path.
    throw Exception("Machine file \"" + path + "\": " + error.Message());
  }
}

std::vector<int> SimulatedMachine::DriveNumbers() const {
  std::vector<int> numbers;
  numbers.reserve(drives_.size());
  // Ascending, because drives_ is an ordered map.
  for (const auto& entry : drives_) numbers.push_back(entry.first);
  return numbers;
}

std::optional<MachineDrive> SimulatedMachine::Drive(int number) const {
  auto it = drives_.find(number);
  if (it == drives_.end()) return std::nullopt;
  return it->second;
}

std::optional<MachineDiskActivity> SimulatedMachine::DiskActivity(int number) const {
  // Activity listed for an undescribed drive number is never reported.
  if (!drives_.count(number)) return std::nullopt;
  auto it = activity_.find(number);
  if (it == activity_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kalvex

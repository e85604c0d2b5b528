/*
 * Builds simulated-machine JSON with a requested number of drives by cycling over the sample's
 * drives that have a "smart" entry. It sets each copy's "number" and, for copies beyond the
 * originals, gives a distinct "pnpDeviceId" and removes the partition letters. ShippedSampleJson
 * reads the sample from the source tree, and WriteManyDrivesMachine chains both and writes the
 * result to a temporary file.
 */
#include "bench/machines/many_drives.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kalvex::bench {
namespace {

using nlohmann::json;

// "K017&" before the id's last part keeps every copy's id unique and no id a prefix of another.
std::string CopyDeviceId(const std::string& id, int copy) {
  // Sixteen bytes hold the five tag characters for any copy number up to 256, plus the terminator.
  char tag[16];
  std::snprintf(tag, sizeof tag, "K%03d&", copy);
  size_t last = id.rfind('\\');
  // For example, id "A\B" and copy 5 give "A\K005&B"; an id without a backslash gets the tag
  // prepended.
  return last == std::string::npos ? tag + id : id.substr(0, last + 1) + tag + id.substr(last + 1);
}

}  // namespace

std::string ManyDrivesMachineJson(const std::string& sampleJson, int count) {
  if (count < 1 || count > 256) throw std::invalid_argument("drive count must be 1 to 256");
  json sample = json::parse(sampleJson);
  json originals = json::array();
  for (const json& drive : sample.at("drives")) {
    if (drive.contains("smart")) originals.push_back(drive);
  }
  json drives = json::array();
  for (int number = 0; number < count; ++number) {
    // With four originals and a count of 6, numbers 4 and 5 reuse originals 0 and 1.
    json drive = originals.at(static_cast<size_t>(number) % originals.size());
    drive["number"] = number;
    if (number >= static_cast<int>(originals.size())) {
      drive["pnpDeviceId"] = CopyDeviceId(drive.at("pnpDeviceId").get<std::string>(), number);
      for (json& partition : drive["partitions"]) partition.erase("letter");
    }
    drives.push_back(std::move(drive));
  }
  return json{{"drives", drives}}.dump(1);
}

std::string ShippedSampleJson() {
  std::ifstream in(std::string(KALVEX_SOURCE_DIR) + "/data/machines/sample.json");
  // A missing file yields an empty string, which json::parse rejects with an exception.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string WriteManyDrivesMachine(int count) {
  std::string path =
      (std::filesystem::temp_directory_path() /
       ("kalvex-drives" + std::to_string(count) + "-" + std::to_string(::getpid()) + ".json"))
          .string();
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete when the path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << ManyDrivesMachineJson(ShippedSampleJson(), count);
  return path;
}

}  // namespace kalvex::bench

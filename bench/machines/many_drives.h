#pragma once
// Simulated machines with many drives for the scaling benchmarks: copies of the sample
// machine's four drives with S.M.A.R.T. data, numbered 0, 1, 2, ... Copies beyond the
// first four get device ids of their own and no drive letters (letters are unique).

#include <string>

namespace kalvex::bench {

// The machine file text (data/machines format) of `count` drives (1 to 256).
std::string ManyDrivesMachineJson(const std::string& sampleJson, int count);

// The text of data/machines/sample.json.
std::string ShippedSampleJson();

// Writes that machine for `count` drives, made from the shipped sample, to a file in the
// temporary folder and returns its path.
std::string WriteManyDrivesMachine(int count);

}  // namespace kalvex::bench

#pragma once
// Shared pieces of the drive model tests: an in-memory machine, sector builders,
// a temporary folder and the narrow seam into the drive's private steps.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "health/smart_drive.h"
#include "platform/machine/machine_source.h"
#include "tests/temp_folder.h"

namespace kalvex {

// The drive's private steps, for tests that feed sector texts directly.
struct TSmartDriveTestAccess {
  static void Parse(TSmartDrive& drive, const std::string& status, const std::string& thresholds) {
    drive.ParseRawData(status, thresholds);
  }
  static void Texts(TSmartDrive& drive) { drive.LoadAttributeTexts(); }
  static void Totals(TSmartDrive& drive) { drive.CalcTotals(); }
  static double EqualError(const TSmartDrive& drive, const std::string& defaults) {
    return drive.CalcEqualError(defaults);
  }
};

namespace test {

class FakeMachine : public MachineSource {
 public:
  std::map<int, MachineDrive> drives;

  std::vector<int> DriveNumbers() const override;
  std::optional<MachineDrive> Drive(int number) const override;
  std::optional<MachineDiskActivity> DiskActivity(int) const override { return std::nullopt; }
};

// Installs a machine for the lifetime of the object.
class ScopedMachine {
 public:
  explicit ScopedMachine(std::shared_ptr<MachineSource> machine);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;
};

struct Record {
  int id = 0;
  int flagsLow = 0;
  int flagsHigh = 0;
  int value = 0;
  int worst = 0;
  std::array<uint8_t, 6> raw{};
};

using Sector = std::array<uint8_t, 512>;

// Records from slot 0 on, in the data sector's layout.
Sector DataSector(const std::vector<Record>& records);
// (id, threshold) pairs from slot 0 on.
Sector ThresholdSector(const std::vector<std::pair<int, int>>& thresholds);
// Bytes as decimal numbers joined by "|".
std::string SectorText(const Sector& sector);

// The text WMI reports for `serial` on an ATA drive: its characters pair-swapped, as
// hexadecimal pairs.
std::string HexSerial(const std::string& serial);

// A drive with S.M.A.R.T. data on an MBR disk of 1 GiB with one lettered partition.
MachineDrive SampleDrive(int number);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
// A fixture file under tests/health/fixtures.
std::string FixturePath(const std::string& name);

}  // namespace test
}  // namespace kalvex

namespace kalvex::test {

// Writes a drive log with this identity and these sector texts and loads it into drive.
void LoadFromLog(TSmartDrive& drive, const std::string& folder, const std::string& model,
                 const std::string& firmware, const std::string& status,
                 const std::string& thresholds);

}  // namespace kalvex::test

/*
 * Supplies the shared fixtures the health tests build on. FakeMachine answers drive lookups from
 * its drives map, and ScopedMachine installs a machine for its own lifetime. Since its destructor
 * clears the installed machine, a new ScopedMachine must be made only after the old one is gone.
 * Builders produce attribute and threshold sectors and their '|'-joined text for LoadFromLog,
 * which writes a minimal log and loads it into a drive. SampleDrive is the default 1 GiB drive,
 * with one partition and three attributes.
 */
#include "health_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "health/serial_number.h"
#include "platform/system/dec_cipher.h"

namespace kalvex::test {

std::vector<int> FakeMachine::DriveNumbers() const {
  std::vector<int> numbers;
  for (const auto& [number, drive] : drives) numbers.push_back(number);
  return numbers;
}

// Unknown numbers give nullopt, which is how a missing drive such as 7 is seen; found drives are
// returned by value.
std::optional<MachineDrive> FakeMachine::Drive(int number) const {
  auto it = drives.find(number);
  if (it == drives.end()) return std::nullopt;
  return it->second;
}

ScopedMachine::ScopedMachine(std::shared_ptr<MachineSource> machine) {
  SetMachineForTesting(std::move(machine));
}

ScopedMachine::~ScopedMachine() { SetMachineForTesting(nullptr); }

// Records start at byte 2 and take 12 bytes each: id, two flag bytes, value, worst, then six raw
// bytes. The second record therefore begins at byte 14, and unwritten bytes stay zero.
Sector DataSector(const std::vector<Record>& records) {
  Sector sector{};
  sector[0] = 16;
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t* slot = sector.data() + 2 + 12 * i;
    const Record& r = records[i];
    slot[0] = static_cast<uint8_t>(r.id);
    slot[1] = static_cast<uint8_t>(r.flagsLow);
    slot[2] = static_cast<uint8_t>(r.flagsHigh);
    slot[3] = static_cast<uint8_t>(r.value);
    slot[4] = static_cast<uint8_t>(r.worst);
    for (size_t j = 0; j < 6; ++j) slot[5 + j] = r.raw[j];
  }
  return sector;
}

// Each pair puts the attribute id at 2 + 12 * i and its threshold in the next byte.
Sector ThresholdSector(const std::vector<std::pair<int, int>>& thresholds) {
  Sector sector{};
  sector[0] = 16;
  for (size_t i = 0; i < thresholds.size(); ++i) {
    sector[2 + 12 * i] = static_cast<uint8_t>(thresholds[i].first);
    sector[3 + 12 * i] = static_cast<uint8_t>(thresholds[i].second);
  }
  return sector;
}

// Bytes are written in decimal and separated by '|', with none before the first or after the last.
std::string SectorText(const Sector& sector) {
  std::string text;
  for (size_t i = 0; i < sector.size(); ++i) {
    if (i > 0) text += '|';
    text += std::to_string(sector[i]);
  }
  return text;
}

// Swaps each character pair and then hex-encodes, so "12" becomes "21" and then "3231";
// drive.Serial() reads back the original text.
std::string HexSerial(const std::string& serial) { return BytesToHex(SwapCharPairs(serial)); }

MachineDrive SampleDrive(int number) {
  MachineDrive drive;
  drive.number = number;
  drive.model = "ALPHA 1000 ATA Device";
  drive.serial = "3231343336353837";  // "21436587" as hexadecimal pairs: serial 12345678
  drive.firmware = "A1";
  drive.pnpDeviceId = "IDE\\DISKALPHA_1000\\5&1A2B3C&0&" + std::to_string(number) + ".0.0";
  drive.size = int64_t{1} << 30;
  drive.partitionStyle = MachinePartitionStyle::MBR;
  MachinePartition partition;
  partition.number = 1;
  partition.offset = 1 << 20;
  partition.length = (int64_t{1} << 30) - (1 << 20);
  partition.mbrType = 7;
  partition.letter = u'C';
  drive.partitions = {partition};
  MachineSmart smart;
  smart.active = true;
  smart.data = DataSector({{1, 3, 0, 90, 80, {}},
                           {9, 0, 0, 100, 100, {0x10, 0x27, 0, 0, 0, 0}},
                           {194, 0, 0, 40, 30, {38, 0, 20, 0, 45, 0}}});
  // Only attributes 1 and 9 get thresholds; attribute 194's slot stays zero.
  smart.thresholds = ThresholdSector({{1, 36}, {9, 0}});
  drive.smart = smart;
  return drive;
}

// A file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces any existing content; failures are not reported.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The environment variable, when set, overrides the build-time source directory.
std::string FixturePath(const std::string& name) {
  const char* root = std::getenv("KALVEX_SOURCE_DIR");
  return std::string(root != nullptr ? root : KALVEX_SOURCE_DIR) + "/tests/health/fixtures/" + name;
}

}  // namespace kalvex::test

namespace kalvex::test {

// Model and firmware go into the XML as given, so they must not contain markup characters. The
// serial is always "S1". Every call writes folder/input.log, replacing the previous one.
void LoadFromLog(TSmartDrive& drive, const std::string& folder, const std::string& model,
                 const std::string& firmware, const std::string& status,
                 const std::string& thresholds) {
  std::string path = folder + "/input.log";
  WriteAll(path,
           "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<rizivizodod><Device Model=\"" +
               model + "\" Serial=\"S1\" Firmware=\"" + firmware + "\"><Status>" + status +
               "</Status><Thresholds>" + thresholds + "</Thresholds></Device></rizivizodod>");
  drive.LoadLogFromFile(path);
}

}  // namespace kalvex::test

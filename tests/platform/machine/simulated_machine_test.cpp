// Loading and validating the JSON description of a simulated machine.

#include "platform/machine/simulated_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/errors.h"
#include "platform/machine/machine_json.h"

namespace kalvex {
namespace {

using nlohmann::json;

// Repeats the two lowercase hex digits of fill 512 times, giving 1024 characters for a 512-byte
// sector; Sector(0xab) is "abab...ab". digits holds the two digits and the terminator.
std::string Sector(int fill) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02x", fill);
  std::string text;
  for (int i = 0; i < 512; ++i) text += digits;
  return text;
}

// One valid drive of each partition style; cases break one field at a time.
json ValidMachine() {
  // Drives are listed as 2 then 0 so that number order is tested. Drive 2 is 2048000 sectors of
  // 512 bytes and drive 0 is 100000 sectors of 4096. On drive 2 the first partition ends at
  // 11534336, where the second one (type 15, no letter) starts. The lowercase letter "e" tests
  // normalisation.
  return json::parse(R"({"drives": [
    {"number": 2, "model": "HDD ATA Device", "serial": "3132", "firmware": "1.0",
     "pnpDeviceId": "IDE\\DISK\\1", "bytesPerSector": 512, "size": 1048576000,
     "partitionStyle": "MBR",
     "partitions": [{"number": 1, "offset": 1048576, "length": 10485760, "mbrType": 7,
                     "letter": "e"},
                    {"number": 0, "offset": 11534336, "length": 10485760, "mbrType": 15}],
     "activity": {"readTimeMs": 10, "writeTimeMs": 20}},
    {"number": 0, "model": "SSD", "serial": "S1", "firmware": "2.0",
     "pnpDeviceId": "SCSI\\DISK\\0", "bytesPerSector": 4096, "size": 409600000,
     "partitionStyle": "GPT",
     "partitions": [{"number": 1, "offset": 1048576, "length": 4096000,
                     "typeGuid": "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7", "letter": "C"}]}
  ]})");
}

// Only the drive at index 1, which is drive 0, gets S.M.A.R.T. data, with every data byte 0xab and
// every threshold byte 0x01.
json WithSmart() {
  json machine = ValidMachine();
  machine["drives"][1]["smart"] = {
      {"active", true}, {"data", Sector(0xab)}, {"thresholds", Sector(0x01)}};
  return machine;
}

TEST(SimulatedMachine, ReadsEveryField) {
  SimulatedMachine machine(ParseMachineJson(WithSmart().dump()));
  // Drive numbers come back ascending although the JSON lists drive 2 first.
  EXPECT_EQ(machine.DriveNumbers(), (std::vector<int>{0, 2}));

  MachineDrive hdd = *machine.Drive(2);
  EXPECT_EQ(hdd.model, "HDD ATA Device");
  EXPECT_EQ(hdd.serial, "3132");
  EXPECT_EQ(hdd.firmware, "1.0");
  EXPECT_EQ(hdd.pnpDeviceId, "IDE\\DISK\\1");
  EXPECT_EQ(hdd.size, 1048576000);
  EXPECT_EQ(hdd.partitionStyle, MachinePartitionStyle::MBR);
  ASSERT_EQ(hdd.partitions.size(), 2u);
  // The letter given as "e" is stored in upper case.
  EXPECT_EQ(hdd.partitions[0].letter, u'E');
  EXPECT_EQ(hdd.partitions[1].mbrType, 0x0F);
  EXPECT_FALSE(hdd.smart);
  EXPECT_EQ(machine.DiskActivity(2)->readTimeMs, 10u);
  EXPECT_EQ(machine.DiskActivity(2)->writeTimeMs, 20u);

  MachineDrive ssd = *machine.Drive(0);
  EXPECT_EQ(ssd.bytesPerSector, 4096u);
  // The text GUID becomes bytes with its first three groups reversed (ebd0a0a2 gives A2 A0 D0 EB)
  // and its last two kept in order.
  EXPECT_EQ(ssd.partitions[0].typeGuid,
            (std::array<uint8_t, 16>{0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44, 0x87, 0xC0,
                                     0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}));
  ASSERT_TRUE(ssd.smart);
  EXPECT_TRUE(ssd.smart->active);
  EXPECT_EQ(ssd.smart->data[0], 0xAB);
  EXPECT_EQ(ssd.smart->thresholds[511], 0x01);
  // Drive 0 has no "activity" object, so it has no activity; number 1 has no drive, so it has
  // neither a drive nor activity.
  EXPECT_FALSE(machine.DiskActivity(0));
  EXPECT_FALSE(machine.Drive(1));
  EXPECT_FALSE(machine.DiskActivity(1));
}

// One invalid variant of the valid machine; message need only occur somewhere within the error
// text.
struct BrokenCase {
  const char* name;
  void (*breakIt)(json&);
  const char* message;  // expected part of the error text
};

// Each case starts from WithSmart and changes one thing. A drive is named "at index N" until its
// number is accepted, then "drive N". The limits tested: 256 exceeds the number range, 1048576001
// is not a multiple of 512, and offset 1048576 plus length 1048576000 passes the end of the disk.
// Partition style is case-sensitive, while the letter "c" still collides with drive 0's C.
// Positions of bad hex digits count from 0.
const BrokenCase kBrokenCases[] = {
    {"NoDrives", [](json& m) { m.erase("drives"); }, "field \"drives\" is missing"},
    {"UnknownTopField", [](json& m) { m["drivers"] = json::array(); }, "unknown field \"drivers\""},
    {"NumberAsText", [](json& m) { m["drives"][0]["number"] = "2"; },
     "drive at index 0: field \"number\" must be an integer from 0 to 255"},
    {"NumberTooBig", [](json& m) { m["drives"][0]["number"] = 256; },
     "drive at index 0: field \"number\" must be an integer"},
    {"DuplicateNumber", [](json& m) { m["drives"][1]["number"] = 2; },
     "drive at index 1: field \"number\" repeats drive 2"},
    {"MissingModel", [](json& m) { m["drives"][0].erase("model"); },
     "drive 2: field \"model\" is missing"},
    {"SerialNotText", [](json& m) { m["drives"][0]["serial"] = 12; },
     "drive 2: field \"serial\" must be a text"},
    {"MisspelledField", [](json& m) { m["drives"][0]["firmwre"] = "x"; },
     "drive 2: unknown field \"firmwre\""},
    {"EmptyPnpId", [](json& m) { m["drives"][0]["pnpDeviceId"] = ""; },
     "drive 2: field \"pnpDeviceId\" must not be empty"},
    {"OddSectorSize", [](json& m) { m["drives"][0]["bytesPerSector"] = 520; },
     "drive 2: field \"bytesPerSector\" must be 512, 1024, 2048 or 4096"},
    {"NegativeSize", [](json& m) { m["drives"][0]["size"] = -1; },
     "drive 2: field \"size\" must be an integer"},
    {"FractionalSize", [](json& m) { m["drives"][0]["size"] = 1048576000.5; },
     "drive 2: field \"size\" must be an integer"},
    {"SizeNotWholeSectors", [](json& m) { m["drives"][0]["size"] = 1048576001; },
     "drive 2: field \"size\" must be a whole number of sectors"},
    {"UnknownStyle", [](json& m) { m["drives"][0]["partitionStyle"] = "mbr"; },
     "drive 2: field \"partitionStyle\" must be \"MBR\", \"GPT\" or \"RAW\", not \"mbr\""},
    {"PartitionsOnRaw", [](json& m) { m["drives"][0]["partitionStyle"] = "RAW"; },
     "drive 2: field \"partitions\" must be empty on a RAW disk"},
    {"PartitionPastEnd", [](json& m) { m["drives"][0]["partitions"][0]["length"] = 1048576000; },
     "drive 2, partition at index 0: field \"length\" reaches past the end of the disk"},
    {"MbrTypeTooBig", [](json& m) { m["drives"][0]["partitions"][0]["mbrType"] = 256; },
     "drive 2, partition at index 0: field \"mbrType\" must be an integer from 0 to 255"},
    {"GuidOnMbrDisk",
     [](json& m) {
       // The upper-case GUID is well formed; it is refused only because drive 2 is an MBR disk.
       m["drives"][0]["partitions"][0]["typeGuid"] = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";
     },
     "field \"typeGuid\" does not belong to a partition of a MBR disk"},
    {"BadGuid",
     [](json& m) {
       // The final character Z is not a hexadecimal digit.
       m["drives"][1]["partitions"][0]["typeGuid"] = "EBD0A0A2-B9E5-4433-87C0-68B6B72699CZ";
     },
     "drive 0, partition at index 0: field \"typeGuid\" must be a GUID"},
    {"LetterOnExtended", [](json& m) { m["drives"][0]["partitions"][1]["letter"] = "F"; },
     "drive 2, partition at index 1: field \"letter\" is given to a partition that holds no "
     "volume"},
    {"LetterTwoChars", [](json& m) { m["drives"][0]["partitions"][0]["letter"] = "E:"; },
     "field \"letter\" must be one letter from A to Z"},
    {"LetterUsedTwice", [](json& m) { m["drives"][0]["partitions"][0]["letter"] = "c"; },
     "drive 2: letter C is already used by drive 0"},
    {"DuplicatePartitionNumber", [](json& m) { m["drives"][0]["partitions"][1]["number"] = 1; },
     "drive 2, partition at index 1: field \"number\" repeats partition number 1"},
    {"SmartActiveAsText", [](json& m) { m["drives"][1]["smart"]["active"] = "true"; },
     "drive 0: field \"smart\": field \"active\" must be true or false"},
    {"SectorTooShort", [](json& m) { m["drives"][1]["smart"]["data"] = Sector(0).substr(2); },
     "drive 0: field \"smart\": field \"data\" must be 1024 hexadecimal digits (512 bytes), not "
     "1022 characters"},
    {"SectorNotHex",
     [](json& m) { m["drives"][1]["smart"]["thresholds"] = "0g" + Sector(0).substr(2); },
     "field \"thresholds\" has a character that is not a hexadecimal digit at position 1"},
    {"ThresholdsMissing", [](json& m) { m["drives"][1]["smart"].erase("thresholds"); },
     "field \"thresholds\" is missing"},
    {"ActivityNegative", [](json& m) { m["drives"][0]["activity"]["writeTimeMs"] = -5; },
     "drive 2: field \"activity\": field \"writeTimeMs\" must be an integer"},
    {"DriveNotObject", [](json& m) { m["drives"][1] = 3; },
     "drive at index 1 must be a JSON object"},
};

class BrokenMachine : public testing::TestWithParam<BrokenCase> {};

// The broken JSON is dumped back to text so that it goes through the same parsing as a file.
TEST_P(BrokenMachine, IsRefusedNamingDriveAndField) {
  json machine = WithSmart();
  GetParam().breakIt(machine);
  try {
    ParseMachineJson(machine.dump());
    FAIL() << "accepted";
  } catch (const Exception& error) {
    EXPECT_NE(error.Message().find(GetParam().message), std::string::npos) << error.Message();
  }
}

// Each instance takes its case's name, so a failure shows which broken variant was accepted.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenMachine, testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedMachine, SyntaxErrorIsReportedWithItsPosition) {
  try {
    ParseMachineJson("{\"drives\": [}");
    FAIL() << "accepted";
  } catch (const Exception& error) {
    EXPECT_NE(error.Message().find("invalid JSON"), std::string::npos) << error.Message();
    EXPECT_NE(error.Message().find("line 1, column 13"), std::string::npos) << error.Message();
  }
}

// Content errors are prefixed with the file and "the machine:", while a missing path and a
// directory both just cannot be read.
TEST(SimulatedMachine, FileErrorsNameTheFile) {
  std::string path = testing::TempDir() + "kalvex_broken_machine.json";
  std::ofstream(path) << "{\"drives\": 5}";
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {path, "Machine file \"" + path + "\": the machine: field \"drives\" must be an array"},
      {path + ".missing", "Machine file \"" + path + ".missing\" cannot be read"},
      {testing::TempDir(), "Machine file \"" + testing::TempDir() + "\" cannot be read"},
  };
  for (const Case& c : cases) {
    try {
      SimulatedMachine::LoadFromFile(c.path);
      ADD_FAILURE() << c.path << " accepted";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
  std::remove(path.c_str());
}

// A description built in code skips the JSON checks, but the constructor still refuses two drives
// numbered 4.
TEST(SimulatedMachine, DrivesBuiltInCodeMustHaveDistinctNumbers) {
  MachineDescription description;
  description.drives.resize(2);
  description.drives[0].number = description.drives[1].number = 4;
  try {
    SimulatedMachine machine(std::move(description));
    FAIL() << "accepted";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "drive 4 is described twice");
  }
}

// An empty drives array is valid, unlike a missing one.
TEST(SimulatedMachine, EmptyDriveListIsAMachineWithoutDrives) {
  SimulatedMachine machine(ParseMachineJson(R"({"drives": []})"));
  EXPECT_TRUE(machine.DriveNumbers().empty());
}

}  // namespace
}  // namespace kalvex

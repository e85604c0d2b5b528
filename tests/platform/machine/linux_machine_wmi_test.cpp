// The computer's own disks seen through the WMI and device-control layers, and the
// choice of the machine source at start-up.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/machine/device_control.h"
#include "platform/machine/linux_machine.h"
#include "platform/machine/wmi_query.h"
#include "tests/platform/machine/linux_fixtures/fake_linux_tree.h"

namespace kalvex {
namespace {

class EveryAtaDriveActive : public SmartReader {
 public:
  // Any path gets an active reading with first byte 0x10.
  SmartReading Read(const std::string&) override {
    MachineSmart smart;
    smart.active = true;
    smart.data[0] = 0x10;
    return {SmartReadStatus::Read, smart};
  }
};

using Instance = std::map<std::string, std::string>;

// Row 0 of the table holds the column names and later rows hold values, so each row becomes a
// name-to-value map. A table with no value rows gives an empty list.
std::vector<Instance> Query(const std::string& nameSpace, const std::string& wql) {
  WmiTable table;
  WmiQuery(".", nameSpace, wql, table);
  std::vector<Instance> instances;
  for (size_t row = 1; row < table.size(); ++row) {
    Instance instance;
    for (size_t i = 0; i < table[0].size(); ++i) instance[table[0][i]] = table[row][i];
    instances.push_back(instance);
  }
  return instances;
}

// The instance pattern the drive object builds: backslashes doubled, then "%".
std::string InstancePattern(const std::string& pnpDeviceId) {
  std::string pattern;
  // For example, SCSI\DISK becomes SCSI\\DISK%.
  for (char c : pnpDeviceId) pattern += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return pattern + "%";
}

class LinuxMachineThroughWmi : public testing::Test {
 protected:
  // The two sticks differ only in USB port and device number, so their PNP ids must differ through
  // their place in the tree.
  void SetUp() override {
    // Two identical USB sticks without serial numbers, an ATA disk and an NVMe disk.
    for (const char* name : {"sdb", "sdc"}) {
      // name[2] is the letter after "sd".
      std::string port = name[2] == 'b' ? "2-1" : "2-2";
      tree.AddDisk(
          name, name[2] == 'b' ? "8:16" : "8:32", 2097152,
          "pci0000:00/0000:00:14.0/usb2/" + port + "/" + port + ":1.0/host6/target6:0:0/6:0:0:0");
      tree.DeviceFile(name, "vendor", "SanDisk");
      tree.DeviceFile(name, "model", "Cruzer Blade");
    }
    // No sysfs model here; the model comes from udev's ID_MODEL, with the underscore shown as a
    // space.
    tree.AddDisk("sda", "8:0", 1953525168);
    tree.DeviceFile("sda", "vendor", "ATA");
    tree.Udev("8:0", {"ID_BUS=ata", "ID_MODEL=WDC_WD10EZEX-08WN4A0", "ID_SERIAL_SHORT=WD-WCA",
                      "ID_PART_TABLE_TYPE=dos"});
    // This one partition is why sda reports Partitions "1".
    tree.AddPartition("sda", "sda1", "8:1", 1, 2048, 204800);
    tree.Udev("8:1", {"ID_PART_ENTRY_TYPE=0x83"});
    tree.AddDisk("nvme0n1", "259:0", 1000215216);
    tree.DeviceFile("nvme0n1", "model", "Samsung SSD 970 EVO Plus 1TB");
    LinuxMachine::Options options;
    options.root = tree.Root();
    options.smartReader = std::make_shared<EveryAtaDriveActive>();
    // Installs the machine that the WMI queries and CreateFileW see. TearDown clears it so later
    // tests choose afresh.
    SetMachineForTesting(std::make_shared<LinuxMachine>(std::move(options)));
  }
  void TearDown() override { SetMachineForTesting(nullptr); }

  FakeLinuxTree tree;
};

TEST_F(LinuxMachineThroughWmi, DiskDrivesWithTheirBus) {
  std::vector<Instance> drives = Query("root\\CIMV2", "SELECT * FROM Win32_DiskDrive");
  ASSERT_EQ(drives.size(), 4u);
  const struct {
    const char* model;
    const char* interfaceType;
    const char* partitions;
  } expected[] = {
      {"WDC WD10EZEX-08WN4A0 ATA Device", "IDE", "1"},
      {"SanDisk Cruzer Blade USB Device", "USB", "0"},
      {"SanDisk Cruzer Blade USB Device", "USB", "0"},
      {"Samsung SSD 970 EVO Plus 1TB", "SCSI", "0"},
  };
  for (size_t i = 0; i < drives.size(); ++i) {
    // ATA sda comes first, the two sticks next and NVMe last. ATA reports IDE, and NVMe reports
    // SCSI.
    EXPECT_EQ(drives[i]["Index"], std::to_string(i));
    EXPECT_EQ(drives[i]["Model"], expected[i].model);
    EXPECT_EQ(drives[i]["InterfaceType"], expected[i].interfaceType) << drives[i]["PNPDeviceID"];
    EXPECT_EQ(drives[i]["Partitions"], expected[i].partitions);
  }
  EXPECT_NE(drives[1]["PNPDeviceID"], drives[2]["PNPDeviceID"]);
}

// Each drive's pattern finds its own failure-prediction instance and no other; the
// NVMe disk has none.
TEST_F(LinuxMachineThroughWmi, EachDriveFindsOnlyItsOwnFailurePrediction) {
  std::vector<Instance> drives = Query("root\\CIMV2", "SELECT * FROM Win32_DiskDrive");
  ASSERT_EQ(drives.size(), 4u);
  for (size_t i = 0; i < drives.size(); ++i) {
    std::vector<Instance> found = Query(
        "root\\WMI", "SELECT * From MSStorageDriver_FailurePredictData where InstanceName Like \"" +
                         InstancePattern(drives[i]["PNPDeviceID"]) + "\"");
    // The three drives with ATA SMART each find exactly one instance, even the identical sticks;
    // the NVMe drive at index 3 finds none.
    ASSERT_EQ(found.size(), i == 3 ? 0u : 1u) << drives[i]["PNPDeviceID"];
    if (i < 3) {
      // The instance name is the PNP id plus "_0", which the trailing "%" of the pattern matches.
      EXPECT_EQ(found[0]["InstanceName"], drives[i]["PNPDeviceID"] + "_0");
      EXPECT_EQ(found[0]["Active"], "True");
    }
  }
}

TEST_F(LinuxMachineThroughWmi, PartitionsHaveNoDriveLetters) {
  // Nothing in the fake tree gives a partition a letter.
  EXPECT_TRUE(Query("root\\CIMV2", "SELECT * FROM Win32_LogicalDiskToPartition").empty());
}

TEST_F(LinuxMachineThroughWmi, GeometryThroughDeviceControl) {
  HANDLE device =
      CreateFileW(u"\\\\.\\PhysicalDrive0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  uint8_t geometry[40] = {};
  DWORD returned = 0;
  ASSERT_TRUE(
      DeviceIoControl(device, 0x700A0, nullptr, 0, geometry, sizeof geometry, &returned, nullptr));
  int64_t size = 0;
  // Bytes 24 to 31 are read as a little-endian 64-bit value. Drive 0 is sda, so it must equal
  // 1953525168 × 512.
  for (int i = 7; i >= 0; --i) size = (size << 8) | geometry[24 + i];
  EXPECT_EQ(size, 1953525168 * int64_t(512));
  CloseHandle(device);
  // Only drives 0 to 3 exist.
  EXPECT_EQ(CreateFileW(u"\\\\.\\PhysicalDrive4", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0),
            INVALID_HANDLE_VALUE);
}

// Without $KALVEX_MACHINE the computer's own disks are watched, below $KALVEX_SYSROOT
// when that is set; a machine file still takes precedence.
TEST(LinuxMachineChoice, WithoutAMachineFileTheOwnDisksAreRead) {
  FakeLinuxTree tree;
  tree.AddDisk("sda", "8:0", 1000);
  // loop0 gets no number, so sda and vda become 0 and 1.
  tree.AddDisk("loop0", "7:0", 1000);
  tree.AddDisk("vda", "252:0", 1000);
  unsetenv("KALVEX_MACHINE");
  setenv("KALVEX_SYSROOT", tree.Root().c_str(), 1);
  // Clearing the machine makes CurrentMachine choose again from the environment.
  SetMachineForTesting(nullptr);
  EXPECT_EQ(CurrentMachine().DriveNumbers(), (std::vector<int>{0, 1}));

  setenv("KALVEX_MACHINE", KALVEX_SOURCE_DIR "/data/machines/sample.json", 1);
  SetMachineForTesting(nullptr);
  // The machine file wins even though KALVEX_SYSROOT is still set.
  EXPECT_EQ(CurrentMachine().DriveNumbers(), (std::vector<int>{0, 1, 3, 4, 5}));

  // The environment is restored so other tests are not affected.
  unsetenv("KALVEX_MACHINE");
  unsetenv("KALVEX_SYSROOT");
  SetMachineForTesting(nullptr);
}

}  // namespace
}  // namespace kalvex

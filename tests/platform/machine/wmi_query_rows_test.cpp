// A WMI query reads only the drives its conditions can select, and answers as a query
// over every drive would.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/machine/simulated_machine.h"
#include "platform/machine/wmi_query.h"

namespace kalvex {
namespace {

// Forty drives; every fifth has a lettered partition, every fourth no S.M.A.R.T. data.
MachineDescription ManyDrives() {
  // Letters go to drives 0, 5, ..., 35 as C + number / 5, giving C to J on eight drives. Drives 0,
  // 4, ..., 36 lack S.M.A.R.T. data, leaving 30 drives that have it. Each drive has one partition
  // at offset 1048576.
  MachineDescription description;
  for (int number = 0; number < 40; ++number) {
    MachineDrive drive;
    drive.number = number;
    drive.model = "MODEL " + std::to_string(number);
    drive.pnpDeviceId = "SCSI\\DISK&VEN_X&PROD_Y\\4&0&" + std::to_string(number);
    drive.size = 1 << 30;
    drive.partitionStyle = MachinePartitionStyle::MBR;
    MachinePartition partition;
    partition.number = 1;
    partition.offset = 1 << 20;
    partition.length = 1 << 24;
    partition.mbrType = 7;
    if (number % 5 == 0) partition.letter = static_cast<char16_t>(u'C' + number / 5);
    drive.partitions.push_back(partition);
    if (number % 4 != 0) drive.smart = MachineSmart{true, {}, {}};
    description.drives.push_back(std::move(drive));
  }
  return description;
}

// Counts the drives read one by one; finds drives through the simulated machine's index.
class CountingMachine : public MachineSource {
 public:
  CountingMachine() : machine_(ManyDrives()) {}
  std::vector<int> DriveNumbers() const override { return machine_.DriveNumbers(); }
  std::optional<MachineDrive> Drive(int number) const override {
    // Only Drive calls are counted; reads is atomic and mutable so that this const override can
    // change it.
    ++reads;
    return machine_.Drive(number);
  }
  std::optional<MachineDiskActivity> DiskActivity(int number) const override {
    return machine_.DiskActivity(number);
  }
  // Forwarding the index lets a query find drives without calling Drive.
  std::shared_ptr<const MachineDriveIndex> DriveIndex() const override {
    return machine_.DriveIndex();
  }

  mutable std::atomic<int> reads{0};

 private:
  SimulatedMachine machine_;
};

struct RowsCase {
  const char* nameSpace;
  const char* wql;
  const char* indexes;  // the Index column of the rows
  int reads;            // drives read one by one
};

// Finds the column by its header in row 0 and joins that column's values from every row below it,
// each followed by a space.
std::string Column(const WmiTable& table, const std::string& name) {
  size_t column = 0;
  while (column < table[0].size() && table[0][column] != name) ++column;
  std::string text;
  for (size_t row = 1; row < table.size(); ++row) text += table[row].at(column) + " ";
  return text;
}

TEST(WmiQueryRows, ReadsOnlyTheDrivesTheConditionsSelect) {
  // Backslashes are doubled once for C++ and again for WQL. A DeviceID or Name naming one drive
  // reads only that drive, ignoring case. "PHYSICALDRIVE03" and a numeric DeviceID match no drive
  // and read none, while drive 99 is looked up once and not found. An Index condition narrows the
  // reads to one, and contradictory Index conditions narrow them to none. A condition on Model
  // alone, or a LIKE pattern, reads all 40 drives.
  const RowsCase cases[] = {
      {"root\\CIMV2",
       "SELECT * FROM Win32_DiskDrive WHERE DeviceID=\"\\\\\\\\.\\\\PHYSICALDRIVE17\"", "17 ", 1},
      {"root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE Name='\\\\\\\\.\\\\physicaldrive3'",
       "3 ", 1},
      {"root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE DeviceID='\\\\\\\\.\\\\PHYSICALDRIVE03'",
       "", 0},
      {"root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE DeviceID='\\\\\\\\.\\\\PHYSICALDRIVE99'",
       "", 1},
      {"root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE DeviceID=17", "", 0},
      {"root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE Index=21 AND Model='MODEL 21'", "21 ",
       1},
      {"root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE Index='21' AND Index=22", "", 0},
      {"root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE Model='MODEL 21'", "21 ", 40},
      {"root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE DeviceID LIKE '%DRIVE3_'",
       "30 31 32 33 34 35 36 37 38 39 ", 40},
  };
  for (const RowsCase& c : cases) {
    auto machine = std::make_shared<CountingMachine>();
    SetMachineForTesting(machine);
    WmiTable table;
    WmiQuery(".", c.nameSpace, c.wql, table);
    EXPECT_EQ(machine->reads.load(), c.reads) << c.wql;
    EXPECT_EQ(Column(table, "Index"), c.indexes) << c.wql;
    SetMachineForTesting(nullptr);
  }
}

TEST(WmiQueryRows, InstanceNamePatternsFindEveryMatchingDrive) {
  auto machine = std::make_shared<CountingMachine>();
  SetMachineForTesting(machine);
  WmiTable table;
  // "_" stands for any one character, so drive 3 and drives 30 to 39 (with data) match.
  int found = WmiQuery(".", "root\\WMI",
                       "SELECT * FROM MSStorageDriver_FailurePredictThresholds WHERE InstanceName "
                       "LIKE 'scsi\\\\disk&ven_x&prod_y\\\\4&0&3%'",
                       table);
  // The pattern matches drives 3 and 30 to 39, so eleven drives are read. Drives 32 and 36 have no
  // S.M.A.R.T. data, which leaves 9 rows. The rows come in drive order with "_0" appended to the
  // device ID, and the lowercase pattern still matches them.
  EXPECT_EQ(found, 9);
  EXPECT_EQ(machine->reads.load(), 11);
  EXPECT_EQ(table[1][1], "SCSI\\DISK&VEN_X&PROD_Y\\4&0&3_0");
  EXPECT_EQ(table[9][1], "SCSI\\DISK&VEN_X&PROD_Y\\4&0&39_0");
  SetMachineForTesting(nullptr);
}

// Every drive's partition starts at 1048576, but only the eight lettered drives have a
// logical-disk link, and only those eight are read.
TEST(WmiQueryRows, PartitionLinksReadOnlyDrivesWithLetters) {
  auto machine = std::make_shared<CountingMachine>();
  SetMachineForTesting(machine);
  WmiTable table;
  int found =
      WmiQuery(".", "root\\CIMV2",
               "SELECT * FROM Win32_LogicalDiskToPartition WHERE StartingAddress=1048576", table);
  EXPECT_EQ(found, 8);
  EXPECT_EQ(machine->reads.load(), 8);
  SetMachineForTesting(nullptr);
}

}  // namespace
}  // namespace kalvex

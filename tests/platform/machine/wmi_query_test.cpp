// WMI queries answered from the shipped sample machine.

#include "platform/machine/wmi_query.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/base/errors.h"
#include "platform/machine/simulated_machine.h"
#include "platform/machine/wmi_classes.h"

namespace kalvex {
namespace {

using Instance = std::map<std::string, std::string>;

// Runs every test against the sample machine loaded from the source tree's data folder. WmiQuery
// answers from whatever machine SetMachineForTesting installed, so the suite installs it once
// before the first test and removes it after the last.
class WmiQueryOnSample : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetMachineForTesting(
        SimulatedMachine::LoadFromFile(KALVEX_SOURCE_DIR "/data/machines/sample.json"));
  }
  // Resetting to nullptr keeps later suites in the same binary from being answered by the sample
  // machine.
  static void TearDownTestSuite() { SetMachineForTesting(nullptr); }

  // The instances as name -> value maps; checks every row has one value per name.
  static std::vector<Instance> Query(const std::string& nameSpace, const std::string& wql) {
    // The table starts with a stale row, so the count check below proves WmiQuery replaces the
    // table's contents instead of appending to them.
    WmiTable table{{"left over"}};
    int count = WmiQuery(".", nameSpace, wql, table);
    // WmiQuery returns the instance count and fills row 0 with the property names, so a table
    // holding N instances has N + 1 rows.
    EXPECT_EQ(count + 1, static_cast<int>(table.size()));
    std::vector<Instance> instances;
    for (size_t row = 1; row < table.size(); ++row) {
      EXPECT_EQ(table[row].size(), table[0].size());
      Instance instance;
      for (size_t i = 0; i < table[0].size(); ++i) instance[table[0][i]] = table[row][i];
      instances.push_back(instance);
    }
    return instances;
  }

  // Joins one property of every instance, each followed by a space, so drives with indexes 0, 1
  // and 3 give "0 1 3 ". at() throws if an instance lacks the property.
  static std::string Numbers(const std::vector<Instance>& instances, const char* property) {
    std::string text;
    for (const Instance& instance : instances) text += instance.at(property) + " ";
    return text;
  }
};

TEST_F(WmiQueryOnSample, DiskDriveRowsOfEveryDrive) {
  std::vector<Instance> drives = Query("root\\CIMV2", "SELECT * FROM Win32_DiskDrive");
  // Rows come in Index order and no drive has Index 2, so drives[1] below is the drive with Index
  // 1.
  EXPECT_EQ(Numbers(drives, "Index"), "0 1 3 4 5 ");
  const Instance& hdd = drives[1];
  // Arrays render as their elements joined by "|" (Capabilities), and a missing value renders as
  // the text "NULL" (Availability). The geometry is consistent: 121601 cylinders x 255 heads gives
  // TotalTracks 31008255, times 63 sectors gives TotalSectors 1953520065, and times 512 bytes
  // gives Size 1000202273280. The whole map is compared, so an extra or absent property fails too.
  const Instance expected = {
      {"Availability", "NULL"},
      {"BytesPerSector", "512"},
      {"Capabilities", "3|4"},
      {"Caption", "WDC WD10EZEX-08WN4A0 ATA Device"},
      {"ConfigManagerErrorCode", "0"},
      {"Description", "Disk drive"},
      {"DeviceID", "\\\\.\\PHYSICALDRIVE1"},
      {"FirmwareRevision", "01.01A01"},
      {"Index", "1"},
      {"InterfaceType", "IDE"},
      {"Manufacturer", "(Standard disk drives)"},
      {"MediaLoaded", "True"},
      {"MediaType", "Fixed hard disk media"},
      {"Model", "WDC WD10EZEX-08WN4A0 ATA Device"},
      {"Name", "\\\\.\\PHYSICALDRIVE1"},
      {"Partitions", "3"},
      {"PNPDeviceID",
       "IDE\\DISKWDC_WD10EZEX-08WN4A0____________________01.01A01\\5&1D2F3A4B&0&0.0.0"},
      {"SectorsPerTrack", "63"},
      {"SerialNumber", "202020204457572d434359364b3335454c4552"},
      {"Size", "1000202273280"},  // 121601 whole cylinders of 255 x 63 sectors
      {"Status", "OK"},
      {"TotalCylinders", "121601"},
      {"TotalHeads", "255"},
      {"TotalSectors", "1953520065"},
      {"TotalTracks", "31008255"},
      {"TracksPerCylinder", "255"},
  };
  EXPECT_EQ(hdd, expected);
}

TEST_F(WmiQueryOnSample, ReaderWithoutMediumHasNoGeometry) {
  // Index 5 is the drive with no medium loaded. Its geometry properties are NULL rather than 0,
  // which is why Size=0 selects no drive in the WHERE cases below.
  std::vector<Instance> reader =
      Query("root\\CIMV2", R"(SELECT * FROM Win32_DiskDrive WHERE Index=5)");
  ASSERT_EQ(reader.size(), 1u);
  for (const char* property : {"Size", "BytesPerSector", "TotalCylinders", "SectorsPerTrack"}) {
    EXPECT_EQ(reader[0].at(property), "NULL") << property;
  }
  EXPECT_EQ(reader[0].at("MediaLoaded"), "False");
  EXPECT_EQ(reader[0].at("InterfaceType"), "USB");
  EXPECT_EQ(reader[0].at("Partitions"), "0");
}

TEST_F(WmiQueryOnSample, WhereSelectsInstances) {
  // Each WHERE clause comes with the indexes it must select, in the format of Numbers; an empty
  // string means no drive. String comparisons ignore case, and integers compare by value, so "4"
  // and 04 both match Index 4. TRUE and "false" match the boolean MediaLoaded. A NULL property
  // equals nothing, not even 0, and an array property is not matched against its "|" rendering.
  // The doubled backslash in "SCSI\\%" stands for a single backslash.
  struct Case {
    const char* where;
    const char* indexes;
  } cases[] = {
      {R"(DeviceID="\\\\.\\PHYSICALDRIVE3")", "3 "},
      {R"(DeviceID ="\\\\.\\physicaldrive3")", "3 "},
      {R"(DeviceID="\\\\.\\PHYSICALDRIVE2")", ""},
      {R"(Index=4)", "4 "},
      {R"(Index="4")", "4 "},
      {R"(Index=04)", "4 "},
      {R"(Size=1000202273280)", "1 4 "},
      {R"(Size=1000202273280 AND Model LIKE "%ata device")", "1 4 "},
      {R"(Size=1000202273280 AND Model LIKE "toshiba%")", "4 "},
      {R"(Model LIKE "%ATA Device")", "1 4 "},
      {R"(PNPDeviceID LIKE "SCSI\\%")", "0 3 4 "},
      {R"(MediaLoaded=TRUE)", "0 1 3 4 "},
      {R"(MediaLoaded="false")", "5 "},
      {R"(Size=0)", ""},
      {R"(Availability=0)", ""},
      {R"(Capabilities="3|4")", ""},
  };
  // The namespace is written in lower case here, so every case also proves that namespaces match
  // without regard to case.
  for (const Case& c : cases) {
    std::vector<Instance> drives =
        Query("root\\cimv2", std::string("SELECT * FROM Win32_DiskDrive WHERE ") + c.where);
    EXPECT_EQ(Numbers(drives, "Index"), c.indexes) << c.where;
  }
}

TEST_F(WmiQueryOnSample, NothingFoundLeavesTheNamesRow) {
  // Two stale rows show that a query with no matches still clears the table and writes the names
  // row.
  WmiTable table{{"left over"}, {"rows"}};
  EXPECT_EQ(WmiQuery(".", "root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE Index=2", table), 0);
  ASSERT_EQ(table.size(), 1u);
  // Even with no instance to fill them, the names row lists the class's properties, and
  // Availability comes first.
  EXPECT_EQ(table[0].front(), "Availability");
}

TEST_F(WmiQueryOnSample, PartitionLinksOfEveryLetteredPartition) {
  // Only partitions that carry a drive letter have a link, so Disk #0 begins at Partition #2. Rows
  // come ordered by disk, then by partition.
  std::vector<Instance> links = Query("root\\CIMV2", "SELECT * FROM Win32_LogicalDiskToPartition");
  // Antecedent and Dependent are object paths prefixed by the computer's own name and the
  // namespace in lower case.
  const std::string host = "\\\\" + WmiComputerName() + "\\root\\cimv2:";
  // EndingAddress is the partition's last byte, inclusive. Disk #0's C ends at 322245230591 and D
  // starts at 322245230592, the next byte.
  struct Expected {
    const char* partition;
    const char* letter;
    const char* start;
    const char* end;
  } expected[] = {
      {"Disk #0, Partition #2", "C", "122683392", "322245230591"},
      {"Disk #0, Partition #3", "D", "322245230592", "499426263039"},
      {"Disk #1, Partition #0", "E", "1048576", "536871960575"},
      {"Disk #1, Partition #1", "F", "536873009152", "858995556351"},
      {"Disk #3, Partition #1", "G", "16777216", "2000398843903"},
      {"Disk #4, Partition #0", "H", "1048576", "1000204140543"},
  };
  ASSERT_EQ(links.size(), std::size(expected));
  for (size_t i = 0; i < links.size(); ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(links[i].at("Antecedent"),
              host + "Win32_DiskPartition.DeviceID=\"" + e.partition + "\"");
    EXPECT_EQ(links[i].at("Dependent"), host + "Win32_LogicalDisk.DeviceID=\"" + e.letter + ":\"");
    EXPECT_EQ(links[i].at("StartingAddress"), e.start);
    EXPECT_EQ(links[i].at("EndingAddress"), e.end);
  }
}

TEST_F(WmiQueryOnSample, PartitionLinkByAddressesAsTheDeviceInformationAsks) {
  // Looks a link up by its two byte addresses. They compare as exact integers, so an EndingAddress
  // one byte too high matches nothing.
  std::vector<Instance> links =
      Query("root\\CIMV2",
            "SELECT * FROM Win32_LogicalDiskToPartition WHERE StartingAddress=1048576 AND "
            "EndingAddress=536871960575");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_NE(links[0].at("Antecedent").find("\"Disk #1, Partition #0\""), std::string::npos);
  EXPECT_TRUE(Query("root\\CIMV2",
                    "SELECT * FROM Win32_LogicalDiskToPartition WHERE StartingAddress=1048576 "
                    "AND EndingAddress=536871960576")
                  .empty());
}

// The pattern the drive model builds: the PNP id with doubled backslashes, then "%".
std::string InstancePattern(const std::string& pnpDeviceId) {
  std::string pattern;
  // Doubles each backslash because WQL string literals unescape them, so "A\B" becomes "A\\B%".
  // The trailing % matches the "_0" suffix the instance names carry, as checked below.
  for (char c : pnpDeviceId) pattern += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return pattern + "%";
}

TEST_F(WmiQueryOnSample, FailurePredictionOfOneDrive) {
  const std::string pnp = "SCSI\\DISK&VEN_&PROD_ST2000DM008-2FR1\\4&2AB2BC6E&0&020000";
  // Each class must find exactly one instance for the drive, with the drive's name, an Active flag
  // and a VendorSpecific block.
  for (const char* className :
       {"MSStorageDriver_FailurePredictData", "MSStorageDriver_FailurePredictThresholds"}) {
    std::vector<Instance> rows =
        Query("root\\WMI", std::string("SELECT * From ") + className +
                               " where InstanceName Like \"" + InstancePattern(pnp) + "\"");
    ASSERT_EQ(rows.size(), 1u) << className;
    EXPECT_EQ(rows[0].at("Active"), "True");
    EXPECT_EQ(rows[0].at("InstanceName"), pnp + "_0");
    const std::string& bytes = rows[0].at("VendorSpecific");
    // VendorSpecific renders as 512 decimal bytes joined by "|", hence 511 separators and nothing
    // but digits and separators.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '|'), 511);
    EXPECT_EQ(bytes.find_first_not_of("0123456789|"), std::string::npos);
  }
  std::vector<Instance> data =
      Query("root\\WMI",
            "SELECT * FROM MSStorageDriver_FailurePredictData WHERE InstanceName "
            "LIKE \"" +
                InstancePattern(pnp) + "\"");
  EXPECT_EQ(data[0].at("Length"), "512");
  // Only the data class is checked for Length and for its leading bytes; rfind from position 0
  // tests for a prefix.
  EXPECT_EQ(data[0].at("VendorSpecific").rfind("10|0|1|15|0|77|64|", 0), 0u);
}

TEST_F(WmiQueryOnSample, FailurePredictionOnlyForDrivesWithIt) {
  std::vector<Instance> rows =
      Query("root\\WMI", "SELECT * FROM MSStorageDriver_FailurePredictThresholds");
  // Four of the five drives have threshold instances, each holding just the three properties
  // checked above. No drive whose instance name starts with USBSTOR has a data instance.
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].size(), 3u);
  EXPECT_TRUE(Query("root\\WMI",
                    "SELECT * FROM MSStorageDriver_FailurePredictData WHERE InstanceName LIKE "
                    "\"USBSTOR%\"")
                  .empty());
}

TEST_F(WmiQueryOnSample, QueriesItCannotAnswerRaiseWmisText) {
  // Each message is matched as a prefix, so the text may go on with more detail. A query that
  // returns instead of throwing fails its case.
  struct Case {
    const char* computer;
    const char* nameSpace;
    const char* wql;
    const char* message;
  } cases[] = {
      {".", "root\\default", "SELECT * FROM Win32_DiskDrive", "Invalid namespace"},
      {".", "root", "SELECT * FROM Win32_DiskDrive", "Invalid namespace"},
      {".", "root\\WMI", "SELECT * FROM Win32_DiskDrive", "Invalid class"},
      {".", "root\\CIMV2", "SELECT * FROM MSStorageDriver_FailurePredictData", "Invalid class"},
      {".", "root\\CIMV2", "SELECT * FROM Win32_LogicalDisk", "Invalid class"},
      {".", "root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE Colour=\"red\"", "Invalid query"},
      {".", "root\\CIMV2", "SELECT Model FROM Win32_DiskDrive", "Invalid query"},
      // A backslash in a WQL string must be doubled.
      {".", "root\\CIMV2", R"(SELECT * FROM Win32_DiskDrive WHERE DeviceID="\\.\PHYSICALDRIVE3")",
       "Invalid query"},
      {".", "root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE Index=1 trailing", "Invalid query"},
      {"FILESERVER", "root\\CIMV2", "SELECT * FROM Win32_DiskDrive",
       "The RPC server is unavailable"},
  };
  // A class that exists in the other namespace is still an invalid class. Win32_LogicalDisk is
  // refused even though the link paths name it. An unknown property or a property list makes an
  // invalid query, and a computer other than the local one is unreachable.
  for (const Case& c : cases) {
    WmiTable table;
    try {
      WmiQuery(c.computer, c.nameSpace, c.wql, table);
      ADD_FAILURE() << "answered: " << c.wql;
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message().rfind(c.message, 0), 0u) << c.wql << ": " << error.Message();
    }
  }
}

TEST_F(WmiQueryOnSample, LocalComputerByAnyOfItsNames) {
  for (std::string computer :
       {std::string(""), std::string("."), std::string("LocalHost"), WmiComputerName()}) {
    WmiTable table;
    EXPECT_EQ(WmiQuery(computer, "ROOT/cimv2", "SELECT * FROM Win32_DiskDrive", table), 5)
        << computer;
  }
}

}  // namespace
}  // namespace kalvex

// Partition layouts of Linux disks: from the udev database with sysfs offsets, else
// from the table on the disk.

#include <gtest/gtest.h>

#include "platform/machine/linux_machine.h"
#include "platform/machine/machine_guid.h"
#include "tests/platform/machine/linux_fixtures/disk_images.h"
#include "tests/platform/machine/linux_fixtures/fake_linux_tree.h"

namespace kalvex {
namespace {

// Both fake disks use 512-byte logical blocks. Entries divides byte offsets and lengths by this so
// that layouts are compared in sectors.
constexpr int64_t kSector = 512;

// Returns an empty reading for every path, so building a drive never opens a device for S.M.A.R.T.
class NoSmart : public SmartReader {
 public:
  SmartReading Read(const std::string&) override { return {}; }
};

// A partition reduced to its number, MBR type and extent in sectors, so a whole layout is checked
// with one EXPECT_EQ. An unused slot reads {0, 0, 0, 0}.
struct Entry {
  uint32_t number;
  uint8_t type;
  int64_t offset;  // sectors of 512 bytes, for readability
  int64_t length;
};

bool operator==(const Entry& a, const Entry& b) {
  return a.number == b.number && a.type == b.type && a.offset == b.offset && a.length == b.length;
}

// Lets gtest print mismatching entries readably, with the MBR type in hex.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.number << ", 0x" << std::hex << int(e.type) << std::dec << ", " << e.offset
      << ", " << e.length << "}";
}

class LinuxLayoutTest : public testing::Test {
 protected:
  // Builds a new LinuxMachine over the fake root on each call, so each call sees the tree as
  // written so far. If the drive is not found, it records a failure and returns an empty
  // MachineDrive so the test can continue.
  MachineDrive Drive(int number = 0) {
    LinuxMachine::Options options;
    options.root = tree.Root();
    options.smartReader = std::make_shared<NoSmart>();
    std::optional<MachineDrive> drive = LinuxMachine(std::move(options)).Drive(number);
    EXPECT_TRUE(drive);
    return drive.value_or(MachineDrive{});
  }

  // Fails on any partition that is not aligned to 512 bytes or that carries a letter. It then
  // converts bytes to sectors, so byte 1048576 becomes offset 2048.
  static std::vector<Entry> Entries(const MachineDrive& drive) {
    std::vector<Entry> entries;
    for (const MachinePartition& p : drive.partitions) {
      EXPECT_EQ(p.offset % kSector, 0);
      EXPECT_EQ(p.letter, 0) << "Linux partitions carry no drive letter";
      entries.push_back({p.number, p.mbrType, p.offset / kSector, p.length / kSector});
    }
    return entries;
  }

  // Always adds to sda, and keys the udev record by the same major:minor that the partition's dev
  // file holds.
  void Partition(const std::string& name, const std::string& dev, uint32_t number, int64_t start,
                 int64_t size, std::initializer_list<std::string> udev) {
    tree.AddPartition("sda", name, dev, number, start, size);
    tree.Udev(dev, udev);
  }

  FakeLinuxTree tree;
};

// Partitions 1 and 3 come back as the only two entries, with no slot left for the absent 2. GPT
// entries carry MBR type 0, and the lowercase udev type GUID must equal the parse of the uppercase
// text.
TEST_F(LinuxLayoutTest, GptFromUdevWithSysfsOffsets) {
  tree.AddDisk("sda", "8:0", 2097152);
  tree.Udev("8:0",
            {"ID_PART_TABLE_TYPE=gpt", "ID_PART_TABLE_UUID=0f1e2d3c-aaaa-bbbb-cccc-123456789abc"});
  Partition("sda1", "8:1", 1, 2048, 204800,
            {"ID_PART_ENTRY_SCHEME=gpt", "ID_PART_ENTRY_TYPE=c12a7328-f81f-11d2-ba4b-00a0c93ec93b",
             "ID_PART_ENTRY_NUMBER=1"});
  Partition("sda3", "8:3", 3, 206848, 1000000,
            {"ID_PART_ENTRY_SCHEME=gpt", "ID_PART_ENTRY_TYPE=ebd0a0a2-b9e5-4433-87c0-68b6b72699c7",
             "ID_PART_ENTRY_NUMBER=3"});
  MachineDrive drive = Drive();
  EXPECT_EQ(drive.partitionStyle, MachinePartitionStyle::GPT);
  ASSERT_EQ(drive.partitions.size(), 2u);
  EXPECT_EQ(Entries(drive), (std::vector<Entry>{{1, 0, 2048, 204800}, {3, 0, 206848, 1000000}}));
  EXPECT_EQ(drive.partitions[0].typeGuid, ParseMachineGuid("C12A7328-F81F-11D2-BA4B-00A0C93EC93B"));
  EXPECT_EQ(drive.partitions[1].typeGuid, ParseMachineGuid("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"));
}

// The kernel shows the extended container two sectors long; udev has its full extent.
// Each link to the next boot record is placed at the free space before its partition.
TEST_F(LinuxLayoutTest, MbrWithExtendedPartitionFromUdev) {
  tree.AddDisk("sda", "8:0", 4194304);
  tree.Udev("8:0", {"ID_PART_TABLE_TYPE=dos", "ID_PART_TABLE_UUID=1234abcd"});
  Partition("sda1", "8:1", 1, 2048, 1024000, {"ID_PART_ENTRY_TYPE=0x7", "ID_PART_ENTRY_NUMBER=1"});
  Partition("sda2", "8:2", 2, 1026048, 2,
            {"ID_PART_ENTRY_TYPE=0x5", "ID_PART_ENTRY_NUMBER=2", "ID_PART_ENTRY_OFFSET=1026048",
             "ID_PART_ENTRY_SIZE=2000000"});
  // sda5 lies 2048 sectors after the container's start (1026048 + 2048 = 1028096) and ends at
  // 1528096.
  Partition("sda5", "8:5", 5, 1028096, 500000,
            {"ID_PART_ENTRY_TYPE=0x83", "ID_PART_ENTRY_NUMBER=5"});
  // The link to this record is expected at 1530144 - 2048 = 1528096, right where sda5 ends,
  // spanning 2048 + 400000 sectors.
  Partition("sda6", "8:6", 6, 1530144, 400000,
            {"ID_PART_ENTRY_TYPE=0x82", "ID_PART_ENTRY_NUMBER=6"});
  MachineDrive drive = Drive();
  EXPECT_EQ(drive.partitionStyle, MachinePartitionStyle::MBR);
  // Four primary slots come first. Each logical then gets four: itself, a link numbered 0, and two
  // empty slots; the last one has no link. The container gets number 0 although sysfs numbers sda2
  // as 2.
  const std::vector<Entry> expected = {
      {1, 0x07, 2048, 1024000},
      {0, 0x05, 1026048, 2000000},
      {0, 0, 0, 0},
      {0, 0, 0, 0},
      {5, 0x83, 1028096, 500000},
      {0, 0x05, 1528096, 2048 + 400000},
      {0, 0, 0, 0},
      {0, 0, 0, 0},
      {6, 0x82, 1530144, 400000},
      {0, 0, 0, 0},
      {0, 0, 0, 0},
      {0, 0, 0, 0},
  };
  EXPECT_EQ(Entries(drive), expected);
}

// Each case adds a further disk (sda, sdb, sdc with minors 0, 1, 2) and fetches it by the running
// index. The test therefore relies on drive n being the n-th disk added.
TEST_F(LinuxLayoutTest, DisksWithoutPartitions) {
  const struct {
    const char* name;
    std::initializer_list<std::string> udev;
    MachinePartitionStyle style;
    size_t slots;
  } cases[] = {
      {"empty MBR", {"ID_PART_TABLE_TYPE=dos"}, MachinePartitionStyle::MBR, 4},
      {"empty GPT", {"ID_PART_TABLE_TYPE=gpt"}, MachinePartitionStyle::GPT, 0},
      {"no table", {"ID_FS_TYPE=ext4", "ID_SERIAL=x"}, MachinePartitionStyle::RAW, 0},
  };
  int minor = 0;
  for (const auto& c : cases) {
    std::string dev = "8:" + std::to_string(minor);
    tree.AddDisk("sd" + std::string(1, char('a' + minor)), dev, 2097152);
    tree.Udev(dev, c.udev);
    MachineDrive drive = Drive(minor++);
    EXPECT_EQ(drive.partitionStyle, c.style) << c.name;
    EXPECT_EQ(drive.partitions.size(), c.slots) << c.name;
    for (const MachinePartition& p : drive.partitions) EXPECT_EQ(p.mbrType, 0) << c.name;
  }
}

// Without a udev record the table on the disk is read, with the boot records where they are.
TEST_F(LinuxLayoutTest, TableOnTheDiskWhenUdevDoesNotKnowIt) {
  DiskImage image(512, 2097152);
  // Logical one lies at 2048 + 2048 = 4096. The link's 16384 counts from the container's start,
  // giving 2048 + 16384 = 18432, and the second logical lies at 18432 + 4096 = 22528.
  image.MbrEntry(0, 0, 0x05, 2048, 1048576);
  image.MbrEntry(2048, 0, 0x83, 2048, 4096);
  image.MbrEntry(2048, 1, 0x05, 16384, 8192);  // second record at 18432
  image.MbrEntry(18432, 0, 0x07, 4096, 4096);
  tree.AddDisk("sda", "8:0", 2097152);
  tree.AddPartition("sda", "sda1", "8:1", 1, 2048, 2);
  tree.AddPartition("sda", "sda5", "8:5", 5, 4096, 4096);
  tree.AddPartition("sda", "sda6", "8:6", 6, 22528, 4096);
  // No udev record exists for 8:0, so the expected table can only come from this file below the
  // fake root's dev folder.
  image.WriteFile(tree.Root() + "/dev/sda");
  // Here the link sits at its boot record (18432) with the record's own length of 8192. The
  // container keeps the full 1048576 sectors from the disk rather than sysfs's 2.
  const std::vector<Entry> expected = {
      {0, 0x05, 2048, 1048576}, {0, 0, 0, 0},           {0, 0, 0, 0}, {0, 0, 0, 0},
      {5, 0x83, 4096, 4096},    {0, 0x05, 18432, 8192}, {0, 0, 0, 0}, {0, 0, 0, 0},
      {6, 0x07, 22528, 4096},   {0, 0, 0, 0},           {0, 0, 0, 0}, {0, 0, 0, 0},
  };
  EXPECT_EQ(Entries(Drive()), expected);
}

// Without rights to the device and without udev nothing is invented.
TEST_F(LinuxLayoutTest, UnknownTableWhenNeitherUdevNorTheDiskCanTell) {
  // The partition exists only in sysfs and no device file exists. The drive is RAW with no
  // partitions, yet its size still comes from sysfs: 2097152 × 512 bytes.
  tree.AddDisk("sda", "8:0", 2097152);
  tree.AddPartition("sda", "sda1", "8:1", 1, 2048, 4096);
  MachineDrive drive = Drive();
  EXPECT_EQ(drive.partitionStyle, MachinePartitionStyle::RAW);
  EXPECT_TRUE(drive.partitions.empty());
  EXPECT_EQ(drive.size, 2097152 * kSector);
}

// A udev record that misses a partition's type is not trusted half-way.
TEST_F(LinuxLayoutTest, IncompleteUdevRecordFallsBackToTheDisk) {
  DiskImage image(512, 2097152);
  image.MbrEntry(0, 0, 0x0C, 2048, 4096);
  image.WriteFile(tree.Root() + "/dev/sda");
  tree.AddDisk("sda", "8:0", 2097152);
  // Udev knows the table type but has no record for sda1, so the expected type 0x0C comes from the
  // disk.
  tree.Udev("8:0", {"ID_PART_TABLE_TYPE=dos"});
  tree.AddPartition("sda", "sda1", "8:1", 1, 2048, 4096);
  EXPECT_EQ(Entries(Drive()),
            (std::vector<Entry>{{1, 0x0C, 2048, 4096}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

// The table on the disk is read once and again only after sysfs shows a change.
TEST_F(LinuxLayoutTest, DiskIsNotReadAgainWhileNothingChanged) {
  DiskImage first(512, 2097152);
  first.MbrEntry(0, 0, 0x83, 2048, 4096);
  first.WriteFile(tree.Root() + "/dev/sda");
  tree.AddDisk("sda", "8:0", 2097152);
  tree.AddPartition("sda", "sda1", "8:1", 1, 2048, 4096);
  // The injected clock lets the test move time forward. One LinuxMachine is kept across reads,
  // unlike in the Drive helper.
  LinuxMachine::TimePoint now{};
  LinuxMachine::Options options;
  options.root = tree.Root();
  options.smartReader = std::make_shared<NoSmart>();
  options.clock = [&now] { return now; };
  LinuxMachine machine(std::move(options));
  ASSERT_EQ(machine.Drive(0)->partitions[0].mbrType, 0x83);

  DiskImage second(512, 2097152);
  second.MbrEntry(0, 0, 0x07, 2048, 8192);
  second.WriteFile(tree.Root() + "/dev/sda");
  // Moving time by itself does not bring in the rewritten file: the earlier type 0x83 is still
  // expected.
  now += std::chrono::minutes(5);
  EXPECT_EQ(machine.Drive(0)->partitions[0].mbrType, 0x83);

  tree.AddPartition("sda", "sda1", "8:1", 1, 2048, 8192);  // the kernel re-read the table
  now += std::chrono::minutes(5);
  // Once sysfs shows the new size, both type 0x07 and length 8192 come from the rewritten file.
  EXPECT_EQ(Entries(*machine.Drive(0))[0], (Entry{1, 0x07, 2048, 8192}));
}

}  // namespace
}  // namespace kalvex

// Geometry and partition maps read from an in-memory machine.

#include "health/device_info.h"

#include <gtest/gtest.h>

#include "health/partition_gaps.h"
#include "health_test_support.h"
#include "platform/base/errors.h"

namespace kalvex {
namespace {

// Byte sizes for the maps below; SampleDrive reports a 1 GiB disk, so capacity and trailing gaps
// are computed against kGiB.
constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kGiB = int64_t{1} << 30;

// One map entry reduced to what the tests compare; valid is false for a gap entry and true for a
// partition read from the layout.
struct Span {
  int64_t start;
  int64_t length;
  bool valid;
};

// Reads entries by index from 0 to PartitionCount() - 1, so the spans keep the order TDeviceInfo
// stores them in, which the expected lists follow by offset.
std::vector<Span> Entries(const TDeviceInfo& info) {
  std::vector<Span> spans;
  for (int i = 0; i < info.PartitionCount(); ++i) {
    const auto& p = info.GetPartition(i);
    spans.push_back({p.StartingOffset(), p.Len(), p.Valid()});
  }
  return spans;
}

// The size is asserted first so the loop never indexes actual past its end; each mismatch reports
// its entry index.
void ExpectSpans(const TDeviceInfo& info, const std::vector<Span>& expected) {
  std::vector<Span> actual = Entries(info);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].start, expected[i].start) << "entry " << i;
    EXPECT_EQ(actual[i].length, expected[i].length) << "entry " << i;
    EXPECT_EQ(actual[i].valid, expected[i].valid) << "entry " << i;
  }
}

// Letter 0 means the partition has no drive letter; type is the MBR type byte and stays 0 for GPT
// partitions.
MachinePartition Partition(uint32_t number, int64_t offset, int64_t length, uint8_t type,
                           char16_t letter = 0) {
  MachinePartition p;
  p.number = number;
  p.offset = offset;
  p.length = length;
  p.mbrType = type;
  p.letter = letter;
  return p;
}

// Starts from SampleDrive for its identity, S.M.A.R.T. data and 1 GiB size, then replaces the
// style and the whole partition list.
MachineDrive Disk(int number, MachinePartitionStyle style, std::vector<MachinePartition> parts) {
  MachineDrive drive = test::SampleDrive(number);
  drive.partitionStyle = style;
  drive.partitions = std::move(parts);
  return drive;
}

class DeviceInfoTest : public ::testing::Test {
 protected:
  // The old scope is reset before the new one is made because ScopedMachine's destructor clears
  // the test machine. Assigning directly would register the new machine and then let the old
  // destructor clear it.
  void Install(std::vector<MachineDrive> drives) {
    auto machine = std::make_shared<test::FakeMachine>();
    for (auto& d : drives) machine->drives[d.number] = d;
    scoped_.reset();
    scoped_ = std::make_unique<test::ScopedMachine>(machine);
  }
  std::unique_ptr<test::ScopedMachine> scoped_;
};

// On MBR the map starts at byte 512, after the first sector. The leading gap is then kMiB - 512 =
// 1048064 bytes, and the trailing gap runs from 513 MiB to 1 GiB. The partition is entry 1, so
// indices 3 and -1 fall outside the three entries and throw.
TEST_F(DeviceInfoTest, MbrDiskIsCoveredFromTheFirstSectorToTheEnd) {
  Install({Disk(0, MachinePartitionStyle::MBR, {Partition(1, kMiB, 512 * kMiB, 7, u'C')})});
  TDeviceInfo info(0, true);
  EXPECT_TRUE(info.Valid());
  EXPECT_EQ(info.DeviceName(), "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(info.Capacity(), kGiB);
  EXPECT_EQ(info.Geometry().BytesPerSector, 512u);
  ExpectSpans(
      info,
      {{512, kMiB - 512, false}, {kMiB, 512 * kMiB, true}, {513 * kMiB, kGiB - 513 * kMiB, false}});
  const auto& partition = info.GetPartition(1);
  EXPECT_EQ(partition.Number(), 1u);
  EXPECT_EQ(partition.PartitionType(), 7);
  // PartitionStyle is 0 for this MBR disk and 1 for the GPT disk below.
  EXPECT_EQ(partition.PartitionStyle(), 0u);
  EXPECT_EQ(partition.DriveLetter(), u'C');
  EXPECT_EQ(partition.Device(), &info);
  // Gap entries carry no drive letter.
  EXPECT_EQ(info.GetPartition(0).DriveLetter(), 0);
  EXPECT_THROW(info.GetPartition(3), Exception);
  EXPECT_THROW(info.GetPartition(-1), Exception);
}

// A GPT map starts at byte 0. The partition ends at kMiB + (kGiB - 2 * kMiB) = kGiB - kMiB, which
// leaves a 1 MiB trailing gap. The slot with a zero type GUID adds no entry, so three entries
// remain.
TEST_F(DeviceInfoTest, GptDiskStartsAtZeroAndNamesTheTypeGuid) {
  MachinePartition p = Partition(1, kMiB, kGiB - 2 * kMiB, 0);
  p.typeGuid = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
  MachinePartition unused = Partition(0, 0, 0, 0);  // zero type GUID: an unused slot
  Install({Disk(0, MachinePartitionStyle::GPT, {p, unused})});
  TDeviceInfo info(0, true);
  ExpectSpans(info, {{0, kMiB, false}, {kMiB, kGiB - 2 * kMiB, true}, {kGiB - kMiB, kMiB, false}});
  EXPECT_EQ(info.GetPartition(1).PartitionTypeGUID(), "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}");
  EXPECT_EQ(info.GetPartition(1).PartitionStyle(), 1u);
  // A gap has an empty type GUID text.
  EXPECT_EQ(info.GetPartition(0).PartitionTypeGUID(), "");
}

// The 0x0F container covering 101 MiB to 501 MiB gets no entry, and neither does the zero slot.
// Gaps fill 100–102 MiB, before the first logical partition, and 150–151 MiB, between the two
// logical partitions. The trailing gap runs from 200 MiB to 1 GiB, across the rest of the
// container.
TEST_F(DeviceInfoTest, ExtendedContainersAreLeftOutAndTheirBootRecordsBecomeGaps) {
  Install({Disk(0, MachinePartitionStyle::MBR,
                {Partition(1, kMiB, 99 * kMiB, 7), Partition(0, 101 * kMiB, 400 * kMiB, 0x0F),
                 Partition(5, 102 * kMiB, 48 * kMiB, 7), Partition(6, 151 * kMiB, 49 * kMiB, 0x83),
                 Partition(0, 0, 0, 0)})});
  TDeviceInfo info(0, false);
  ExpectSpans(info, {{512, kMiB - 512, false},
                     {kMiB, 99 * kMiB, true},
                     {100 * kMiB, 2 * kMiB, false},
                     {102 * kMiB, 48 * kMiB, true},
                     {150 * kMiB, kMiB, false},
                     {151 * kMiB, 49 * kMiB, true},
                     {200 * kMiB, kGiB - 200 * kMiB, false}});
}

// Nine 10 MiB partitions start at 1 MiB and touch each other, ending at 91 MiB. There is no inner
// gap, so the count is 9 plus the two edge gaps.
TEST_F(DeviceInfoTest, LayoutWithManySlotsIsReadWithLargerBuffers) {
  std::vector<MachinePartition> parts;
  for (uint32_t i = 0; i < 9; ++i)
    parts.push_back(Partition(i + 1, (1 + i * 10) * kMiB, 10 * kMiB, 7));
  Install({Disk(0, MachinePartitionStyle::MBR, parts)});
  TDeviceInfo info(0, false);
  int partitions = 0;
  for (const Span& s : Entries(info)) partitions += s.valid;
  EXPECT_EQ(partitions, 9);
  EXPECT_EQ(info.PartitionCount(), 11);  // leading and trailing gap
}

// firstUsable is where the single gap of an empty disk begins for that style.
struct EmptyDiskCase {
  MachinePartitionStyle style;
  int64_t firstUsable;
};

// Only MBR skips its first 512-byte sector; GPT and RAW disks are one gap from byte 0 to 1 GiB.
TEST_F(DeviceInfoTest, DiskWithoutPartitionsIsOneGap) {
  const EmptyDiskCase cases[] = {{MachinePartitionStyle::MBR, 512},
                                 {MachinePartitionStyle::GPT, 0},
                                 {MachinePartitionStyle::RAW, 0}};
  for (const auto& c : cases) {
    Install({Disk(0, c.style, {})});
    TDeviceInfo info(0, false);
    ExpectSpans(info, {{c.firstUsable, kGiB - c.firstUsable, false}});
  }
}

// Drive 1 exists but has size 0, and drive 7 is not installed. Both give an invalid, empty map
// that still keeps the number and the name built from it.
TEST_F(DeviceInfoTest, MissingDriveOrMediumGivesAnInvalidEmptyMap) {
  MachineDrive reader = Disk(1, MachinePartitionStyle::MBR, {});
  reader.size = 0;
  Install({reader});
  for (int number : {1, 7}) {
    TDeviceInfo info(number, true);
    EXPECT_FALSE(info.Valid()) << number;
    EXPECT_EQ(info.PartitionCount(), 0) << number;
    EXPECT_EQ(info.Capacity(), 0) << number;
    EXPECT_EQ(info.DeviceNumber(), number);
    EXPECT_EQ(info.DeviceName(), "\\\\.\\PhysicalDrive" + std::to_string(number));
    EXPECT_EQ(info.Modelname(), "");
  }
}

// With true, TDeviceInfo fills model, firmware, serial and drive letters; with false these stay
// empty.
TEST_F(DeviceInfoTest, ExtendedInformationComesFromWmi) {
  MachineDrive drive = Disk(2, MachinePartitionStyle::MBR, {Partition(1, kMiB, kMiB, 7, u'E')});
  drive.serial = "20204457572d4143";
  Install({drive});
  TDeviceInfo extended(2, true);
  EXPECT_EQ(extended.Modelname(), "ALPHA 1000 ATA Device");
  EXPECT_EQ(extended.Firmware(), "A1");
  EXPECT_EQ(extended.Serial(), "WD-WCA");
  EXPECT_EQ(extended.GetPartition(1).DriveLetter(), u'E');
  TDeviceInfo plain(2, false);
  EXPECT_EQ(plain.Modelname(), "");
  EXPECT_EQ(plain.GetPartition(1).DriveLetter(), 0);
}

// Drives 1 and 10 both have a partition 1, and each must get its own letter rather than the other
// drive's.
TEST_F(DeviceInfoTest, LettersOfDriveTenNeverGoToDriveOne) {
  Install({Disk(1, MachinePartitionStyle::MBR, {Partition(1, kMiB, kMiB, 7, u'D')}),
           Disk(10, MachinePartitionStyle::MBR, {Partition(1, kMiB, kMiB, 7, u'K')})});
  EXPECT_EQ(TDeviceInfo(1, true).GetPartition(1).DriveLetter(), u'D');
  EXPECT_EQ(TDeviceInfo(10, true).GetPartition(1).DriveLetter(), u'K');
}

// Entries have no owning device and are all marked valid. They are sorted with SortPartitions, as
// a device map would be, before the gap pass runs.
TPartitionList Layout(std::initializer_list<std::pair<int64_t, int64_t>> spans) {
  TPartitionList entries;
  for (auto [start, length] : spans) {
    auto e = std::make_unique<TDevicePartitionInformation>(nullptr);
    e->SetStartingOffset(start);
    e->SetLen(length);
    e->SetValid(true);
    entries.push_back(std::move(e));
  }
  SortPartitions(entries);
  return entries;
}

// Keeps only entries marked invalid, that is, the gaps AddPartitionGaps inserted, in list order.
std::vector<std::pair<int64_t, int64_t>> Gaps(const TPartitionList& entries) {
  std::vector<std::pair<int64_t, int64_t>> gaps;
  for (const auto& e : entries) {
    if (!e->Valid()) gaps.emplace_back(e->StartingOffset(), e->Len());
  }
  return gaps;
}

// Over 0..1000, the empty {100, 0} lies inside {100, 50} and yields no zero-length gap. The holes
// are 0–100, 150–300 and 400–1000.
TEST(PartitionGaps, NestedAndEmptyPartitionsStillGiveOneGapPerHole) {
  TPartitionList entries = Layout({{100, 0}, {100, 50}, {300, 100}});
  AddPartitionGaps(entries, nullptr, 0, 1000);
  EXPECT_EQ(Gaps(entries),
            (std::vector<std::pair<int64_t, int64_t>>{{0, 100}, {150, 150}, {400, 600}}));
}

TEST(PartitionGaps, CorruptLayoutThatLeadsTheCursorBackEnds) {
  // The negative length moves the cursor back before the last entry, which would
  // ask for the same gap again and again.
  TPartitionList entries = Layout({{0, 100}, {200, -100}, {300, 10}});
  // The first hole, 100–200, follows {0, 100}; the test only asks that the pass ends with at most
  // three gaps.
  AddPartitionGaps(entries, nullptr, 0, 1000);
  auto gaps = Gaps(entries);
  // Checked first so front() is never called on an empty vector.
  ASSERT_FALSE(gaps.empty());
  EXPECT_EQ(gaps.front(), (std::pair<int64_t, int64_t>{100, 100}));
  EXPECT_LE(gaps.size(), 3u);
}

}  // namespace
}  // namespace kalvex

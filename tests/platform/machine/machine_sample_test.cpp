// The shipped sample machine looks like real drives: valid sectors and the
// conditions the demo relies on (a hot drive, a failing one, a number gap).

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "platform/machine/machine_layout.h"
#include "platform/machine/simulated_machine.h"

namespace kalvex {
namespace {

struct Record {
  // flags is two bytes, low byte first; current and worst are one byte each.
  int id, flags, current, worst, threshold;
  uint64_t raw;
};

// The attribute records of the data sector, with the threshold of the same slot.
std::vector<Record> Records(const MachineSmart& smart) {
  std::vector<Record> records;
  // Records start at offset 2 of the sector, 12 bytes each, for at most 30 slots. A zero id ends
  // the list.
  for (int slot = 0; slot < 30; ++slot) {
    const uint8_t* data = smart.data.data() + 2 + 12 * slot;
    if (data[0] == 0) break;
    uint64_t raw = 0;
    // Six raw bytes at record offsets 5 to 10, lowest byte first.
    for (int i = 5; i >= 0; --i) raw = raw * 256 + data[5 + i];
    // The threshold sector uses the same slots: the same id, then the threshold in the next byte.
    EXPECT_EQ(smart.thresholds[2 + 12 * slot], data[0]) << "slot " << slot;
    records.push_back(
        {data[0], data[1] + 256 * data[2], data[3], data[4], smart.thresholds[3 + 12 * slot], raw});
  }
  return records;
}

const Record* Find(const std::vector<Record>& records, int id) {
  for (const Record& record : records) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

bool PreFailureBelowThreshold(const std::vector<Record>& records) {
  for (const Record& record : records) {
    // A record counts only when bit 0 of its flags is set and its current value is below its
    // threshold.
    if ((record.flags & 1) && record.current < record.threshold) return true;
  }
  return false;
}

class Sample : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loaded once and shared by every test in the suite.
    machine_ = SimulatedMachine::LoadFromFile(KALVEX_SOURCE_DIR "/data/machines/sample.json");
  }
  static void TearDownTestSuite() { machine_.reset(); }
  // Dereferences the reading, so it must not be used for drive 5, which has none.
  static std::vector<Record> RecordsOf(int number) {
    return Records(*machine_->Drive(number)->smart);
  }

  static std::shared_ptr<SimulatedMachine> machine_;
};
std::shared_ptr<SimulatedMachine> Sample::machine_;

TEST_F(Sample, DrivesWithANumberGap) {
  // Drive 2 is missing; drive 5 has no SMART and size 0.
  EXPECT_EQ(machine_->DriveNumbers(), (std::vector<int>{0, 1, 3, 4, 5}));
  EXPECT_FALSE(machine_->Drive(5)->smart);
  EXPECT_EQ(machine_->Drive(5)->size, 0);
}

TEST_F(Sample, SectorsAreWellFormed) {
  for (int number : {0, 1, 3, 4}) {
    const MachineSmart smart = *machine_->Drive(number)->smart;
    EXPECT_TRUE(smart.active);
    for (const auto* sector : {&smart.data, &smart.thresholds}) {
      // The byte sum of each whole sector must be a multiple of 256.
      EXPECT_EQ(std::accumulate(sector->begin(), sector->end(), 0u) % 256, 0u) << number;
    }
    std::vector<Record> records = Records(smart);
    EXPECT_GE(records.size(), 15u) << number;
    std::set<int> ids;
    for (const Record& record : records) {
      EXPECT_TRUE(ids.insert(record.id).second) << number << ": attribute " << record.id;
      EXPECT_LE(record.current, 253) << number << ": attribute " << record.id;
    }
  }
}

TEST_F(Sample, TemperaturesTellTheHotDriveApart) {
  struct Case {
    int drive;
    int celsius;
  } cases[] = {{0, 33}, {1, 35}, {3, 63}, {4, 34}};
  for (const Case& c : cases) {
    std::vector<Record> records = RecordsOf(c.drive);
    const Record* temperature = Find(records, 194);
    ASSERT_TRUE(temperature) << c.drive;
    // The low byte of the raw value of attribute 194 tells drive 3 (63) apart from the others.
    EXPECT_EQ(int(temperature->raw & 0xFF), c.celsius) << c.drive;
  }
}

TEST_F(Sample, OnlyTheFailingDriveHasAPreFailureAttributeBelowThreshold) {
  EXPECT_FALSE(PreFailureBelowThreshold(RecordsOf(0)));
  EXPECT_FALSE(PreFailureBelowThreshold(RecordsOf(1)));
  EXPECT_FALSE(PreFailureBelowThreshold(RecordsOf(3)));
  EXPECT_TRUE(PreFailureBelowThreshold(RecordsOf(4)));
}

TEST_F(Sample, HardDiskHasReallocatedAndPendingSectors) {
  std::vector<Record> records = RecordsOf(1);
  EXPECT_GT(Find(records, 5)->raw, 0u);
  EXPECT_GT(Find(records, 197)->raw, 0u);
  // Bit 2 of the flags.
  EXPECT_TRUE(Find(records, 3)->flags & 4);  // spin-up time counts toward performance
}

TEST_F(Sample, PartitionMaps) {
  MachineDrive ssd = *machine_->Drive(0);
  EXPECT_EQ(ssd.partitionStyle, MachinePartitionStyle::GPT);
  std::u16string ssdLetters;
  for (const MachinePartition& p : ssd.partitions) {
    if (p.letter) ssdLetters += p.letter;
  }
  EXPECT_EQ(ssdLetters, u"CD");

  // An extended container with two logical partitions inside it, after a primary one.
  MachineDrive hdd = *machine_->Drive(1);
  EXPECT_EQ(hdd.partitionStyle, MachinePartitionStyle::MBR);
  const MachinePartition& container = hdd.partitions[1];
  // Entries from index 4 on are the ones inside the container. Entries that hold no volume are
  // skipped.
  EXPECT_EQ(container.mbrType, 0x0F);
  int logical = 0;
  for (size_t i = 4; i < hdd.partitions.size(); ++i) {
    const MachinePartition& p = hdd.partitions[i];
    if (!PartitionHoldsVolume(p, hdd.partitionStyle)) continue;
    ++logical;
    EXPECT_GT(p.offset, container.offset);
    EXPECT_LE(p.offset + p.length, container.offset + container.length);
  }
  EXPECT_EQ(logical, 2);
  EXPECT_GT(DriveLayoutSize(hdd), 768u);  // more than the first layout request holds
}

}  // namespace
}  // namespace kalvex

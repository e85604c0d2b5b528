// Partition tables read from the disk and put into the form of Windows' layout answer.

#include <gtest/gtest.h>

#include "platform/machine/linux_partition_table.h"
#include "platform/machine/machine_guid.h"
#include "tests/platform/machine/linux_fixtures/disk_images.h"
#include "tests/platform/machine/linux_fixtures/fake_linux_tree.h"

namespace kalvex {
namespace {

// 2048 sectors of 512 bytes. Expected byte offsets below are written in these units.
constexpr int64_t kMiB = 1 << 20;

// Unlike the layout test, offset and length stay in bytes, as ReadDiskLayout returns them.
struct Entry {
  uint32_t number;
  uint8_t type;
  int64_t offset;
  int64_t length;
};

// Flattens every slot in order, empty ones included, and fails on any letter set.
std::vector<Entry> MbrEntries(const DiskLayout& layout) {
  std::vector<Entry> entries;
  for (const MachinePartition& p : layout.partitions) {
    entries.push_back({p.number, p.mbrType, p.offset, p.length});
    EXPECT_EQ(p.letter, 0);
  }
  return entries;
}

bool operator==(const Entry& a, const Entry& b) {
  return a.number == b.number && a.type == b.type && a.offset == b.offset && a.length == b.length;
}

void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.number << ", 0x" << std::hex << int(e.type) << std::dec << ", " << e.offset
      << ", " << e.length << "}";
}

// Passes DiskImage::Read as the reader. It zero-fills and returns false for ranges outside the
// image, so reads past the disk look like failed reads.
DiskLayout Read(const DiskImage& image) {
  return ReadDiskLayout(
      [&](int64_t offset, uint8_t* out, size_t size) { return image.Read(offset, out, size); },
      image.SectorSize(), image.Size());
}

// 1 GiB disk, fdisk style: a primary partition, an extended one with two logicals,
// each logical 1 MiB behind its extended boot record.
DiskImage MbrWithLogicals() {
  DiskImage image(512, 2097152);
  image.MbrEntry(0, 0, 0x07, 2048, 204800);
  // The container starts at 206848, and every link start in its boot records counts from there.
  image.MbrEntry(0, 1, 0x05, 206848, 1048576);
  image.MbrEntry(206848, 0, 0x83, 2048, 409600);                  // logical at 208896
  // 411648 + 4096 = 415744 from the container gives 206848 + 415744 = 622592. The link's length
  // covers the 2048-sector gap and the 200000-sector logical.
  image.MbrEntry(206848, 1, 0x05, 411648 + 4096, 200000 + 2048);  // next record at 622592
  image.MbrEntry(622592, 0, 0x82, 2048, 200000);                  // logical at 624640
  return image;
}

TEST(LinuxPartitionTable, MbrWithLogicalPartitionsInWindowsSlots) {
  // Four primary slots come first. Each boot record then gets four: its logical, a link numbered 0
  // at the next record, and two empty slots; the last record has no link.
  const std::vector<Entry> expected = {
      {1, 0x07, 2048 * 512, 204800 * 512},
      {0, 0x05, 206848 * 512, 1048576 * int64_t(512)},
      {0, 0, 0, 0},
      {0, 0, 0, 0},
      {5, 0x83, 208896 * 512, 409600 * 512},
      {0, 0x05, 622592 * int64_t(512), (2048 + 200000) * 512},
      {0, 0, 0, 0},
      {0, 0, 0, 0},
      {6, 0x82, 624640 * int64_t(512), 200000 * 512},
      {0, 0, 0, 0},
      {0, 0, 0, 0},
      {0, 0, 0, 0},
  };
  DiskLayout layout = Read(MbrWithLogicals());
  EXPECT_EQ(layout.style, MachinePartitionStyle::MBR);
  EXPECT_EQ(MbrEntries(layout), expected);
}

TEST(LinuxPartitionTable, PrimarySlotsKeepTheirPlaceAndNumber) {
  DiskImage image(512, 204800);
  // Slots 1 and 3 come back as numbers 2 and 4, with slots 0 and 2 left empty in place. 2048
  // sectors are 1 MiB, 10240 are 5 MiB.
  image.MbrEntry(0, 1, 0x0C, 2048, 8192);
  image.MbrEntry(0, 3, 0x83, 10240, 8192);
  const std::vector<Entry> expected = {
      {0, 0, 0, 0}, {2, 0x0C, kMiB, 4 * kMiB}, {0, 0, 0, 0}, {4, 0x83, 5 * kMiB, 4 * kMiB}};
  EXPECT_EQ(MbrEntries(Read(image)), expected);
}

TEST(LinuxPartitionTable, EmptyMbrHasFourUnusedSlots) {
  DiskImage image(512, 204800);
  // Only the signature is written. With it the disk is MBR with four empty slots; without it the
  // next test expects RAW.
  image.BootSignature(0);
  DiskLayout layout = Read(image);
  EXPECT_EQ(layout.style, MachinePartitionStyle::MBR);
  EXPECT_EQ(MbrEntries(layout), std::vector<Entry>(4, Entry{0, 0, 0, 0}));
}

TEST(LinuxPartitionTable, DiskWithoutTableIsRaw) {
  DiskImage image(512, 204800);
  DiskLayout layout = Read(image);
  EXPECT_EQ(layout.style, MachinePartitionStyle::RAW);
  EXPECT_TRUE(layout.partitions.empty());
}

// Damaged chains end where they stop making sense instead of looping or leaving the disk.
TEST(LinuxPartitionTable, DamagedExtendedChainsEndSafely) {
  struct Case {
    const char* name;
    uint32_t linkStart;  // relative to the extended partition
    size_t logicals;
  } const cases[] = {
      {"link back to itself", 0 + 1, 1},  // the second record points at the first
      {"link beyond the disk", 50000000, 1},
      {"link to a sector without signature", 300000, 1},
  };
  for (const Case& c : cases) {
    DiskImage image(512, 2097152);
    image.MbrEntry(0, 0, 0x05, 2048, 1048576);
    image.MbrEntry(2048, 0, 0x83, 2048, 4096);
    image.MbrEntry(2048, 1, 0x05, 8192, 8192);   // second record at 10240
    image.MbrEntry(10240, 0, 0x83, 2048, 4096);  // second logical, then the damaged link
    // With linkStart 1 the link written is 8192, leading to 2048 + 8192 = 10240, the record that
    // holds it. 50000000 lies past the 2097152-sector disk, and 300000 leads to sector 302048,
    // which has no signature.
    image.MbrEntry(10240, 1, 0x05, c.linkStart == 1 ? 0 + 8192 : c.linkStart, 8192);
    DiskLayout layout = Read(image);
    size_t logicals = 0;
    for (const MachinePartition& p : layout.partitions) logicals += p.number >= 5;
    // In every case both logicals are kept and no third record follows: 4 + 4 × 2 = 12 slots.
    EXPECT_EQ(logicals, c.logicals + 1) << c.name;
    EXPECT_EQ(layout.partitions.size(), 4u + 4 * (c.logicals + 1)) << c.name;
  }
}

// Dereferences the parse without a check, so only valid GUID texts may be given.
MachineGuid Guid(const char* text) { return *ParseMachineGuid(text); }

TEST(LinuxPartitionTable, GptEntriesInUseWithTheirSlotNumbers) {
  DiskImage image(512, 2097152);
  const MachineGuid efi = Guid("C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  const MachineGuid data = Guid("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
  // Entries sit at array indexes 0 and 2. The last LBA is inclusive, so 2048 to 206847 is 204800
  // sectors, 100 MiB.
  WriteGpt(image, {{0, efi, 2048, 206847}, {2, data, 206848, 2095103}});
  DiskLayout layout = Read(image);
  ASSERT_EQ(layout.style, MachinePartitionStyle::GPT);
  ASSERT_EQ(layout.partitions.size(), 2u);
  // Numbers are array index + 1, and the unused index 1 yields no entry at all.
  EXPECT_EQ(layout.partitions[0].number, 1u);
  EXPECT_EQ(layout.partitions[0].typeGuid, efi);
  EXPECT_EQ(layout.partitions[0].offset, kMiB);
  EXPECT_EQ(layout.partitions[0].length, 100 * kMiB);
  EXPECT_EQ(layout.partitions[1].number, 3u);
  EXPECT_EQ(layout.partitions[1].typeGuid, data);
  EXPECT_EQ(layout.partitions[1].offset, 206848 * 512);
}

TEST(LinuxPartitionTable, GptWith4KSectors) {
  DiskImage image(4096, 262144);
  const MachineGuid data = Guid("0FC63DAF-8483-4772-8E79-3D69D8477DE4");
  // With 4096-byte sectors, LBA 256 is 1 MiB, and the header and entry array sit at bytes 4096 and
  // 8192.
  WriteGpt(image, {{0, data, 256, 262100}});
  DiskLayout layout = Read(image);
  ASSERT_EQ(layout.partitions.size(), 1u);
  EXPECT_EQ(layout.partitions[0].offset, kMiB);
  EXPECT_EQ(layout.partitions[0].length, (262100 - 256 + 1) * int64_t(4096));
}

TEST(LinuxPartitionTable, GptFailingItsChecksumsIsNotTrusted) {
  // Byte 552 is the header's first-usable-LBA field, covered by the header CRC. Byte 1057 is in
  // entry 0's first LBA, covered by the entry-array CRC. Either mismatch makes the whole disk RAW.
  for (int64_t corrupt : {int64_t(512 + 40), int64_t(2 * 512 + 33)}) {  // header, entries
    DiskImage image(512, 2097152);
    WriteGpt(image, {{0, Guid("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), 2048, 4095}});
    image.PutNumber(corrupt, 0x77, 1);
    DiskLayout layout = Read(image);
    EXPECT_EQ(layout.style, MachinePartitionStyle::RAW) << corrupt;
    EXPECT_TRUE(layout.partitions.empty()) << corrupt;
  }
}

TEST(LinuxPartitionTable, GptEntriesOutsideTheDiskAreLeftOut) {
  DiskImage image(512, 2097152);
  const MachineGuid data = Guid("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
  // Index 1 ends at LBA 2097152, past the last LBA 2097151. Index 2's LBAs times 512 exceed
  // int64_t, and index 3 ends before it starts. Only index 0 is kept, as number 1.
  WriteGpt(image, {{0, data, 2048, 4095},
                   {1, data, 4096, 2097152},  // one sector past the end
                   {2, data, 0x7FFFFFFFFFFFFF00, 0x7FFFFFFFFFFFFFFF},
                   {3, data, 8192, 6000}});  // ends before it starts
  DiskLayout layout = Read(image);
  ASSERT_EQ(layout.partitions.size(), 1u);
  EXPECT_EQ(layout.partitions[0].number, 1u);
}

TEST(LinuxPartitionTable, ReadsADeviceFileAndReportsAnUnreadableOne) {
  FakeLinuxTree tree;
  DiskImage image = MbrWithLogicals();
  image.WriteFile(tree.Root() + "/disk.img");
  // The file written by WriteFile must give the same slots as the in-memory read. A missing file
  // yields no layout rather than a RAW one.
  std::optional<DiskLayout> layout =
      ReadDiskLayoutFromFile(tree.Root() + "/disk.img", 512, image.Size());
  ASSERT_TRUE(layout);
  EXPECT_EQ(MbrEntries(*layout), MbrEntries(Read(image)));
  EXPECT_FALSE(ReadDiskLayoutFromFile(tree.Root() + "/missing.img", 512, image.Size()));
}

}  // namespace
}  // namespace kalvex

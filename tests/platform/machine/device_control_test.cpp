// Device control over the simulated machine: opening drives, geometry and layout buffers.

#include "platform/machine/device_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/machine/machine_guid.h"
#include "platform/machine/simulated_machine.h"

namespace kalvex {
namespace {

// Copies sizeof(T) bytes from offset with memcpy, which reads a field at any alignment in host
// byte order.
template <typename T>
T Read(const std::vector<uint8_t>& buffer, size_t offset) {
  T value;
  std::memcpy(&value, buffer.data() + offset, sizeof value);
  return value;
}

// Mbr(0, 0, 0, 0) fills an unused slot in the drive layouts below.
MachinePartition Mbr(uint32_t number, int64_t offset, int64_t length, uint8_t type) {
  MachinePartition partition;
  partition.number = number;
  partition.offset = offset;
  partition.length = length;
  partition.mbrType = type;
  return partition;
}

// Like Mbr, but with a type GUID parsed from braced text instead of a type byte.
MachinePartition Gpt(uint32_t number, int64_t offset, int64_t length, const char* guid) {
  MachinePartition partition;
  partition.number = number;
  partition.offset = offset;
  partition.length = length;
  partition.typeGuid = *ParseMachineGuid(guid);
  return partition;
}

// The PnP id is built from the number, so drive 3 gets SCSI\DISK\3.
MachineDrive Drive(int number, int64_t size, MachinePartitionStyle style,
                   std::vector<MachinePartition> partitions) {
  MachineDrive drive;
  drive.number = number;
  drive.pnpDeviceId = "SCSI\\DISK\\" + std::to_string(number);
  drive.size = size;
  drive.partitionStyle = style;
  drive.partitions = std::move(partitions);
  return drive;
}

class DeviceControl : public testing::Test {
 protected:
  // Drives are numbered 0, 3 and 7, so a gap in the numbers must not shift which name opens which
  // drive. Drive 7 has size 0 and no partitions.
  void SetUp() override {
    // In drive 0 the extended partition starts where the primary ends, at 1048576 + 536870912000 =
    // 536871960576. The logical partition starts 1048576 bytes later.
    MachineDescription machine;
    // 1 TB disk with a primary partition and an extended one: six driver slots.
    machine.drives.push_back(
        Drive(0, 1000204886016, MachinePartitionStyle::MBR,
              {Mbr(1, 1048576, 536870912000, 0x07), Mbr(0, 536871960576, 463332835328, 0x0F),
               Mbr(0, 0, 0, 0), Mbr(0, 0, 0, 0), Mbr(2, 536873009152, 100000000000, 0x07),
               Mbr(0, 0, 0, 0)}));
    machine.drives.push_back(
        Drive(3, 2000398934016, MachinePartitionStyle::GPT,
              {Gpt(1, 1048576, 104857600, "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}")}));
    machine.drives.push_back(Drive(7, 0, MachinePartitionStyle::RAW, {}));
    // Only drive 3 uses 4096-byte sectors, and its geometry and GPT offsets below are counted in
    // them.
    machine.drives[1].bytesPerSector = 4096;
    SetMachineForTesting(std::make_shared<SimulatedMachine>(std::move(machine)));
  }
  // Handles are closed while the simulated machine is still installed, and only then is the
  // machine removed.
  void TearDown() override {
    for (HANDLE handle : opened_) CloseHandle(handle);
    SetMachineForTesting(nullptr);
  }

  // Opens read-only with full sharing and remembers each handle that opened, so TearDown closes
  // it.
  HANDLE Open(const std::u16string& name) {
    HANDLE handle = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, 0);
    if (handle != INVALID_HANDLE_VALUE) opened_.push_back(handle);
    return handle;
  }

  std::vector<HANDLE> opened_;
};

// The prefix matches without regard to case. The number must be written plainly, with no leading
// zero, sign or suffix, and must belong to a drive in the description.
TEST_F(DeviceControl, OpensOnlyPhysicalDrivesThatExist) {
  struct Case {
    std::u16string name;
    bool opens;
  } cases[] = {
      {u"\\\\.\\PhysicalDrive0", true},
      {u"\\\\.\\PHYSICALDRIVE3", true},
      {u"\\\\.\\physicaldrive7", true},
      {u"\\\\.\\PhysicalDrive1", false},
      {u"\\\\.\\PhysicalDrive255", false},
      {u"\\\\.\\PhysicalDrive03", false},
      {u"\\\\.\\PhysicalDrive", false},
      {u"\\\\.\\PhysicalDrive0x", false},
      {u"\\\\.\\PhysicalDrive-0", false},
      {u"\\\\.\\C:", false},
      {u"/dev/sda", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    HANDLE handle = Open(c.name);
    EXPECT_EQ(handle != INVALID_HANDLE_VALUE, c.opens);
    // A success leaves the last error at 0, and each failure sets ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetLastError(), c.opens ? 0u : ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(DeviceControl, GeometryIsWhatWindowsReportsForTheSize) {
  HANDLE drive = Open(u"\\\\.\\PhysicalDrive3");
  // Filling with 0xEE shows that all 40 returned bytes are written, including the zero at offset
  // 32.
  std::vector<uint8_t> buffer(kDiskGeometryExSize, 0xEE);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, buffer.data(),
                              kDiskGeometryExSize, &returned, nullptr));
  EXPECT_EQ(returned, 40u);
  EXPECT_EQ(Read<int64_t>(buffer, 0), 2000398934016 / (255 * 63 * 4096));  // 30400
  EXPECT_EQ(Read<uint32_t>(buffer, 8), 12u);                               // FixedMedia
  // Heads 255, sectors per track 63 and the 4096-byte sectors are the divisors used for the
  // cylinder count above. Integer division drops its remainder.
  EXPECT_EQ(Read<uint32_t>(buffer, 12), 255u);
  EXPECT_EQ(Read<uint32_t>(buffer, 16), 63u);
  EXPECT_EQ(Read<uint32_t>(buffer, 20), 4096u);
  EXPECT_EQ(Read<int64_t>(buffer, 24), 2000398934016);
  EXPECT_EQ(Read<uint64_t>(buffer, 32), 0u);
}

// Drive 7 has size 0 and answers ERROR_NOT_READY, and 39 bytes is one short of the 40-byte
// geometry. 0x2D1400 is a code the simulated drive does not serve, and 12345 and
// INVALID_HANDLE_VALUE were never issued.
TEST_F(DeviceControl, RequestsThatCannotBeAnswered) {
  HANDLE disk = Open(u"\\\\.\\PhysicalDrive0");
  HANDLE reader = Open(u"\\\\.\\PhysicalDrive7");
  std::vector<uint8_t> buffer(4096);
  struct Case {
    HANDLE handle;
    DWORD code;
    DWORD size;
    DWORD error;
  } cases[] = {
      {reader, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, 4096, ERROR_NOT_READY},
      {reader, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 4096, ERROR_NOT_READY},
      {disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, 39, ERROR_INSUFFICIENT_BUFFER},
      {disk, 0x2D1400, 4096, ERROR_INVALID_FUNCTION},
      {12345, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, 4096, ERROR_INVALID_HANDLE},
      {INVALID_HANDLE_VALUE, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, 4096, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    // Starting at 99 shows that each failure resets the returned size to 0.
    DWORD returned = 99;
    EXPECT_FALSE(
        DeviceIoControl(c.handle, c.code, nullptr, 0, buffer.data(), c.size, &returned, nullptr));
    EXPECT_EQ(GetLastError(), c.error) << std::hex << c.code;
    EXPECT_EQ(returned, 0u);
  }
}

TEST_F(DeviceControl, LayoutTooSmallFailsWith122UntilTheBufferFitsEveryEntry) {
  HANDLE drive = Open(u"\\\\.\\PhysicalDrive0");
  // The layout is a 48-byte header plus 144 bytes for each of drive 0's six slots: 48 + 144 * 6 =
  // 912.
  const DWORD needed = 48 + 144 * 6;
  std::vector<uint8_t> buffer(needed);
  DWORD returned = 0;
  // 0 and 48 leave no room for entries, 768 holds only five (48 + 144 * 5), and 911 is one byte
  // short. All four are refused with ERROR_INSUFFICIENT_BUFFER, which is 122.
  for (DWORD size : {0u, 48u, 768u, needed - 1}) {
    EXPECT_FALSE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(),
                                 size, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << size;
  }
  ASSERT_TRUE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(),
                              needed, &returned, nullptr));
  EXPECT_EQ(returned, needed);
  EXPECT_EQ(Read<uint32_t>(buffer, 0), 0u);  // MBR
  EXPECT_EQ(Read<uint32_t>(buffer, 4), 6u);
  struct Entry {
    int64_t offset, length;
    uint32_t number;
    uint8_t type;
  } expected[] = {{1048576, 536870912000, 1, 0x07},
                  {536871960576, 463332835328, 0, 0x0F},
                  {0, 0, 0, 0},
                  {0, 0, 0, 0},
                  {536873009152, 100000000000, 2, 0x07},
                  {0, 0, 0, 0}};
  for (size_t i = 0; i < 6; ++i) {
    // Entry i begins at 48 + 144 * i, so the fifth slot is at 624. Each entry is marked MBR style
    // at its start.
    size_t at = 48 + 144 * i;
    EXPECT_EQ(Read<uint32_t>(buffer, at), 0u) << i;
    EXPECT_EQ(Read<int64_t>(buffer, at + 8), expected[i].offset) << i;
    EXPECT_EQ(Read<int64_t>(buffer, at + 16), expected[i].length) << i;
    EXPECT_EQ(Read<uint32_t>(buffer, at + 24), expected[i].number) << i;
    EXPECT_EQ(buffer[at + 32], expected[i].type) << i;
    EXPECT_EQ(buffer[at + 34], expected[i].type != 0) << i;  // RecognizedPartition
    // The value at +36 is the offset in 512-byte units: 1048576 / 512 = 2048 for partition 1, and
    // 0 for empty slots.
    EXPECT_EQ(Read<uint32_t>(buffer, at + 36), uint32_t(expected[i].offset / 512)) << i;
  }
}

TEST_F(DeviceControl, GptEntryCarriesTheTypeGuidInWindowsByteOrder) {
  HANDLE drive = Open(u"\\\\.\\PhysicalDrive3");
  std::vector<uint8_t> buffer(768);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), 768,
                              &returned, nullptr));
  // A single GPT entry needs 48 + 144 = 192 bytes, and returned reports only those, not the 768
  // offered.
  EXPECT_EQ(returned, 48u + 144u);
  EXPECT_EQ(Read<uint32_t>(buffer, 0), 1u);  // GPT
  EXPECT_EQ(Read<uint32_t>(buffer, 4), 1u);
  EXPECT_EQ(Read<int64_t>(buffer, 24), 34 * 4096);  // StartingUsableOffset
  // The expected value at 32 is the disk size less 67 of drive 3's 4096-byte sectors.
  EXPECT_EQ(Read<int64_t>(buffer, 32), 2000398934016 - 67 * 4096);
  EXPECT_EQ(Read<uint32_t>(buffer, 40), 128u);
  EXPECT_EQ(Read<uint32_t>(buffer, 48), 1u);  // the entry's own style
  EXPECT_EQ(Read<int64_t>(buffer, 48 + 8), 1048576);
  EXPECT_EQ(Read<uint32_t>(buffer, 48 + 24), 1u);
  // C12A7328-F81F-11D2 comes out with its first three groups byte-reversed, as 28 73 2A C1, 1F F8
  // and D2 11. The last eight bytes stay as written.
  const uint8_t efi[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                           0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
  EXPECT_EQ(std::memcmp(buffer.data() + 48 + 32, efi, 16), 0);
  // The entry's name is UTF-16 text starting 72 bytes into the entry.
  EXPECT_EQ(Read<char16_t>(buffer, 48 + 72), u'E');  // "EFI system partition"
}

TEST_F(DeviceControl, LayoutAnswersAreTheSameEveryTime) {
  HANDLE drive = Open(u"\\\\.\\PhysicalDrive3");
  // 192 bytes is exactly the one-entry layout of drive 3.
  std::vector<uint8_t> first(192), second(192);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, first.data(), 192,
                              &returned, nullptr));
  ASSERT_TRUE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, second.data(), 192,
                              &returned, nullptr));
  EXPECT_EQ(first, second);
  // Bytes 8 to 24 match in both answers and are not all zero, so the drive's id stays the same
  // between calls.
  EXPECT_NE(std::vector<uint8_t>(first.begin() + 8, first.begin() + 24),
            std::vector<uint8_t>(16, 0));  // the disk has an id
}

TEST_F(DeviceControl, ClosedHandleIsNoLongerValid) {
  // Opened without Open so that TearDown does not close it a second time.
  HANDLE drive =
      CreateFileW(u"\\\\.\\PhysicalDrive0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(drive, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(drive));
  // A second close fails with ERROR_INVALID_HANDLE. DeviceIoControl also refuses the stale handle,
  // even with no returned pointer.
  EXPECT_FALSE(CloseHandle(drive));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  std::vector<uint8_t> buffer(40);
  EXPECT_FALSE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, buffer.data(),
                               40, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(DeviceControl, DriveThatVanishesWhileOpenIsReported) {
  HANDLE drive = Open(u"\\\\.\\PhysicalDrive0");
  // Replacing the machine with an empty one leaves the handle open but its drive gone. That gives
  // ERROR_NO_SUCH_DEVICE rather than ERROR_INVALID_HANDLE.
  SetMachineForTesting(std::make_shared<SimulatedMachine>(MachineDescription{}));
  std::vector<uint8_t> buffer(40);
  EXPECT_FALSE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, buffer.data(),
                               40, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVICE);
}

// Each call returns the mode set before it, and the last call restores the original mode.
TEST(ErrorMode, SetReturnsThePreviousMode) {
  DWORD original = SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(0), SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(original), 0u);
}

}  // namespace
}  // namespace kalvex

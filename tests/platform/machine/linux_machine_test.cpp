// The computer's own disks, read from a fake sysfs, udev database and /proc tree.

#include "platform/machine/linux_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "platform/machine/linux_machine_identity.h"
#include "platform/machine/machine_guid.h"
#include "tests/platform/machine/linux_fixtures/fake_linux_tree.h"

namespace kalvex {
namespace {

using namespace std::chrono_literals;

// Answers every device with the reading set for it and counts the questions.
class ScriptedSmartReader : public SmartReader {
 public:
  // Takes the lock because several threads share one reader in ManyThreadsShareOneMachine. A path
  // with no scripted reading answers Unsupported with no data.
  SmartReading Read(const std::string& devicePath) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every question is counted, scripted or not, so a test can check how often the machine asked.
    // Tests read the map only after the machine's calls have returned.
    ++calls[devicePath];
    auto it = readings.find(devicePath);
    return it == readings.end() ? SmartReading{SmartReadStatus::Unsupported, std::nullopt}
                                : it->second;
  }

  // Keyed by the full device path that DevicePath builds, which is the path the machine passes to
  // Read.
  std::map<std::string, SmartReading> readings;
  std::map<std::string, int> calls;

 private:
  std::mutex mutex_;
};

// Data and thresholds get the same first byte, so a test can tell which reading a drive holds by
// checking data[0].
MachineSmart SmartWithFirstByte(uint8_t value) {
  MachineSmart smart;
  smart.active = true;
  smart.data[0] = value;
  smart.thresholds[0] = value;
  return smart;
}

class LinuxMachineTest : public testing::Test {
 protected:
  // The machine is built on first use, so a test can fill the tree and the reader first. The
  // options take the fixture's tree root, reader, notice list and clock.
  LinuxMachine& Machine() {
    if (!machine_) {
      LinuxMachine::Options options;
      options.root = tree.Root();
      options.smartReader = reader;
      // Each notice is appended, so a test can count how many times one was given.
      options.notice = [this](const std::string& text) { notices.push_back(text); };
      // Time moves only when a test adds to `now`. It starts at the default time point.
      options.clock = [this] { return now; };
      machine_ = std::make_unique<LinuxMachine>(std::move(options));
    }
    return *machine_;
  }

  // Matches the key the machine uses when it asks the reader, under the fake root.
  std::string DevicePath(const std::string& name) const { return tree.Root() + "/dev/" + name; }

  // An ATA disk as libata and udev present it.
  void AddAtaDisk(const std::string& name, const std::string& dev, const std::string& model,
                  const std::string& serial, int64_t sectors = 1953525168) {
    // The device path runs through an ata host. The identity cases show this is what gives the
    // drive the ATA naming.
    tree.AddDisk(name, dev, sectors, "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0");
    tree.DeviceFile(name, "vendor", "ATA     ");
    // The sysfs model is cut to 16 characters; only the udev record carries the full model.
    tree.DeviceFile(name, "model", model.substr(0, 16));
    // Udev records are keyed by the major:minor text, not by the kernel name.
    tree.Udev(dev, {"ID_BUS=ata", "ID_MODEL=" + model, "ID_SERIAL_SHORT=" + serial,
                    "ID_REVISION=01.01A01"});
  }

  FakeLinuxTree tree;
  std::shared_ptr<ScriptedSmartReader> reader = std::make_shared<ScriptedSmartReader>();
  std::vector<std::string> notices;
  LinuxMachine::TimePoint now{};

 private:
  std::unique_ptr<LinuxMachine> machine_;
};

// Disk activity is looked up by kernel name, so it shows which disk got which number.
TEST_F(LinuxMachineTest, NumbersWholeDisksInKernelOrderAndLeavesOthersOut) {
  // Names are given in scrambled order and get minors 0, 1, 2 and so on in this order, with read
  // time 100 plus the minor. For example, "sda" is third, so it gets minor 2 and read time 102. It
  // is expected first, so DiskActivity(0) must report 102.
  const char* const disks[] = {"sdb",     "mmcblk0", "sda", "nvme10n1", "xvda", "sdaa",
                               "nvme2n1", "vda",     "hda", "nvme0n1",  "sdz"};
  // Devices that must get no number. Their stats lines carry read time 999, which would show if
  // one slipped into the list.
  const char* const others[] = {"loop0",     "ram0",         "zram0",       "dm-0", "md127", "sr0",
                                "nvme0c0n1", "mmcblk0boot0", "mmcblk0rpmb", "hdc",  "nbd0"};
  std::map<std::string, uint64_t> readTime;
  std::string stats;
  int minor = 0;
  for (const char* name : disks) {
    readTime[name] = 100 + minor;
    tree.AddDisk(name, "8:" + std::to_string(minor), 1000);
    // Standard /proc/diskstats fields: after the name come reads, merges, sectors and read
    // milliseconds, then three write fields and the write milliseconds (7).
    stats += "   8 " + std::to_string(minor) + " " + name + " 1 0 8 " +
             std::to_string(readTime[name]) + " 0 0 0 7 0 0 0\n";
    ++minor;
  }
  for (const char* name : others) {
    tree.AddDisk(name, "9:" + std::to_string(minor++), 1000);
    // Every line here has minor 1, matching none of these disks, so only the name can tie a line
    // to its disk.
    stats += "   9 1 " + std::string(name) + " 1 0 8 999 0 0 0 7 0 0 0\n";
  }
  // hdc is marked as a cdrom and left out, while hda of the same family is kept.
  tree.DeviceFile("hdc", "media", "cdrom");
  tree.Write("proc/diskstats", stats);

  // Expected order: sd names sort by length and then by letter (sdz before sdaa), then hd, vd and
  // xvd. After those come nvme, ordered by controller number (nvme2 before nvme10), and mmcblk
  // comes last.
  const std::vector<std::string> expected = {"sda",     "sdb",      "sdz",    "sdaa",
                                             "hda",     "vda",      "xvda",   "nvme0n1",
                                             "nvme2n1", "nvme10n1", "mmcblk0"};
  std::vector<int> numbers = Machine().DriveNumbers();
  ASSERT_EQ(numbers.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(numbers[i], int(i));
    ASSERT_TRUE(Machine().Drive(int(i))) << expected[i];
    ASSERT_TRUE(Machine().DiskActivity(int(i))) << expected[i];
    EXPECT_EQ(Machine().DiskActivity(int(i))->readTimeMs, readTime[expected[i]]) << expected[i];
    EXPECT_EQ(Machine().DiskActivity(int(i))->writeTimeMs, 7u);
  }
  // One past the last number and a negative number both give nothing.
  EXPECT_FALSE(Machine().Drive(int(expected.size())));
  EXPECT_FALSE(Machine().Drive(-1));
  EXPECT_FALSE(Machine().DiskActivity(int(expected.size())));
}

TEST_F(LinuxMachineTest, NumbersStayWhileTheDisksStayAndFollowAChangedSet) {
  tree.AddDisk("sdb", "8:16", 1000);
  tree.AddDisk("sdc", "8:32", 1000);
  // The line for sda is present before sda exists; it has no effect until the disk appears.
  tree.Write("proc/diskstats",
             "8 16 sdb 0 0 0 16 0 0 0 0\n8 32 sdc 0 0 0 32 0 0 0 0\n"
             "8 0 sda 0 0 0 1 0 0 0 0\n");
  EXPECT_EQ(Machine().DriveNumbers(), (std::vector<int>{0, 1}));
  // With only sdb and sdc, sdb is number 0 and shows read time 16.
  EXPECT_EQ(Machine().DiskActivity(0)->readTimeMs, 16u);

  // sda appears after the first listing, while the earlier list is still kept.
  tree.AddDisk("sda", "8:0", 1000);
  now += 1s;  // still within the time the list is kept
  EXPECT_EQ(Machine().DriveNumbers(), (std::vector<int>{0, 1}));
  // Six seconds after the first listing the list is rebuilt. sda takes number 0, which moves sdb
  // to 1 and sdc to 2. This is why DiskActivity(2) then shows 32: a number is a position in the
  // sorted list, not a lasting id.
  now += 5s;
  EXPECT_EQ(Machine().DriveNumbers(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Machine().DiskActivity(0)->readTimeMs, 1u);
  EXPECT_EQ(Machine().DiskActivity(2)->readTimeMs, 32u);
}

// An empty fake tree, with no sysfs at all.
TEST_F(LinuxMachineTest, NoSysfsMeansNoDrives) {
  EXPECT_TRUE(Machine().DriveNumbers().empty());
  EXPECT_FALSE(Machine().Drive(0));
  EXPECT_FALSE(Machine().DiskActivity(0));
}

struct IdentityCase {
  const char* name;
  std::function<void(FakeLinuxTree&)> setUp;
  const char* model;
  // Empty when the drive yields no serial, as in the case without a udev record.
  const char* serial;  // as WMI reports it
  const char* firmware;
  // Only a prefix is checked; the rest of the id is not fixed by these cases.
  const char* pnpPrefix;
};

TEST_F(LinuxMachineTest, IdentityAsWindowsReportsIt) {
  const IdentityCase cases[] = {
      {"ATA disk, escaped udev model",
       [](FakeLinuxTree& t) {
         t.AddDisk("sda", "8:0", 1953525168,
                   "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0");
         t.DeviceFile("sda", "vendor", "ATA     ");
         // The expected model comes from ID_MODEL_ENC, with \x20 read as a space and trailing
         // spaces dropped, not from the 16-character sysfs model. The text before the first space
         // becomes VEN_ and the rest becomes PROD_.
         t.DeviceFile("sda", "model", "WDC WD10EZEX-08W");
         t.Udev("8:0", {"ID_BUS=ata", "ID_MODEL=WDC_WD10EZEX-08WN4A0",
                        "ID_MODEL_ENC=WDC\\x20WD10EZEX-08WN4A0\\x20\\x20\\x20",
                        "ID_SERIAL_SHORT=WD-WCA", "ID_REVISION=01.01A01"});
       },
       "WDC WD10EZEX-08WN4A0 ATA Device", "4457572d4143", "01.01A01",
       "SCSI\\DISK&VEN_WDC&PROD_WD10EZEX-08WN4A0\\4&"},
      {"ATA disk, plain udev model",
       [](FakeLinuxTree& t) {
         t.AddDisk("sda", "8:0", 1000);
         // The model has no space, so the PNP id gets an empty VEN_ and the whole model as PROD_.
         t.DeviceFile("sda", "vendor", "ATA");
         t.Udev("8:0",
                {"ID_MODEL=ST2000DM008-2FR102", "ID_SERIAL_SHORT=ZFL1234", "ID_REVISION=0001"});
       },
       "ST2000DM008-2FR102 ATA Device", "465a314c333234",  // "FZ1L324"
       "0001", "SCSI\\DISK&VEN_&PROD_ST2000DM008-2FR102\\4&"},
      {"ATA disk without udev record",
       [](FakeLinuxTree& t) {
         // With no udev record, the model comes from sysfs model, the firmware from sysfs rev, and
         // the serial is empty.
         t.AddDisk("sda", "8:0", 1000);
         t.DeviceFile("sda", "vendor", "ATA     ");
         t.DeviceFile("sda", "model", "TOSHIBA DT01ACA1");
         t.DeviceFile("sda", "rev", "A750");
       },
       "TOSHIBA DT01ACA1 ATA Device", "", "A750", "SCSI\\DISK&VEN_TOSHIBA&PROD_DT01ACA1\\4&"},
      {"USB card reader",
       [](FakeLinuxTree& t) {
         // A USB path with zero sectors. The model is taken from the trimmed sysfs vendor and
         // model, not udev's SD_MMC. The PNP id starts with USBSTOR, upper-cases the vendor and
         // adds REV_.
         t.AddDisk("sdb", "8:16", 0,
                   "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0");
         t.DeviceFile("sdb", "vendor", "Generic-");
         t.DeviceFile("sdb", "model", "SD/MMC          ");
         t.DeviceFile("sdb", "rev", "1.00");
         t.Udev("8:16", {"ID_BUS=usb", "ID_MODEL=SD_MMC", "ID_SERIAL_SHORT=000000000001"});
       },
       "Generic- SD/MMC USB Device", "303030303030303030303130", "1.00",
       "USBSTOR\\DISK&VEN_GENERIC-&PROD_SD/MMC&REV_1.00\\"},
      {"SAS disk",
       [](FakeLinuxTree& t) {
         // The path goes through a SAS port and end device, with ID_BUS=scsi, so the model ends in
         // "SCSI Disk Device".
         t.AddDisk("sda", "8:0", 1000,
                   "pci0000:00/0000:02:00.0/host0/port-0:0/end_device-0:0/target0:0:0/0:0:0:0");
         t.DeviceFile("sda", "vendor", "SEAGATE ");
         t.DeviceFile("sda", "model", "ST4000NM0023    ");
         t.DeviceFile("sda", "rev", "0003");
         t.Udev("8:0", {"ID_BUS=scsi", "ID_VENDOR=SEAGATE", "ID_MODEL=ST4000NM0023",
                        "ID_SERIAL_SHORT=Z1Z0ABCD", "ID_REVISION=0003"});
       },
       "SEAGATE ST4000NM0023 SCSI Disk Device", "315a305a42414443",  // "1Z0ZBADC"
       "0003", "SCSI\\DISK&VEN_SEAGATE&PROD_ST4000NM0023\\4&"},
      {"NVMe disk",
       [](FakeLinuxTree& t) {
         // NVMe gets no suffix on the model. The PNP id uses VEN_NVME and an upper-cased model
         // with underscores for spaces. The serial is trimmed before it is turned into hex.
         t.AddDisk("nvme0n1", "259:0", 1953525168, "pci0000:00/0000:01:00.0/nvme/nvme0");
         t.DeviceFile("nvme0n1", "model", "Samsung SSD 970 EVO Plus 1TB            ");
         t.DeviceFile("nvme0n1", "serial", "S4EWNX0R12345  ");
         t.DeviceFile("nvme0n1", "firmware_rev", "2B2QEXM7");
       },
       "Samsung SSD 970 EVO Plus 1TB", "34535745584e52303231343335",  // "4SWEXNR021435"
       "2B2QEXM7", "SCSI\\DISK&VEN_NVME&PROD_SAMSUNG_SSD_970_EVO_PLUS_1TB\\5&"},
  };
  // Each case gets a fresh tree and machine, so drive 0 is that case's only disk. No clock or
  // notice is set.
  for (const IdentityCase& c : cases) {
    FakeLinuxTree fresh;
    c.setUp(fresh);
    LinuxMachine::Options options;
    options.root = fresh.Root();
    options.smartReader = reader;
    LinuxMachine machine(std::move(options));
    std::optional<MachineDrive> drive = machine.Drive(0);
    ASSERT_TRUE(drive) << c.name;
    EXPECT_EQ(drive->number, 0) << c.name;
    EXPECT_EQ(drive->model, c.model) << c.name;
    EXPECT_EQ(drive->serial, c.serial) << c.name;
    EXPECT_EQ(drive->firmware, c.firmware) << c.name;
    // rfind with position 0 succeeds only at the start, so this is a starts-with check.
    EXPECT_EQ(drive->pnpDeviceId.rfind(c.pnpPrefix, 0), 0u) << c.name << ": " << drive->pnpDeviceId;
  }
}

TEST(LinuxWmiSerial, HexOfTheCharactersWithPairsExchanged) {
  const struct {
    const char* serial;
    const char* wmi;
  } cases[] = {
      {"WD-WCA", "4457572d4143"},  // "DWW-AC"
      {"ABC", "424143"},           // odd length: the last character stays last
      {"  1234 \n", "32313433"},   // trimmed first
      {"", ""},
  };
  // Going by the cases, the text is trimmed, then each pair of characters is swapped, then each
  // character is written as two hex digits. An odd last character stays last, and empty input
  // gives empty output.
  for (const auto& c : cases) EXPECT_EQ(WmiSerialText(c.serial), c.wmi) << c.serial;
}

TEST_F(LinuxMachineTest, GeometryFromSysfs) {
  // 4096 bytes per sector, but the size is still counted in 512-byte units: 7814037168 × 512 =
  // 4000787030016 bytes.
  tree.AddDisk("sda", "8:0", 7814037168, "", 4096);
  // Zero sectors gives size 0, RAW partition style and no SMART.
  tree.AddDisk("sdb", "8:16", 0);  // a reader without a medium
  std::optional<MachineDrive> big = Machine().Drive(0);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size, 7814037168 * int64_t(512));
  EXPECT_EQ(big->bytesPerSector, 4096u);
  std::optional<MachineDrive> empty = Machine().Drive(1);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0);
  EXPECT_EQ(empty->partitionStyle, MachinePartitionStyle::RAW);
  EXPECT_FALSE(empty->smart);
}

TEST_F(LinuxMachineTest, SmartIsReadOncePerRefreshOfADrive) {
  AddAtaDisk("sda", "8:0", "WDC WD10EZEX-08WN4A0", "WD-WCA");
  reader->readings[DevicePath("sda")] = {SmartReadStatus::Read, SmartWithFirstByte(7)};
  // Listing the drives does not read SMART; only Drive does.
  Machine().DriveNumbers();
  EXPECT_TRUE(reader->calls.empty());
  // Five calls over 400 ms share one reading.
  for (int i = 0; i < 5; ++i) {
    std::optional<MachineDrive> drive = Machine().Drive(0);
    ASSERT_TRUE(drive && drive->smart);
    EXPECT_TRUE(drive->smart->active);
    EXPECT_EQ(drive->smart->data[0], 7);
    now += 100ms;
  }
  EXPECT_EQ(reader->calls[DevicePath("sda")], 1);
  // About 2.5 s after the first read, the reading is refreshed and the new first byte shows.
  now += 2s;
  reader->readings[DevicePath("sda")] = {SmartReadStatus::Read, SmartWithFirstByte(8)};
  EXPECT_EQ(Machine().Drive(0)->smart->data[0], 8);
  EXPECT_EQ(reader->calls[DevicePath("sda")], 2);
}

// A drive in standby keeps the reading it had; one never read has none until it wakes.
TEST_F(LinuxMachineTest, SleepingDriveIsNotWokenAndKeepsItsLastReading) {
  AddAtaDisk("sda", "8:0", "WDC WD10EZEX-08WN4A0", "WD-WCA");
  AddAtaDisk("sdb", "8:16", "ST2000DM008-2FR102", "ZFL1234");
  reader->readings[DevicePath("sda")] = {SmartReadStatus::Read, SmartWithFirstByte(7)};
  reader->readings[DevicePath("sdb")] = {SmartReadStatus::Asleep, std::nullopt};
  // sda is read at time zero. sdb is asleep and was never read, so it has no reading.
  ASSERT_TRUE(Machine().Drive(0)->smart);
  EXPECT_FALSE(Machine().Drive(1)->smart);

  // Three seconds on, sda is asked again (call count 2). It answers Asleep, so the earlier reading
  // is kept.
  now += 3s;
  reader->readings[DevicePath("sda")] = {SmartReadStatus::Asleep, std::nullopt};
  std::optional<MachineDrive> asleep = Machine().Drive(0);
  ASSERT_TRUE(asleep->smart);
  EXPECT_EQ(asleep->smart->data[0], 7);
  EXPECT_EQ(reader->calls[DevicePath("sda")], 2);

  now += 3s;
  // Once sdb answers Read, its reading appears.
  reader->readings[DevicePath("sdb")] = {SmartReadStatus::Read, SmartWithFirstByte(9)};
  EXPECT_EQ(Machine().Drive(1)->smart->data[0], 9);
}

// Unlike Asleep, Failed and Unsupported both drop the reading held before, and neither gives a
// notice.
TEST_F(LinuxMachineTest, FailedOrUnsupportedReadingGivesNoFailurePrediction) {
  AddAtaDisk("sda", "8:0", "WDC WD10EZEX-08WN4A0", "WD-WCA");
  reader->readings[DevicePath("sda")] = {SmartReadStatus::Read, SmartWithFirstByte(7)};
  ASSERT_TRUE(Machine().Drive(0)->smart);
  for (SmartReadStatus status : {SmartReadStatus::Failed, SmartReadStatus::Unsupported}) {
    now += 3s;
    reader->readings[DevicePath("sda")] = {status, std::nullopt};
    EXPECT_FALSE(Machine().Drive(0)->smart);
  }
  EXPECT_TRUE(notices.empty());
}

// Two drives over three cycles 5 s apart: the machine asks each time, but only one notice is given
// in all. The drives are still listed with their models.
TEST_F(LinuxMachineTest, WithoutRightsDrivesAreListedAndTheNoticeIsGivenOnce) {
  AddAtaDisk("sda", "8:0", "WDC WD10EZEX-08WN4A0", "WD-WCA");
  AddAtaDisk("sdb", "8:16", "ST2000DM008-2FR102", "ZFL1234");
  for (const char* name : {"sda", "sdb"}) {
    reader->readings[DevicePath(name)] = {SmartReadStatus::NoAccess, std::nullopt};
  }
  for (int cycle = 0; cycle < 3; ++cycle) {
    EXPECT_EQ(Machine().DriveNumbers().size(), 2u);
    for (int number : {0, 1}) {
      std::optional<MachineDrive> drive = Machine().Drive(number);
      ASSERT_TRUE(drive);
      EXPECT_FALSE(drive->smart);
      EXPECT_FALSE(drive->model.empty());
    }
    now += 5s;
  }
  EXPECT_EQ(notices, std::vector<std::string>{LinuxMachine::kNoAccessNotice});
}

// NVMe, vda, mmcblk and a USB disk: the reader is never called for any of them.
TEST_F(LinuxMachineTest, DrivesWithoutAtaSmartAreNeverAsked) {
  tree.AddDisk("nvme0n1", "259:0", 1000, "pci0000:00/0000:01:00.0/nvme/nvme0");
  tree.AddDisk("vda", "252:0", 1000);
  tree.AddDisk("mmcblk0", "179:0", 1000);
  tree.AddDisk("sda", "8:0", 0,
               "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0");
  for (int number : {0, 1, 2, 3}) {
    std::optional<MachineDrive> drive = Machine().Drive(number);
    ASSERT_TRUE(drive) << number;
    EXPECT_FALSE(drive->smart) << number;
  }
  EXPECT_TRUE(reader->calls.empty());
}

// This machine has no clock or notice set.
TEST_F(LinuxMachineTest, ManyThreadsShareOneMachine) {
  AddAtaDisk("sda", "8:0", "WDC WD10EZEX-08WN4A0", "WD-WCA");
  tree.AddDisk("nvme0n1", "259:0", 1000);
  tree.Write("proc/diskstats", "8 0 sda 1 0 8 5 1 0 8 6\n");
  reader->readings[DevicePath("sda")] = {SmartReadStatus::Read, SmartWithFirstByte(7)};
  LinuxMachine::Options options;
  options.root = tree.Root();
  options.smartReader = reader;
  LinuxMachine machine(std::move(options));
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // found is atomic because all four threads add to it.
        for (int number : machine.DriveNumbers()) found += machine.Drive(number).has_value();
        found += machine.DiskActivity(0).has_value();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 4 threads × 50 rounds × (2 drives + 1 activity) = 600, so every call must succeed.
  EXPECT_EQ(found, 4 * 50 * 3);
}

}  // namespace
}  // namespace kalvex

// Finding drives by a LIKE pattern on their PNP device ids without reading every drive.

#include "platform/machine/machine_drive_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/wql_match.h"

namespace kalvex {
namespace {

const std::vector<std::string> kIds = {
    "SCSI\\DISK&VEN_SAMSUNG&PROD_SSD\\4&2AB&0&000000",
    "SCSI\\DISK&VEN_SAMSUNG&PROD_SSD\\K004&4&2AB&0&000000",
    "SCSI\\DISK&VEN_SAMSUNG&PROD_SSD\\4&2AB&0&0000001",  // the first id is its prefix
    "scsi\\disk&ven_samsung&prod_ssd\\4&2ab&0&000001",   // lower case
    "IDE\\DISKWDC_WD10\\5&1D2F",
    "IDE\\DISKWDC_WD10\\5&1D2F",  // the same id twice
    "IDE\\DISKWDCXWD10\\5&1D2F",  // differs where a pattern may hold "_"
    "USBSTOR\\DISK&VEN_GENERIC-\\0001&0",
    "\xC4\\DISK\\9",  // a byte from 0x80 up
};

MachineDriveIndex IndexOfIds() {
  MachineDriveIndex index;
  for (size_t i = 0; i < kIds.size(); ++i) {
    MachineDrive drive;
    drive.number = static_cast<int>(i * 3);  // not in id order
    drive.pnpDeviceId = kIds[i];
    index.Add(drive);
  }
  return index;
}

// Every id tried with WqlLike, in number order: what the index must find.
std::vector<int> Expected(const std::string& pattern, const std::string& suffix) {
  std::vector<int> numbers;
  for (size_t i = 0; i < kIds.size(); ++i) {
    if (WqlLike(kIds[i] + suffix, pattern)) numbers.push_back(static_cast<int>(i * 3));
  }
  return numbers;
}

TEST(MachineDriveIndex, FindsExactlyWhatLikeMatches) {
  const MachineDriveIndex index = IndexOfIds();
  const char* patterns[] = {
      "SCSI\\DISK&VEN_SAMSUNG&PROD_SSD\\4&2AB&0&000000%",
      "SCSI\\DISK&VEN_SAMSUNG&PROD_SSD\\4&2AB&0&000000_0",
      "scsi\\disk&ven_samsung&prod_ssd\\4&2ab&0&000001%",
      "IDE\\DISKWDC_WD10\\5&1D2F%",
      "IDE\\DISKWDC_WD10\\5&1D2F_0",
      "IDE\\DISKWDC_WD10\\5&1D2F",
      "%",
      "",
      "%\\5&1D2F_0",
      "SCSI%000000_0",
      "_CSI\\%",
      "USBSTOR\\DISK&VEN_GENERIC-\\0001&0__",
      "USBSTOR\\DISK&VEN_GENERIC-\\0001&0___",
      "\xC4\\DISK\\9%",
      "NONE%",
  };
  for (const char* pattern : patterns) {
    EXPECT_EQ(index.MatchPnpDeviceIds(pattern, "_0"), Expected(pattern, "_0")) << pattern;
    EXPECT_EQ(index.MatchPnpDeviceIds(pattern, ""), Expected(pattern, "")) << pattern;
  }
}

TEST(MachineDriveIndex, ListsDrivesWithLetteredPartitionsInNumberOrder) {
  MachineDriveIndex index;
  for (int number : {7, 2, 5}) {
    MachineDrive drive;
    drive.number = number;
    drive.partitions.resize(2);
    if (number != 5) drive.partitions[1].letter = u'C' + number;
    index.Add(drive);
  }
  EXPECT_EQ(index.LetteredDrives(), (std::vector<int>{2, 7}));
}

}  // namespace
}  // namespace kalvex

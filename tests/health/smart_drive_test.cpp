// The drive object read through WMI from an in-memory machine.

#include "health/smart_drive.h"

#include <gtest/gtest.h>

#include "health_test_support.h"
#include "platform/base/debug_output.h"

namespace kalvex {
namespace {

using test::SectorText;

class SmartDriveTest : public ::testing::Test {
 protected:
  // machine_ is declared before scoped_, so it is built first and can be handed to scoped_, which
  // installs it for the test's lifetime. Drive 3 is the sample that every test reads.
  SmartDriveTest() : machine_(std::make_shared<test::FakeMachine>()), scoped_(machine_) {
    machine_->drives[3] = test::SampleDrive(3);
  }
  // Configured in the order the polling thread uses, then switched on.
  void SwitchOn(TSmartDrive& drive, int number) {
    drive.SetLanguage("EN");
    drive.SetHealthCalculationMethod(hcm_simple);
    drive.SetAttributeDataBase(test::FixturePath("attributes.xml"));
    drive.SetDriveNum(number);
    // Switching on last means the single read happens with language, method, database and number
    // already set. SetDriveNum on its own reads only on an active drive.
    drive.SetActive(true);
  }

  std::shared_ptr<test::FakeMachine> machine_;
  test::ScopedMachine scoped_;
};

TEST_F(SmartDriveTest, StartsInactiveAndEmpty) {
  TSmartDrive drive;
  EXPECT_FALSE(drive.Active());
  EXPECT_FALSE(drive.ValidData());
  EXPECT_EQ(drive.Language(), "DE");
  EXPECT_EQ(drive.SourceType(), st_device);
  EXPECT_EQ(drive.HealthCalculationMethod(), hcm_simple);
  EXPECT_EQ(drive.DeviceInfos(), nullptr);
  EXPECT_EQ(drive.DriveLetters(), "");
  // A fresh drive reports 0 health, while totals computed over no records give -1, the
  // not-available mark.
  EXPECT_EQ(drive.Health(), 0.0);
  EXPECT_EQ(drive.TemperatureC(), 0);
  EXPECT_EQ(drive.Attributes().Count(), 0);
  drive.SetDriveNum(3);  // inactive: no reading
  EXPECT_EQ(drive.Modelname(), "");
  drive.SetHealthCalculationMethod(hcm_simple);  // totals over no records
  EXPECT_EQ(drive.Health(), -1.0);
  EXPECT_EQ(drive.Performance(), -1.0);
}

TEST_F(SmartDriveTest, SwitchingOnReadsIdentitySectorsAndFigures) {
  TSmartDrive drive;
  SwitchOn(drive, 3);
  const MachineDrive& source = machine_->drives[3];
  EXPECT_TRUE(drive.ValidData());
  EXPECT_EQ(drive.Modelname(), "ALPHA 1000");
  EXPECT_EQ(drive.Serial(), "12345678");
  EXPECT_EQ(drive.Firmware(), "A1");
  EXPECT_EQ(drive.RawDataStatus(), SectorText(source.smart->data));
  EXPECT_EQ(drive.RawDataThreshold(), SectorText(source.smart->thresholds));
  ASSERT_NE(drive.DeviceInfos(), nullptr);
  EXPECT_EQ(drive.DeviceInfos()->DeviceNumber(), 3);
  // Each drive letter is followed by one blank.
  EXPECT_EQ(drive.DriveLetters(), "C ");
  ASSERT_EQ(drive.Attributes().Count(), 3);
  EXPECT_EQ(drive.GetAttributeByID(1)->Name(), "Read error rate");
  EXPECT_EQ(drive.GetAttributeByID(1)->Threshold(), 36);
  EXPECT_EQ(drive.TemperatureC(), 38);
  EXPECT_DOUBLE_EQ(drive.Health(), 54.0 / 64.0);  // attribute 1 alone has the health flag
  EXPECT_EQ(drive.Performance(), -1.0);
  EXPECT_EQ(drive.UpTimeHours(), 0);
}

TEST_F(SmartDriveTest, ModelLosesBusSuffixesInAnyCase) {
  // A suffix is dropped only after a blank and whatever its case, and more than one can go, as in
  // the Gamma case.
  const std::pair<const char*, const char*> cases[] = {
      {"ALPHA 1000 ata device", "ALPHA 1000"},
      {"Beta SCSI Disk Device", "Beta"},
      {"Gamma ATA Device SCSI Disk Device", "Gamma"},
      {"ATA DeviceX", "ATA DeviceX"},  // no blank before it: kept
      {"Delta", "Delta"},
  };
  for (auto [reported, expected] : cases) {
    machine_->drives[3].model = reported;
    // A new drive for each case reads the changed model when it is switched on.
    TSmartDrive drive;
    SwitchOn(drive, 3);
    EXPECT_EQ(drive.Modelname(), expected) << reported;
  }
}

TEST_F(SmartDriveTest, DriveWithoutWmiInstanceHasNoDataAndKeepsItsIdentity) {
  TSmartDrive drive;
  SwitchOn(drive, 3);
  drive.SetDriveNum(4);  // active: reads again, but there is no drive 4
  // The failed read clears firmware, raw texts and records, so temperature and both totals fall
  // back to -1. Model and serial keep their old values.
  EXPECT_FALSE(drive.ValidData());
  EXPECT_EQ(drive.Modelname(), "ALPHA 1000");
  EXPECT_EQ(drive.Serial(), "12345678");
  EXPECT_EQ(drive.Firmware(), "");
  EXPECT_EQ(drive.RawDataStatus(), "");
  EXPECT_EQ(drive.RawDataThreshold(), "");
  EXPECT_EQ(drive.Attributes().Count(), 0);
  EXPECT_EQ(drive.TemperatureC(), -1);
  EXPECT_EQ(drive.Health(), -1.0);
  EXPECT_EQ(drive.Performance(), -1.0);
}

TEST_F(SmartDriveTest, InactivePredictionKeepsTheDataButNoThresholds) {
  machine_->drives[3].smart->active = false;
  TSmartDrive drive;
  SwitchOn(drive, 3);
  // With prediction inactive the data sector is still parsed, but no threshold text is stored, so
  // attribute 1's threshold reads 0 and the data do not count as valid.
  EXPECT_FALSE(drive.ValidData());
  EXPECT_EQ(drive.RawDataStatus(), SectorText(machine_->drives[3].smart->data));
  EXPECT_EQ(drive.RawDataThreshold(), "");
  EXPECT_EQ(drive.GetAttributeByID(1)->Threshold(), 0);

  machine_->drives[3].smart.reset();
  TSmartDrive without;
  SwitchOn(without, 3);
  EXPECT_FALSE(without.ValidData());
  EXPECT_EQ(without.RawDataStatus(), "");
  // Without any S.M.A.R.T. data the device information is still read.
  EXPECT_NE(without.DeviceInfos(), nullptr);
}

TEST_F(SmartDriveTest, SourceTypeWriteReadsEvenWhenInactive) {
  TSmartDrive drive;
  drive.SetDriveNum(3);
  drive.SetSourceType(st_device);
  EXPECT_FALSE(drive.Active());
  // SetSourceType reads the drive at once even though Active stays false.
  EXPECT_TRUE(drive.ValidData());
  EXPECT_EQ(drive.Modelname(), "ALPHA 1000");
}

TEST_F(SmartDriveTest, SwitchingOffClearsNothingAndOnAgainReadsAgain) {
  TSmartDrive drive;
  SwitchOn(drive, 3);
  machine_->drives[3].firmware = "A2";
  drive.SetActive(false);
  // Switching off keeps the last read, so the new firmware shows only after switching on again.
  EXPECT_EQ(drive.Firmware(), "A1");
  EXPECT_TRUE(drive.ValidData());
  drive.SetActive(true);
  EXPECT_EQ(drive.Firmware(), "A2");
}

TEST_F(SmartDriveTest, DriveLettersListLetteredPartitionsInMapOrder) {
  MachineDrive& source = machine_->drives[3];
  MachinePartition second = source.partitions[0];
  source.partitions[0].length = 100 << 20;
  second.number = 2;
  second.offset = 200 << 20;
  second.length = 100 << 20;
  second.letter = u'D';
  MachinePartition third = second;
  third.number = 3;
  third.offset = 400 << 20;
  third.letter = 0;
  source.partitions.push_back(third);
  source.partitions.push_back(second);
  TSmartDrive drive;
  SwitchOn(drive, 3);
  // The third partition has no letter and adds nothing, so only C and D appear, each followed by a
  // blank.
  EXPECT_EQ(drive.DriveLetters(), "C D ");
}

TEST_F(SmartDriveTest, ReadingWritesItsProgressToTheDebugOutput) {
  DebugOutputCapture capture;
  TSmartDrive drive;
  SwitchOn(drive, 3);
  std::vector<std::string> lines = capture.Lines();
  const char* expected[] = {"Hole Win32_DiskDrive Daten", "Daten wurden gefunden",
                            "Hole DeviceInfo Daten", "Hole Smart-Daten"};
  // at counts how many expected messages were met in order. Other lines may come between them, but
  // a message out of order is not counted.
  size_t at = 0;
  for (const std::string& line : lines) {
    if (at < std::size(expected) && line == expected[at]) ++at;
  }
  EXPECT_EQ(at, std::size(expected));
}

}  // namespace
}  // namespace kalvex

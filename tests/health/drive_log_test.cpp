// Drive logs: saving, loading into a fresh drive, and their file name.

#include <gtest/gtest.h>

#include "health/smart_drive.h"
#include "health_test_support.h"
#include "platform/base/errors.h"
#include "platform/system/program_folder.h"

namespace kalvex {
namespace {

class DriveLogTest : public ::testing::Test {
 protected:
  DriveLogTest() : machine_(std::make_shared<test::FakeMachine>()), scoped_(machine_) {
    machine_->drives[0] = test::SampleDrive(0);
  }
  void Configure(TSmartDrive& drive) {
    drive.SetLanguage("EN");
    drive.SetAttributeDataBase(test::FixturePath("attributes.xml"));
    drive.SetHealthCalculationMethod(hcm_database);
  }

  std::shared_ptr<test::FakeMachine> machine_;
  test::ScopedMachine scoped_;
  test::TempFolder folder_;
};

TEST_F(DriveLogTest, SavedLogLoadedIntoAFreshDriveReproducesItsFigures) {
  TSmartDrive original;
  Configure(original);
  original.SetDriveNum(0);
  original.SetActive(true);
  ASSERT_TRUE(original.ValidData());
  std::string path = folder_.File("drive.dat");
  original.SaveLogToFile(path);

  TSmartDrive copy;
  Configure(copy);
  copy.LoadLogFromFile(path);
  EXPECT_EQ(copy.SourceType(), st_file);
  EXPECT_FALSE(copy.ValidData());
  EXPECT_EQ(copy.Modelname(), original.Modelname());
  EXPECT_EQ(copy.Serial(), original.Serial());
  EXPECT_EQ(copy.Firmware(), original.Firmware());
  EXPECT_EQ(copy.RawDataStatus(), original.RawDataStatus());
  EXPECT_EQ(copy.RawDataThreshold(), original.RawDataThreshold());
  EXPECT_EQ(copy.TemperatureC(), original.TemperatureC());
  EXPECT_EQ(copy.Health(), original.Health());
  EXPECT_EQ(copy.Performance(), original.Performance());
  EXPECT_EQ(copy.DriveKnown(), original.DriveKnown());
  EXPECT_EQ(copy.MaxNormalValues(), original.MaxNormalValues());
  ASSERT_EQ(copy.Attributes().Count(), original.Attributes().Count());
  for (int i = 0; i < copy.Attributes().Count(); ++i) {
    const TSmartAttribute& a = copy.Attributes().Items(i);
    const TSmartAttribute& b = original.Attributes().Items(i);
    EXPECT_EQ(a.AttributeID(), b.AttributeID());
    EXPECT_EQ(a.Flags(), b.Flags());
    EXPECT_EQ(a.Value(), b.Value());
    EXPECT_EQ(a.WorstValue(), b.WorstValue());
    EXPECT_EQ(a.Threshold(), b.Threshold());
    EXPECT_EQ(a.RawValue(), b.RawValue());
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Description(), b.Description());
    EXPECT_EQ(a.Health(), b.Health());
  }
}

TEST_F(DriveLogTest, LogIsAnsiXmlWithTheIdentityAndBothSectors) {
  machine_->drives[0].model = "Laufwerk \xC3\xA4 & <1>";
  machine_->drives[0].smart.reset();
  TSmartDrive drive;
  drive.SetDriveNum(0);
  drive.SetActive(true);
  std::string path = folder_.File("log.dat");
  drive.SaveLogToFile(path);
  std::string bytes = test::ReadAll(path);
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("<rizivizodod>"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<Device Model=\"Laufwerk \xE4 &amp; &lt;1>\" Serial=\"12345678\" "
                       "Firmware=\"A1\">"),
            std::string::npos)
      << bytes;
  EXPECT_EQ(bytes.find("\xC3"), std::string::npos);  // not UTF-8
  // No S.M.A.R.T. data: both sector elements are there and empty.
  EXPECT_NE(bytes.find("<Status"), std::string::npos);
  EXPECT_NE(bytes.find("<Thresholds"), std::string::npos);
  EXPECT_EQ(bytes.find("|"), std::string::npos);

  TSmartDrive copy;
  copy.LoadLogFromFile(path);
  EXPECT_EQ(copy.Modelname(), "Laufwerk \xC3\xA4 & <1>");
  EXPECT_EQ(copy.RawDataStatus(), "");
}

TEST_F(DriveLogTest, UnreadableOrMissingLogKeepsTheTextsButSwitchesToTheFile) {
  TSmartDrive drive;
  drive.SetDriveNum(0);
  drive.SetActive(true);
  std::string status = drive.RawDataStatus();
  std::string broken = folder_.File("broken.dat");
  test::WriteAll(broken, "<rizivizodod><Device Model=");
  for (const std::string& path : {broken, folder_.File("missing.dat")}) {
    drive.LoadLogFromFile(path);
    EXPECT_EQ(drive.SourceType(), st_file) << path;
    EXPECT_FALSE(drive.ValidData()) << path;
    EXPECT_EQ(drive.Modelname(), "ALPHA 1000") << path;
    EXPECT_EQ(drive.RawDataStatus(), status) << path;
    EXPECT_EQ(drive.Attributes().Count(), 3) << path;
  }
}

TEST_F(DriveLogTest, LogWithoutSectorElementsKeepsTheStoredSectors) {
  TSmartDrive drive;
  drive.SetDriveNum(0);
  drive.SetActive(true);
  std::string path = folder_.File("identity.dat");
  test::WriteAll(path, "<rizivizodod><Device Model=\"M\"/></rizivizodod>");
  drive.LoadLogFromFile(path);
  EXPECT_EQ(drive.Modelname(), "M");
  EXPECT_EQ(drive.Serial(), "");
  EXPECT_EQ(drive.Attributes().Count(), 3);
}

TEST_F(DriveLogTest, LogFileNameLiesBesideTheProgram) {
  TSmartDrive drive;
  drive.SetDriveNum(0);
  drive.SetActive(true);
  EXPECT_EQ(drive.LogFileName(), ProgramFolder() + "ALPHA 1000_A1_12345678.dat");
  EXPECT_EQ(ProgramFolder().back(), '/');
}

TEST_F(DriveLogTest, NamePartsThatCouldLeaveTheFolderAreRefused) {
  const char* models[] = {"../../etc/passwd", "a/b", "..", "x..y"};
  for (const char* model : models) {
    TSmartDrive drive;
    test::LoadFromLog(drive, folder_.Path(), model, "F", "", "");
    try {
      drive.LogFileName();
      ADD_FAILURE() << model;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("Cannot create file"), std::string::npos) << model;
    }
  }
  TSmartDrive firmware;
  test::LoadFromLog(firmware, folder_.Path(), "M", "1/2", "", "");
  EXPECT_THROW(firmware.LogFileName(), Exception);
}

TEST_F(DriveLogTest, SaveFailsForUnwritablePathsAndParentSteps) {
  TSmartDrive drive;
  drive.SetDriveNum(0);
  drive.SetActive(true);
  EXPECT_THROW(drive.SaveLogToFile(folder_.File("no-such-folder/log.dat")), Exception);
  EXPECT_THROW(drive.SaveLogToFile(folder_.Path()), Exception);
  EXPECT_THROW(drive.SaveLogToFile(folder_.Path() + "/../escape.dat"), Exception);
  EXPECT_FALSE(test::ReadAll(folder_.Path() + "/../escape.dat").size() > 0);
}

}  // namespace
}  // namespace kalvex

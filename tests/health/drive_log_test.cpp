// Drive logs: saving, loading into a fresh drive, and their file name.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "health/smart_drive.h"
#include "health_test_support.h"
#include "platform/base/errors.h"
#include "platform/text/text_convert.h"

namespace kalvex {
namespace {

// machine_ is declared before scoped_ because scoped_ is built from it in the initializer list.
// Drive 0 is added afterwards; the machine is shared, so later edits to machine_->drives are seen
// by drives created in the tests.
class DriveLogTest : public ::testing::Test {
 protected:
  DriveLogTest() : machine_(std::make_shared<test::FakeMachine>()), scoped_(machine_) {
    machine_->drives[0] = test::SampleDrive(0);
  }
  // The same language, fixture database and database method are used on both sides, so names,
  // descriptions and health values can match between a live drive and its loaded copy.
  void Configure(TSmartDrive& drive) {
    drive.SetLanguage("EN");
    drive.SetAttributeDataBase(test::FixturePath("attributes.xml"));
    drive.SetHealthCalculationMethod(hcm_database);
  }

  std::shared_ptr<test::FakeMachine> machine_;
  test::ScopedMachine scoped_;
  test::TempFolder folder_;
};

// SetDriveNum followed by SetActive reads drive 0 from the fake machine.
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
  // Loading switches the source to st_file and clears ValidData even though every figure below
  // matches the live read.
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
  // The model mixes a two-byte UTF-8 character with XML markup characters, and S.M.A.R.T. data is
  // removed.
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
  // The log is written in iso-8859-1: the character becomes its single Latin-1 byte, & and < are
  // escaped, and > is left as it is.
  EXPECT_NE(bytes.find("<Device Model=\"Laufwerk \xE4 &amp; &lt;1>\" Serial=\"12345678\" "
                       "Firmware=\"A1\">"),
            std::string::npos)
      << bytes;
  EXPECT_EQ(bytes.find("\xC3"), std::string::npos);  // not UTF-8
  // No S.M.A.R.T. data: both sector elements are there and empty.
  EXPECT_NE(bytes.find("<Status"), std::string::npos);
  EXPECT_NE(bytes.find("<Thresholds"), std::string::npos);
  // No '|' appears because SectorText-style sector texts are empty without S.M.A.R.T. data.
  EXPECT_EQ(bytes.find("|"), std::string::npos);

  // The copy is loaded without Configure, and its model comes back as the original UTF-8 text.
  TSmartDrive copy;
  copy.LoadLogFromFile(path);
  EXPECT_EQ(copy.Modelname(), "Laufwerk \xC3\xA4 & <1>");
  EXPECT_EQ(copy.RawDataStatus(), "");
}

// After a live read, loading a truncated or a missing log still switches to st_file and clears
// ValidData. The model, status text and three attributes from the live read stay.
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

// A log with only an identity replaces the model and clears the serial. The sectors and their
// three attributes stay as they were read.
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

// The machine reports "ALPHA 1000 ATA Device", but the name starts with "ALPHA 1000", followed by
// firmware and serial joined by '_'.
TEST_F(DriveLogTest, LogFileNameIsModelFirmwareAndSerial) {
  TSmartDrive drive;
  drive.SetDriveNum(0);
  drive.SetActive(true);
  EXPECT_EQ(drive.LogFileName(), "ALPHA 1000_A1_12345678.dat");
}

// Whatever a drive reports, its log gets a name of one file in the folder it is saved
// in, which nobody can mistake for another; the drive keeps its own texts. A name that
// had to be made safe carries the digest of the drive's texts; NUL padding alone
// changes nothing.
TEST_F(DriveLogTest, DriveTextsMakeASafeFileName) {
  // Each case pairs the drive's texts with the exact expected name. '/' becomes '_' and forces a
  // ~digest. A leading dot and control or direction characters are replaced. Inner dots and
  // trailing NUL padding alone leave the name plain, while text after a NUL is dropped with a
  // digest added.
  const struct {
    std::string model, firmware, expected;
  } cases[] = {
      {"Generic- SD MMC USB Device", std::string("2.9.09\0\0", 8),
       "Generic- SD MMC USB Device_2.9.09_12345678.dat"},
      {"Generic- SD/MMC USB Device", std::string("2.9.09\0\0", 8),
       "Generic- SD_MMC USB Device_2.9.09_12345678~9C97843173441128.dat"},
      {"../../etc/passwd", "1/2", "_._.._etc_passwd_1_2_12345678~750D71A008618D75.dat"},
      {".hidden", "F", "_hidden_F_12345678~C38A5EC3632F8245.dat"},
      {"x..y", "F.1", "x..y_F.1_12345678.dat"},
      {"M\x01\x1F\x7F\tN", "F\nG", "M____N_F_G_12345678~CB64C714CC1942D6.dat"},
      {"a\u202Etxt.exe", "b\u2066c\u2069d", "a_txt.exe_b_c_d_12345678~CD33630206F9C636.dat"},
      {"\u200E\u200F\u061C\u202A\u202B\u202C\u202D\u2067\u2068", "F",
       "__________F_12345678~64B7694410F39766.dat"},
      {"Größe \u2010 Disk", std::string("F\0junk", 6),
       "Größe \u2010 Disk_F_12345678~7C04DB26E2D7F9C0.dat"},
  };
  for (const auto& c : cases) {
    machine_->drives[0].model = c.model;
    machine_->drives[0].firmware = c.firmware;
    TSmartDrive drive;
    drive.SetDriveNum(0);
    drive.SetActive(true);
    EXPECT_EQ(drive.LogFileName(), c.expected) << c.model;
    // The drive's own texts stay unchanged, embedded NULs included.
    EXPECT_EQ(drive.Modelname(), c.model);
    EXPECT_EQ(drive.Firmware(), c.firmware);
    drive.SaveLogToFile(folder_.File(drive.LogFileName()));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_.File(c.expected))) << c.model;
  }
  // The recursive count also sees subfolders, so equality shows every save landed as a distinct
  // file directly in the folder.
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path())) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, std::size(cases));
}

// Drives whose texts differ never share a log name, however their texts join or how
// long they are; a name within the file name limit that needed no change stays plain.
TEST_F(DriveLogTest, EveryDriveGetsALogNameOfItsOwn) {
  const std::string serial = "12345678";
  const std::string longModel(10240, 'M');
  // Chosen so that P × 239 + "_A1_" + "12345678" + ".dat" is exactly 255 bytes; one more character
  // forces a change.
  const std::string plainAtTheLimit(255 - 4 - 2 - 2 - serial.size(), 'P');
  // The one- and two-byte prefixes shift the multibyte characters so a cut near the limit would
  // fall inside one; the name must still be valid UTF-8.
  std::string twoByteCut = "x";
  for (int i = 0; i < 5000; ++i) twoByteCut += "ä";
  std::string fourByteCut = "xy";
  for (int i = 0; i < 2000; ++i) fourByteCut += "\U0001F4BE";
  const struct {
    // The first four cases all reduce to "A_B_FW_S". Only the case that needed no change keeps it
    // plain, and the others get different digests. The "~" cases must not collide with a digested
    // name either.
    std::string model, firmware, serial, expected;  // expected: empty where not pinned
  } cases[] = {
      {"A/B", "FW", "S", "A_B_FW_S~3BA5150AB4B7AC17.dat"},
      {"A_B", "FW", "S", "A_B_FW_S~CDD21EB7B062B47E.dat"},
      {"A", "B_FW", "S", "A_B_FW_S~11D5C7F9E03F34F2.dat"},
      {"A", "B", "FW_S", "A_B_FW_S.dat"},
      {"A~B", "FW", "S", ""},
      {"A", "B", "FW_S~3BA5150AB4B7AC17", ""},
      {longModel, "A1", serial,
       std::string(222, 'M') + "_A1_12345678~C5FE033DD6AE7AA7.dat"},
      {longModel.substr(1) + "N", "A1", serial, ""},
      {longModel, "A1", serial + "9", ""},
      {"ALPHA 1000", "A1", longModel, ""},
      {longModel, longModel, longModel, ""},
      {twoByteCut, "A1", serial, ""},
      {fourByteCut, "A1", serial, ""},
      {plainAtTheLimit, "A1", serial, plainAtTheLimit + "_A1_12345678.dat"},
      {plainAtTheLimit + "Q", "A1", serial, ""},
  };
  std::set<std::string> names;
  for (const auto& c : cases) {
    machine_->drives[0].model = c.model;
    machine_->drives[0].firmware = c.firmware;
    machine_->drives[0].serial = test::HexSerial(c.serial);
    TSmartDrive drive;
    drive.SetDriveNum(0);
    drive.SetActive(true);
    const std::string name = drive.LogFileName();
    SCOPED_TRACE(c.model.substr(0, 40) + " / " + c.firmware.substr(0, 40) + " / " +
                 c.serial.substr(0, 40));
    if (!c.expected.empty()) {
      EXPECT_EQ(name, c.expected);
    }
    ASSERT_EQ(drive.Serial(), c.serial);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(IsValidUtf8(name));
    // insert reports false for a name already produced, which fails the check.
    EXPECT_TRUE(names.insert(name).second) << name;
    drive.SaveLogToFile(folder_.File(name));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_.File(name))) << name;
  }
}

// A new log gets owner read and write only, with no group or other bits.
TEST_F(DriveLogTest, NewLogIsReadableByItsOwnerOnly) {
  TSmartDrive drive;
  drive.SetDriveNum(0);
  drive.SetActive(true);
  const std::string path = folder_.File(drive.LogFileName());
  drive.SaveLogToFile(path);
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A missing parent folder, a directory as target, and a path stepping up with ".." must all throw.
TEST_F(DriveLogTest, SaveFailsForUnwritablePathsAndParentSteps) {
  TSmartDrive drive;
  drive.SetDriveNum(0);
  drive.SetActive(true);
  EXPECT_THROW(drive.SaveLogToFile(folder_.File("no-such-folder/log.dat")), Exception);
  EXPECT_THROW(drive.SaveLogToFile(folder_.Path()), Exception);
  EXPECT_THROW(drive.SaveLogToFile(folder_.Path() + "/../escape.dat"), Exception);
  // ReadAll gives an empty string for a missing file, so this shows nothing was written outside
  // the folder.
  EXPECT_FALSE(test::ReadAll(folder_.Path() + "/../escape.dat").size() > 0);
}

}  // namespace
}  // namespace kalvex

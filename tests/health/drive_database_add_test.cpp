// Recording a drive in the attribute database's drive list.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "health/smart_drive.h"
#include "health_test_support.h"
#include "platform/base/errors.h"
#include "platform/system/dec_cipher.h"

namespace kalvex {
namespace {

using test::DataSector;
using test::SectorText;

// Password for SetDBPSW and DecEncipher; the wrong key used below has the same 32-character
// length, so only its content differs.
const char kKey[] = "Wm4$Rk9!Hv2@Lp7&Qz5*Bn3%Xt8#Jc6^";

// Each test gets its own temporary folder, into which logs and database copies are written.
class AddDriveTest : public ::testing::Test {
 protected:
  // A drive read from a log, named after `model`/`firmware`, with attribute 1 at 97
  // and attribute 3 at 253 (maxima 100 and 253 under the simple method).
  void Prepare(TSmartDrive& drive, const std::string& database, const std::string& model,
               const std::string& firmware) {
    drive.SetDBPSW(kKey);
    drive.SetAttributeDataBase(database);
    test::LoadFromLog(drive, folder_.Path(), model, firmware,
                      SectorText(DataSector({{1, 1, 0, 97, 97, {}}, {3, 1, 0, 253, 253, {}}})), "");
  }
  // The fixture is copied so AddDriveToDatabase rewrites the copy and leaves the shared fixture as
  // it is.
  std::string CopyOfFixture() {
    std::string path = folder_.File("attributes.xml");
    test::WriteAll(path, test::ReadAll(test::FixturePath("attributes.xml")));
    return path;
  }
  // A failed load is reported through EXPECT and returns a null node, on which pugixml lookups
  // give empty results instead of stopping the test.
  pugi::xml_node Drives(pugi::xml_document& document, const std::string& path) {
    EXPECT_TRUE(document.load_file(path.c_str()));
    return document.document_element().child("drivedatabase");
  }

  test::TempFolder folder_;
};

// With no database path set, the call must throw with exactly this message.
TEST_F(AddDriveTest, WithoutDatabasePathFails) {
  TSmartDrive drive;
  try {
    drive.AddDriveToDatabase();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No attribute database filename specified!");
  }
}

// The model, firmware and maker differ in case from the entry "ALPHA 2000" under "Alpha", yet that
// entry is updated. The maker keeps two children, so no second entry was added.
TEST_F(AddDriveTest, KnownModelAndFirmwareGetTheirDefaultsReplaced) {
  std::string path = CopyOfFixture();
  TSmartDrive drive;
  Prepare(drive, path, "alpha 2000", "b2");
  drive.SetManufacturer("ALPHA");
  drive.AddDriveToDatabase();
  pugi::xml_document document;
  pugi::xml_node alpha = Drives(document, path).find_child_by_attribute("name", "Alpha");
  EXPECT_STREQ(alpha.find_child_by_attribute("model", "ALPHA 2000").attribute("default").value(),
               "1=100;3=253;");
  EXPECT_EQ(std::distance(alpha.begin(), alpha.end()), 2);
  // Everything else is kept.
  EXPECT_TRUE(document.document_element().child("languages").child("EN"));
}

// An unknown maker is appended as the last child of drivedatabase. Its new drive entry carries
// model, firmware and default in that order; the default comes from the maxima 100 and 253.
TEST_F(AddDriveTest, NewMakerAndDriveAreAppendedInAttributeOrder) {
  std::string path = CopyOfFixture();
  TSmartDrive drive;
  Prepare(drive, path, "GAMMA 1", "G1");
  drive.SetManufacturer("Gamma");
  drive.AddDriveToDatabase();
  pugi::xml_document document;
  pugi::xml_node gamma = Drives(document, path).last_child();
  EXPECT_STREQ(gamma.name(), "manufacturer");
  EXPECT_STREQ(gamma.attribute("name").value(), "Gamma");
  pugi::xml_node entry = gamma.first_child();
  EXPECT_STREQ(entry.name(), "drive");
  std::vector<std::string> names;
  for (pugi::xml_attribute a : entry.attributes()) names.push_back(a.name());
  EXPECT_EQ(names, (std::vector<std::string>{"model", "firmware", "default"}));
  EXPECT_STREQ(entry.attribute("default").value(), "1=100;3=253;");
}

// The enciphered file holds only the body after the XML declaration. After the update it must be
// plain XML starting with the iso-8859-1 declaration, with the existing maker reused and other
// sections kept.
TEST_F(AddDriveTest, EncipheredDatabaseIsReplacedByItsPlainForm) {
  std::string plain = test::ReadAll(test::FixturePath("attributes.xml"));
  std::string path = folder_.File("attributes.dat");
  test::WriteAll(path, DecEncipher(kKey, plain.substr(plain.find("?>") + 2)));
  TSmartDrive drive;
  Prepare(drive, path, "ALPHA 1000", "A1");
  drive.SetManufacturer("Alpha");
  drive.AddDriveToDatabase();
  std::string written = test::ReadAll(path);
  EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", 0), 0u);
  pugi::xml_document document;
  pugi::xml_node drives = Drives(document, path);
  EXPECT_EQ(std::distance(drives.begin(), drives.end()), 2);
  EXPECT_TRUE(document.document_element().child("attributes"));
}

// The cases are a wrong key on the enciphered file and half of the plain XML under the right key.
// Each must throw and leave the file byte for byte unchanged.
TEST_F(AddDriveTest, DatabaseThatCannotBeReadIsLeftAsItIs) {
  std::string plain = test::ReadAll(test::FixturePath("attributes.xml"));
  std::string enciphered = folder_.File("attributes.dat");
  test::WriteAll(enciphered, DecEncipher(kKey, plain.substr(plain.find("?>") + 2)));
  std::string damaged = folder_.File("damaged.xml");
  test::WriteAll(damaged, plain.substr(0, plain.size() / 2));
  const std::pair<std::string, std::string> cases[] = {
      {enciphered, "Wrong key of 32 characters 12345"},
      {damaged, kKey},
  };
  for (const auto& [path, key] : cases) {
    std::string before = test::ReadAll(path);
    TSmartDrive drive;
    Prepare(drive, path, "ALPHA 1000", "A1");
    drive.SetDBPSW(key);
    EXPECT_THROW(drive.AddDriveToDatabase(), Exception) << path;
    EXPECT_EQ(test::ReadAll(path), before) << path;
  }
}

// A missing database is created with a maker of empty name, since SetManufacturer is never called.
// Reading it back gives attribute 1 a health of 97 / 100 = 0.97.
TEST_F(AddDriveTest, MissingDatabaseIsCreated) {
  std::string path = folder_.File("new.xml");
  TSmartDrive drive;
  Prepare(drive, path, "M", "F");
  drive.AddDriveToDatabase();
  pugi::xml_document document;
  pugi::xml_node maker = Drives(document, path).child("manufacturer");
  EXPECT_STREQ(maker.attribute("name").value(), "");
  EXPECT_STREQ(maker.child("drive").attribute("model").value(), "M");
  // The new file is a database the drive reads without error.
  drive.SetLanguage("EN");
  EXPECT_EQ(drive.GetAttributeByID(1)->Health(), 0.97);
}

}  // namespace
}  // namespace kalvex

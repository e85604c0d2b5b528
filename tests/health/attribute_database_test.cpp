// Names, explanations and normal maxima from the attribute database.

#include "health/attribute_database.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <thread>

#include "health/smart_drive.h"
#include "health_test_support.h"
#include "platform/base/errors.h"
#include "platform/system/dec_cipher.h"

namespace kalvex {
namespace {

using test::DataSector;
using test::SectorText;

// The key passed both to SetDBPSW and to DecEncipher, so enciphered fixtures can be read back.
const char kKey[] = "Wm4$Rk9!Hv2@Lp7&Qz5*Bn3%Xt8#Jc6^";

// Attribute 1 value 97, 3 value 253, 5 value 100 with raw 12, 99 (unlisted) value 100 raw 0,
// 194 with raw 38.
std::string StandardStatus() {
  return SectorText(DataSector({{1, 1, 0, 97, 97, {}},
                                {3, 1, 0, 253, 253, {}},
                                {5, 1, 0, 100, 100, {12, 0, 0, 0, 0, 0}},
                                {99, 0, 0, 100, 100, {}},
                                {194, 0, 0, 100, 100, {38, 0, 0, 0, 0, 0}}}));
}

// Every test writes its own files into folder_, so the database files of separate tests never
// collide.
class AttributeDatabaseTest : public ::testing::Test {
 protected:
  // A drive configured like the service's, read from a log with the standard sectors.
  void Read(TSmartDrive& drive, const std::string& database, const std::string& language,
            const std::string& model = "ALPHA 1000", const std::string& firmware = "A1",
            const std::string& status = StandardStatus()) {
    // Language, key and database are set before the log is loaded, so loading already applies the
    // database's texts and maxima.
    drive.SetLanguage(language);
    drive.SetDBPSW(kKey);
    drive.SetAttributeDataBase(database);
    test::LoadFromLog(drive, folder_.Path(), model, firmware, status, "");
  }
  std::string Enciphered(const std::string& key) {
    std::string plain = test::ReadAll(test::FixturePath("attributes.xml"));
    // Dropping the declaration removes the "<?xml" marker; without it, the file is treated as
    // enciphered rather than plain.
    plain = plain.substr(plain.find("?>") + 2);  // without "<?xml", so it must be deciphered
    std::string path = folder_.File("attributes.dat");
    // The deciphering side must use the same key, or the names come out empty (see
    // WrongKeyFindsNothingButFiguresAreStillComputed).
    test::WriteAll(path, DecEncipher(key, plain));
    return path;
  }

  test::TempFolder folder_;
};

TEST_F(AttributeDatabaseTest, NamesAndExplainsListedAttributes) {
  TSmartDrive drive;
  Read(drive, test::FixturePath("attributes.xml"), "EN");
  const TSmartAttribute& a1 = *drive.GetAttributeByID(1);
  EXPECT_EQ(a1.OrigName(), "Raw Read Error Rate");
  EXPECT_EQ(a1.Name(), "Read error rate");
  // The description's placeholder is filled with the raw value, which is 0 for attribute 1;
  // attribute 5 below gets its raw 12.
  EXPECT_EQ(a1.Description(), "Errors while reading: 0");
  const TSmartAttribute& a3 = *drive.GetAttributeByID(3);
  EXPECT_EQ(a3.Name(), "Spin-up time");
  EXPECT_EQ(a3.Description(), "");  // entry without a description
  EXPECT_EQ(drive.GetAttributeByID(5)->Description(), "12 sectors were replaced.");
  EXPECT_EQ(drive.GetAttributeByID(194)->Description(), "No placeholder here.");
  // Element and attribute names match without regard to case; the last listing wins.
  EXPECT_EQ(drive.GetAttributeByID(194)->OrigName(), "Temperature Celsius");
}

TEST_F(AttributeDatabaseTest, UnlistedAttributeGetsDefaultNamesAndNoMeasuredMaximum) {
  TSmartDrive drive;
  Read(drive, test::FixturePath("attributes.xml"), "EN");
  const TSmartAttribute& a = *drive.GetAttributeByID(99);
  // An attribute missing from the database gets these fixed default names whatever the language,
  // and no description.
  EXPECT_EQ(a.OrigName(), "Unknown Attribute");
  EXPECT_EQ(a.Name(), "Unbekanntes Attribut");
  EXPECT_EQ(a.Description(), "");
  EXPECT_EQ(a.MeasuredNormalValue(), -1);
  EXPECT_EQ(a.DatabaseNormalValue(), -1);
  // Listed, raw 0 and value exactly 253 or 100: measured; raw 12 is not.
  EXPECT_EQ(drive.GetAttributeByID(3)->MeasuredNormalValue(), 253);
  // Value 100 would qualify as a maximum, but the nonzero raw (12) rules out a measured maximum.
  EXPECT_EQ(drive.GetAttributeByID(5)->MeasuredNormalValue(), -1);
  EXPECT_EQ(drive.GetAttributeByID(1)->MeasuredNormalValue(), -1);  // 97 is no maximum
}

TEST_F(AttributeDatabaseTest, EncipheredFileReadsLikeThePlainOne) {
  TSmartDrive drive;
  Read(drive, Enciphered(kKey), "DE");
  EXPECT_EQ(drive.GetAttributeByID(1)->Name(), "Lesefehlerrate");
  EXPECT_EQ(drive.GetAttributeByID(5)->Description(), "12 Sektoren ersetzt.");
}

// Deciphering with the wrong key yields nothing usable: names come out empty, yet health is still
// computed from the sector data, 97 / 100 = 0.97.
TEST_F(AttributeDatabaseTest, WrongKeyFindsNothingButFiguresAreStillComputed) {
  TSmartDrive drive;
  Read(drive, Enciphered("another key of thirty-two chars!"), "EN");
  EXPECT_EQ(drive.GetAttributeByID(1)->Name(), "");
  EXPECT_DOUBLE_EQ(drive.GetAttributeByID(1)->Health(), 0.97);
  EXPECT_GT(drive.Health(), 0.0);
}

TEST_F(AttributeDatabaseTest, FaultsThatLeaveTheNamesBlankAreNamed) {
  const std::string enciphered = Enciphered(kKey);
  std::string truncated = test::ReadAll(enciphered);
  // Half an enciphered file must be reported as damaged, just as the wrong key is.
  truncated.resize(truncated.size() / 2);
  test::WriteAll(folder_.File("truncated.dat"), truncated);
  test::WriteAll(folder_.File("other.xml"), "<?xml version=\"1.0\"?><other/>");
  const struct {
    std::string path;
    std::string key;
    std::string fault;  // after the quoted path; "" for a usable database
  } cases[] = {
      {enciphered, kKey, ""},
      {test::FixturePath("attributes.xml"), kKey, ""},
      {folder_.File("missing.dat"), kKey, "is missing"},
      {enciphered, "another key of thirty-two chars!", "is damaged"},
      {folder_.File("truncated.dat"), kKey, "is damaged"},
      {folder_.File("other.xml"), kKey, "holds no attribute names"},
  };
  for (const auto& c : cases) {
    // An empty result means a usable database; otherwise the message quotes the path and names the
    // fault.
    const std::string fault = AttributeDataBaseFault(c.path, c.key);
    if (c.fault.empty()) {
      EXPECT_EQ(fault, "") << c.path;
    } else {
      EXPECT_EQ(fault, "The attribute database \"" + c.path + "\" " + c.fault) << c.path;
    }
  }
}

TEST_F(AttributeDatabaseTest, TextWithXmlMarkerAnywhereIsReadAsPlain) {
  std::string plain = test::ReadAll(test::FixturePath("attributes.xml"));
  // A "<?xml" marker that appears only in a trailing comment still makes the whole file count as
  // plain text.
  plain = plain.substr(plain.find("?>") + 2) + "<!-- <?xml -->";
  std::string path = folder_.File("plain.dat");
  test::WriteAll(path, plain);
  TSmartDrive drive;
  Read(drive, path, "EN");
  EXPECT_EQ(drive.GetAttributeByID(1)->Name(), "Read error rate");
}

struct LanguageCase {
  const char* requested;
  const char* kept;
  const char* name;
};

// The code is kept as requested when a matching element exists, whatever its case ("en" stays
// "en"); an unknown code falls back to "EN".
TEST_F(AttributeDatabaseTest, LanguageIsFoundWithoutRegardToCaseElseEnglish) {
  const LanguageCase cases[] = {
      {"DE", "DE", "Lesefehlerrate"},  // the element is named "de"
      {"en", "en", "Read error rate"},
      {"FR", "EN", "Read error rate"},
  };
  for (const auto& c : cases) {
    TSmartDrive drive;
    Read(drive, test::FixturePath("attributes.xml"), c.requested);
    EXPECT_EQ(drive.Language(), c.kept) << c.requested;
    EXPECT_EQ(drive.GetAttributeByID(1)->Name(), c.name) << c.requested;
  }
}

// When the requested language and the English fallback are both missing, the language still reads
// as "EN" but the loaded texts stay untouched.
TEST_F(AttributeDatabaseTest, MissingEnglishFallbackLeavesTextsAsTheyWere) {
  std::string path = folder_.File("de-only.xml");
  test::WriteAll(
      path,
      "<?xml version=\"1.0\"?><db><attributes><attribute id=\"1\" name=\"One\"/>"
      "</attributes><languages><DE><entry id=\"1\" name=\"Eins\"/></DE></languages></db>");
  TSmartDrive drive;
  Read(drive, path, "DE");
  EXPECT_EQ(drive.GetAttributeByID(1)->Name(), "Eins");
  drive.SetLanguage("FR");
  EXPECT_EQ(drive.Language(), "EN");
  EXPECT_EQ(drive.GetAttributeByID(1)->Name(), "Eins");
}

// An empty code or the same code does not reload, which the marker name proves; "de" differs in
// case and so reloads.
TEST_F(AttributeDatabaseTest, LanguageWriteIgnoresEmptyAndUnchangedCodes) {
  TSmartDrive drive;
  Read(drive, test::FixturePath("attributes.xml"), "DE");
  drive.GetAttributeByID(1)->SetName("marker");
  drive.SetLanguage("DE");
  drive.SetLanguage("");
  EXPECT_EQ(drive.GetAttributeByID(1)->Name(), "marker");
  EXPECT_EQ(drive.Language(), "DE");
  drive.SetLanguage("de");
  EXPECT_EQ(drive.GetAttributeByID(1)->Name(), "Lesefehlerrate");
  EXPECT_EQ(drive.Language(), "de");
}

// The English description for attribute 12 holds a text placeholder, so loading throws, and so
// does switching back to English from German.
TEST_F(AttributeDatabaseTest, DescriptionWithATextPlaceholderFailsTheOperation) {
  TSmartDrive drive;
  drive.SetLanguage("EN");
  drive.SetDBPSW(kKey);
  drive.SetAttributeDataBase(test::FixturePath("attributes.xml"));
  EXPECT_THROW(test::LoadFromLog(drive, folder_.Path(), "M", "F",
                                 SectorText(DataSector({{12, 0, 0, 100, 100, {}}})), ""),
               Exception);
  drive.SetLanguage("DE");  // the German entry for 12 has no description
  EXPECT_THROW(drive.SetLanguage("EN"), Exception);
}

TEST_F(AttributeDatabaseTest, MissingFileKeepsTextsButComputesFigures) {
  TSmartDrive drive;
  Read(drive, test::FixturePath("attributes.xml"), "EN");
  // Pointing to a missing file keeps the names already loaded, while health is still computed.
  drive.SetAttributeDataBase(folder_.File("gone.xml"));
  drive.SetLanguage("DE");
  EXPECT_EQ(drive.GetAttributeByID(1)->Name(), "Read error rate");
  EXPECT_DOUBLE_EQ(drive.GetAttributeByID(1)->Health(), 0.97);
}

// Writes `text` to `path` in place or through a new file renamed over it, then dates
// its modification time back, so only its size, identity or change time can tell.
void WriteDatedBack(const std::string& path, const std::string& text, bool rename) {
  if (rename) {
    test::WriteAll(path + ".new", text);
    // Renaming over the path gives the file a new identity, where writing in place keeps the old
    // one.
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
  } else {
    test::WriteAll(path, text);
  }
  // Both access and modification times go back 100 s; utimensat cannot set the change time, which
  // becomes the current time.
  timespec times[2] = {{time(nullptr) - 100, 0}, {time(nullptr) - 100, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The parsed database is kept between refreshes only while its file is unchanged; files
// changed in the last two seconds are never kept, so the test waits them out.
TEST_F(AttributeDatabaseTest, ChangedDatabaseIsReadAtTheNextRefresh) {
  const std::string original = test::ReadAll(test::FixturePath("attributes.xml"));
  const struct {
    const char* change;
    const char* name;  // attribute 1's English name written; nullptr: unchanged
    bool rename;
  } cases[] = {
      {"none", nullptr, false},
      {"same size, same time", "Read error RATE", false},
      {"longer", "Read error rate, longer", false},
      {"new file renamed over it", "Replaced file", true},
  };
  // Each case has its own file, so the one kept document per file cannot leak into another case.
  auto path = [&](size_t i) { return folder_.File("live" + std::to_string(i) + ".xml"); };
  auto name = [&](size_t i) {
    TSmartDrive drive;
    Read(drive, path(i), "EN");
    return drive.GetAttributeByID(1)->Name();
  };
  // 3.2 s is longer than the two-second window in which a changed file is never kept.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3200)); };
  for (size_t i = 0; i < std::size(cases); ++i) WriteDatedBack(path(i), original, false);
  settle();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(name(i), "Read error rate");
    // The second read, with the file unchanged and settled, must come from the kept document and
    // give the same name.
    EXPECT_EQ(name(i), "Read error rate");  // the kept document
    if (!cases[i].name) continue;
    std::string text = original;
    // The 15 characters replaced are the length of "Read error rate"; "Read error RATE" keeps the
    // size, so only the change time or identity can give it away.
    text.replace(text.find("Read error rate"), 15, cases[i].name);
    WriteDatedBack(path(i), text, cases[i].rename);
  }
  // Waiting again means the last reads test detection of the change, not the rule that recent
  // files are never kept.
  settle();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(name(i), cases[i].name ? cases[i].name : "Read error rate") << cases[i].change;
  }
}

struct MatchCase {
  const char* name;
  const char* model;
  const char* firmware;
  int value1;
  const char* equalsDrive;
  const char* manufacturer;
  double equalError;
  bool known;
};

// Models match without regard to case, and EqualsDrive gives the database's spelling. DriveKnown
// is true only in the cases where the firmware also matched, and a match with another model marks
// the manufacturer with "(?)".
TEST_F(AttributeDatabaseTest, DriveDatabaseMatchPrefersModelThenSmallestDistance) {
  const MatchCase cases[] = {
      {"model and firmware", "alpha 1000", "a1", 97, "ALPHA 1000", "Alpha", 3.0, true},
      {"model, other firmware: last entry", "BETA X", "F9", 97, "BETA X", "Beta",
       std::sqrt(33.0 * 33 + 27 * 27), false},
      {"model and second firmware", "BETA X", "F2", 97, "BETA X", "Beta",
       std::sqrt(23.0 * 23 + 17 * 17), true},
      {"closest other model", "GAMMA", "G1", 97, "ALPHA 1000", "Alpha(?)", 3.0, false},
      // ALPHA 1000 is below the value (-1), ALPHA 2000 replaces it, BETA X F1 is closer.
      {"-1 is replaced", "GAMMA", "G1", 101, "BETA X", "Beta(?)", std::sqrt(81.0 + 49), false},
  };
  for (const auto& c : cases) {
    TSmartDrive drive;
    drive.SetHealthCalculationMethod(hcm_database);
    Read(drive, test::FixturePath("attributes.xml"), "EN", c.model, c.firmware,
         SectorText(DataSector({{1, 1, 0, c.value1, 90, {}}, {3, 1, 0, 253, 253, {}}})));
    EXPECT_EQ(drive.EqualsDrive(), c.equalsDrive) << c.name;
    EXPECT_EQ(drive.Manufacturer(), c.manufacturer) << c.name;
    EXPECT_DOUBLE_EQ(drive.EqualError(), c.equalError) << c.name;
    EXPECT_EQ(drive.DriveKnown(), c.known) << c.name;
  }
}

TEST_F(AttributeDatabaseTest, DatabaseMaximaDecideHealthUnderTheDatabaseMethod) {
  TSmartDrive drive;
  drive.SetHealthCalculationMethod(hcm_database);
  Read(drive, test::FixturePath("attributes.xml"), "EN", "BETA X", "F1",
       SectorText(DataSector({{1, 1, 0, 97, 97, {}}, {3, 1, 0, 253, 253, {}}})));
  // These are the BETA X F1 maxima; health under the database method divides by them, 97 / 110.
  EXPECT_EQ(drive.GetAttributeByID(1)->DatabaseNormalValue(), 110);
  EXPECT_EQ(drive.GetAttributeByID(3)->DatabaseNormalValue(), 260);
  EXPECT_DOUBLE_EQ(drive.GetAttributeByID(1)->Health(), 97.0 / 110);
  EXPECT_EQ(drive.MaxNormalValues(), "1=110;3=253;");  // measured 253 beats the database
  // Switching the method recomputes health and maxima without reloading: attribute 1 falls back to
  // 100, and the drive health averages 0.97 and 253 / 253 = 1.0.
  drive.SetHealthCalculationMethod(hcm_simple);
  EXPECT_DOUBLE_EQ(drive.GetAttributeByID(1)->Health(), 0.97);
  EXPECT_DOUBLE_EQ(drive.Health(), (0.97 + 1.0) / 2);
  EXPECT_EQ(drive.MaxNormalValues(), "1=100;3=253;");
}

// With no file, EqualError stays 0; with a file that lists no drives, it becomes -1 and the
// manufacturer takes the default text.
TEST_F(AttributeDatabaseTest, MatchingWithoutFileOrDriveDatabase) {
  TSmartDrive noFile;
  noFile.SetHealthCalculationMethod(hcm_database);
  Read(noFile, folder_.File("gone.xml"), "EN");
  EXPECT_EQ(noFile.EqualError(), 0.0);
  EXPECT_FALSE(noFile.DriveKnown());

  std::string path = folder_.File("no-drives.xml");
  test::WriteAll(path, "<?xml version=\"1.0\"?><db><languages><EN/></languages></db>");
  TSmartDrive noDatabase;
  noDatabase.SetHealthCalculationMethod(hcm_database);
  Read(noDatabase, path, "EN");
  EXPECT_EQ(noDatabase.EqualError(), -1.0);
  EXPECT_EQ(noDatabase.Manufacturer(), "Unbekannter Hersteller");
  EXPECT_FALSE(noDatabase.DriveKnown());
}

// No method is set here, so the manufacturer given beforehand survives loading and the matching
// results keep their initial values.
TEST_F(AttributeDatabaseTest, SimpleMethodNeverTouchesTheMatchingProperties) {
  TSmartDrive drive;
  drive.SetManufacturer("Mine");
  Read(drive, test::FixturePath("attributes.xml"), "EN");
  EXPECT_EQ(drive.Manufacturer(), "Mine");
  EXPECT_EQ(drive.EqualsDrive(), "");
  EXPECT_FALSE(drive.DriveKnown());
  EXPECT_EQ(drive.EqualError(), 0.0);
}

TEST_F(AttributeDatabaseTest, EqualErrorIsTheDistanceToAnEntrysMaxima) {
  TSmartDrive drive;
  Read(drive, "", "EN", "M", "F",
       SectorText(DataSector({{1, 1, 0, 97, 97, {}}, {3, 1, 0, 253, 253, {}}})));
  // The drive has 97 for attribute 1 and 253 for attribute 3. Against 100 and 253, the distance is
  // sqrt(3 * 3 + 0) = 3. A maximum of 96, below the value 97, gives -1. Attribute 7 is absent from
  // the drive and adds nothing.
  const std::pair<const char*, double> cases[] = {
      {"1=100;3=253;", 3.0}, {"1=100 3=253", 3.0}, {"3=253;", 0.0},       {"", 0.0},
      {"1=96;3=253;", -1.0}, {"1=x;", 156.0},      {"7=100;1=100;", 3.0},
  };
  for (auto [defaults, expected] : cases) {
    EXPECT_DOUBLE_EQ(TSmartDriveTestAccess::EqualError(drive, defaults), expected) << defaults;
  }
}

TEST(SplitDefaults, PairsClosedBySemicolonsOrSeparatedByBlanks) {
  // The four entries are 1, 3, 9 and 12; the empty piece between ";;" is dropped, and "12" with no
  // "=" has an empty value.
  TDefaultsList list = SplitDefaults("1=100;3=253; 9=x 12;;");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(DefaultFor(list, "3"), "253");
  EXPECT_EQ(DefaultFor(list, "9"), "x");
  EXPECT_EQ(DefaultFor(list, "12"), "");
  // A key that is not listed gives the same empty result as one listed with no value.
  EXPECT_EQ(DefaultFor(list, "4"), "");
}

}  // namespace
}  // namespace kalvex

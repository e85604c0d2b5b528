// Product constants, program folders, the language list and value, the AID suffix
// and the product web page.

#include <gtest/gtest.h>

#include "desktop/maker_hosts.h"
#include "desktop/product_constants.h"
#include "desktop/product_website.h"
#include "desktop/program_paths.h"
#include "desktop/program_language.h"
#include "desktop_test_support.h"
#include "platform/registry/registry.h"
#include "platform/system/process_start.h"
#include "platform/system/program_folder.h"
#include "service/service_config.h"

namespace kalvex {
namespace {

// Fixture for tests that read or write the language and AID values. The language value is named
// after the program file, so SetUp pins that name to a fixed path. home_ gives each test the
// scratch desktop home that test::ScopedDesktopHome sets up.
class ProgramAt : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFileNameForTesting("/opt/kalvex/TELMORA_KALVEX"); }
  // The plain TESTs below expect the real executable's name and the default maker servers, so
  // TearDown clears both overrides.
  void TearDown() override {
    SetProgramFileNameForTesting("");
    unsetenv("KALVEX_MAKER_HOST");
  }
  // Writes the language under kLocalesKey in the given hive, with the program file name as the
  // value name. An ASSERT in this void helper ends only the helper.
  static void StoreLanguage(HKEY root, const std::string& code) {
    TRegistry reg(root);
    ASSERT_TRUE(reg.OpenKey(kLocalesKey, true));
    reg.WriteString(ProgramFileName(), code);
  }
  // The AID is a text value named "AID" under the product key of the machine hive; GetAIDParam
  // reads it from there.
  static void StoreAid(const std::string& aid) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(GetProductRegPath(), true));
    reg.WriteString("AID", aid);
  }
  test::ScopedDesktopHome home_;
};

TEST(ProductConstants, AreTheProductsTexts) {
  EXPECT_EQ(GetProductTitle(), "TELMORA KALVEX");
  EXPECT_EQ(GetProductID(), "ORVANTA_KALVEX_PRO");
  EXPECT_EQ(GetProductVersion(), "100");
  EXPECT_EQ(GetProductRegPath(), "\\Software\\Orvanta\\TELMORA\\KALVEX\\");
}

// ExePath ends in a slash, because the executable's bare name is appended directly.
TEST(ProgramPaths, AreTheRunningExecutablesFolderAndItsDataFolder) {
  EXPECT_EQ(ProgramFileName(), ProgramPath());
  EXPECT_EQ(ExePath() + "desktop_product_language_test", ProgramFileName());
  EXPECT_EQ(DataPath(), ExePath() + "Data/");
}

// Case is ignored only for the five listed codes. "pt", an empty code and the three-letter "DEU"
// all fall back to index 0, English.
TEST(Languages, CodeToIndexIgnoresAsciiCaseAndFallsBackToEnglish) {
  const std::pair<const char*, int> cases[] = {{"EN", 0}, {"De", 1}, {"fr", 2}, {"iT", 3},
                                               {"es", 4}, {"pt", 0}, {"", 0},   {"DEU", 0}};
  for (const auto& [code, index] : cases) EXPECT_EQ(LanguageCodeToIndex(code), index) << code;
}

// An index inside 0..4 writes the upper-case code. Any index outside, such as 5 or -1, leaves the
// caller's text unchanged.
TEST(Languages, IndexToCodeLeavesTheCodeAloneOutsideTheList) {
  const std::pair<int, const char*> cases[] = {
      {0, "EN"}, {1, "DE"}, {4, "ES"}, {5, "keep"}, {-1, "keep"}};
  for (const auto& [index, expected] : cases) {
    std::string code = "keep";
    LanguageIndexToCode(index, code);
    EXPECT_EQ(code, expected) << index;
  }
}

// The "stale" entry is gone afterwards, so the list is cleared before the five names are added.
TEST(Languages, ListHoldsTheNamesInIndexOrderAndIsClearedFirst) {
  QStringList list{"stale"};
  FillLanguageList(list);
  EXPECT_EQ(list, QStringList({"English", "German", "French", "Italian", "Spanish"}));
}

// Lookup order: the user's value, then the machine's, then "EN". The machine's "DE" is used until
// the user saves "FR", and after that it is still stored.
TEST_F(ProgramAt, LanguageOfTheUserWinsOverTheMachinesAndDefaultsToEnglish) {
  EXPECT_EQ(LoadUILanguage(), "EN");
  StoreLanguage(HKEY_LOCAL_MACHINE, "DE");
  EXPECT_EQ(LoadUILanguage(), "DE");
  SaveUILanguage("FR");
  EXPECT_EQ(LoadUILanguage(), "FR");
  TRegistry machine(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(kLocalesKey, false));
  EXPECT_EQ(machine.ReadString(ProgramFileName()), "DE");  // saving touches the user's hive only
}

// The stored code is returned as written, with no check against the list. Because the value is
// named by the program path, moving the program finds nothing and falls back to "EN".
TEST_F(ProgramAt, LanguageIsReturnedAsStoredAndTiedToTheProgramsPath) {
  SaveUILanguage("xx-unknown");
  EXPECT_EQ(LoadUILanguage(), "xx-unknown");
  SetProgramFileNameForTesting("/home/user/moved/TELMORA_KALVEX");
  EXPECT_EQ(LoadUILanguage(), "EN");
}

// A value that is not text counts as absent, so the machine's value or "EN" is used. Saving then
// overwrites the number with text.
TEST_F(ProgramAt, LanguageValueThatIsNoTextCountsAsNone) {
  TRegistry user(HKEY_CURRENT_USER);
  ASSERT_TRUE(user.OpenKey(kLocalesKey, true));
  user.WriteInteger(ProgramFileName(), 7);
  EXPECT_EQ(LoadUILanguage(), "EN");
  StoreLanguage(HKEY_LOCAL_MACHINE, "IT");
  EXPECT_EQ(LoadUILanguage(), "IT");
  SaveUILanguage("ES");  // replaces the number
  EXPECT_EQ(LoadUILanguage(), "ES");
}

// The suffix is empty until the key exists, holds an "AID" value, and that value is text. Reserved
// characters are percent-encoded: space %20, & %26, = %3D, + %2B.
TEST_F(ProgramAt, AidSuffixNeedsTheKeyAndATextValue) {
  EXPECT_EQ(GetAIDParam(GetProductRegPath()), "");
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(GetProductRegPath(), true));
  EXPECT_EQ(GetAIDParam(GetProductRegPath()), "");
  reg.WriteInteger("AID", 4711);
  EXPECT_EQ(GetAIDParam(GetProductRegPath()), "");
  StoreAid("4711");
  EXPECT_EQ(GetAIDParam(GetProductRegPath()), "&AID=4711");
  StoreAid("a b&c=d+e");
  EXPECT_EQ(GetAIDParam(GetProductRegPath()), "&AID=a%20b%26c%3Dd%2Be");
}

// Each "%" in the AID becomes %25, so "50%s%d" turns into 50%25s%25d rather than being read as a
// format.
TEST_F(ProgramAt, WebsiteAddressCarriesLanguageProductAndTheEncodedAid) {
  EXPECT_EQ(ProductWebsiteAddress(),
            "https://www.orvanta.com/?lang=EN&productid=ORVANTA_KALVEX_PRO");
  SaveUILanguage("DE");
  StoreAid("50%s%d");
  EXPECT_EQ(ProductWebsiteAddress(),
            "https://www.orvanta.com/?lang=DE&productid=ORVANTA_KALVEX_PRO&AID=50%25s%25d");
}

// One host:port replaces both the website and the update server, over plain http. An empty value
// counts as unset, so the https update server comes back.
TEST_F(ProgramAt, MakerHostFromTheEnvironmentReplacesEveryMakerServer) {
  setenv("KALVEX_MAKER_HOST", "127.0.0.1:8931", 1);
  EXPECT_EQ(ProductWebsiteBase(), "http://127.0.0.1:8931");
  EXPECT_EQ(UpdateServerBase(), "http://127.0.0.1:8931");
  EXPECT_EQ(ProductWebsiteAddress(), "http://127.0.0.1:8931/?lang=EN&productid=ORVANTA_KALVEX_PRO");
  setenv("KALVEX_MAKER_HOST", "", 1);
  EXPECT_EQ(UpdateServerBase(), "https://update.orvanta.com");
}

// The apostrophe is encoded as %27 and the space as %20. The recorded command line splits back
// into exactly two words: the opener and the address.
TEST_F(ProgramAt, WebsiteOpensThroughTheShellsOpenVerb) {
  StoreAid("it's 100%");
  test::RecordingStarter starter;
  OpenProductWebsite(starter);
  ASSERT_EQ(starter.started.size(), 1u);
  auto words = SplitCommandLine(starter.started[0]);
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(*words, (std::vector<std::string>{
                        "xdg-open",
                        "https://www.orvanta.com/?lang=EN&productid=ORVANTA_KALVEX_PRO"
                        "&AID=it%27s%20100%25"}));
}

}  // namespace
}  // namespace kalvex

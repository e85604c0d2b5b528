// The desktop settings: its own values in the registry, the autostart entry, and
// the service's settings relayed through a scripted service.

#include <gtest/gtest.h>

#include "platform/text/password_digest.h"

#include <filesystem>

#include "desktop/global_config_main.h"
#include "desktop/product_constants.h"
#include "desktop/program_paths.h"
#include "desktop_test_support.h"
#include "fake_kalvex_svc.h"
#include "platform/registry/registry.h"
#include "platform/shell/autostart_list.h"

namespace kalvex {
namespace {

std::string Stored(const std::string& name) {
  TRegistry reg(HKEY_CURRENT_USER);
  if (!reg.OpenKey(GetProductRegPath(), false)) return "<no key>";
  return reg.ValueExists(name) ? reg.ReadString(name) : "<none>";
}

class DesktopSettings : public ::testing::Test {
 protected:
  // The program path contains a space, which the autostart test expects to see quoted in the Exec
  // line.
  void SetUp() override { SetProgramFileNameForTesting("/opt/kalvex app/TELMORA_KALVEX"); }
  void TearDown() override {
    ReleaseGlobalConfig();
    SetProgramFileNameForTesting("");
  }
  // Creates the key when it is missing; a failed ASSERT only ends this helper, not the test.
  static void Store(const std::string& name, const std::string& text) {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(GetProductRegPath(), true));
    reg.WriteString(name, text);
  }
  test::ScopedDesktopHome home_;
  test::FakeService service_;
};

TEST_F(DesktopSettings, FirstStartKeepsDefaultsAndTheEndWritesAllSeven) {
  // No fake service is installed here, so only the registry-backed values are involved.
  CreateGlobalConfig();
  TGlobalConfigMain& config = GlobalConfig();
  EXPECT_FALSE(config.ShowGuardOnTop());
  EXPECT_EQ(config.VisibleDrives(), "all");
  EXPECT_TRUE(config.SubmitLog());
  EXPECT_EQ(config.Transparenz(), 20);
  EXPECT_TRUE(config.UseScrollLock());
  EXPECT_TRUE(config.ShowWelcome());
  EXPECT_FALSE(config.AutoStartWithWindows());
  ReleaseGlobalConfig();
  EXPECT_FALSE(GlobalConfigExists());
  // These are read after ReleaseGlobalConfig, which writes all seven as text, with booleans as
  // True or False.
  const std::pair<const char*, const char*> expected[] = {
      {"ShowGuardOnTop", "False"}, {"AutoStartWithWindows", "False"},
      {"VisibleDrives", "all"},    {"SubmitLog", "True"},
      {"Transparenz", "20"},       {"UseScrollLock", "True"},
      {"ShowWelcome", "True"}};
  for (const auto& [name, text] : expected) EXPECT_EQ(Stored(name), text) << name;
}

TEST_F(DesktopSettings, StoredValuesLoadAndARejectedOneLosesNothingElse) {
  Store("AutoStartWithWindows", "False");
  Store("ShowGuardOnTop", "maybe");  // rejected; the others still load
  Store("ShowWelcome", "False");
  Store("Transparenz", "75");
  Store("VisibleDrives", "0,2");
  {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(GetProductRegPath(), false));
    // SubmitLog therefore falls back to its default of True.
    reg.WriteInteger("SubmitLog", 0);  // no text: rejected as well
  }
  CreateGlobalConfig();
  EXPECT_TRUE(GlobalConfig().SubmitLog());
  EXPECT_FALSE(GlobalConfig().ShowGuardOnTop());
  EXPECT_FALSE(GlobalConfig().ShowWelcome());
  EXPECT_EQ(GlobalConfig().Transparenz(), 75);
  EXPECT_EQ(GlobalConfig().VisibleDrives(), "0,2");
  ReleaseGlobalConfig();
  EXPECT_EQ(Stored("Transparenz"), "75");
  // What the user stored stays as it was until the setting is changed.
  EXPECT_EQ(Stored("ShowGuardOnTop"), "maybe");
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(GetProductRegPath(), false));
  // The integer SubmitLog also survives the release untouched.
  EXPECT_EQ(reg.ReadInteger("SubmitLog"), 0);
}

TEST_F(DesktopSettings, AutostartTrueRewritesTheEntryForTheCurrentFolder) {
  Store("AutoStartWithWindows", "True");
  CreateGlobalConfig();
  // The entry lives under the test home's config/autostart folder and is named after the product
  // title.
  const std::string entry = XdgAutostartList::EntryFile(GetProductTitle());
  EXPECT_EQ(entry, home_.Folder().Path() + "config/autostart/TELMORA KALVEX.desktop");
  // The Exec path is quoted because the program folder contains a space.
  EXPECT_NE(test::ReadTextFile(entry).find("\nExec=\"/opt/kalvex app/varoruzeri\"\n"),
            std::string::npos);
  EXPECT_TRUE(GlobalConfig().AutoStartWithWindows());
  GlobalConfig().SetAutoStartWithWindows(false);
  // Turning autostart off deletes the entry at once, while the registry value changes only at
  // release.
  EXPECT_FALSE(std::filesystem::exists(entry));
  ReleaseGlobalConfig();
  EXPECT_EQ(Stored("AutoStartWithWindows"), "False");
}

// Every relayed read or write opens and releases its own connection, so the six accesses below
// give six connections and six releases.
TEST_F(DesktopSettings, RelayedSettingsGoToTheServiceOnEveryAccess) {
  test::ScopedFakeService fake(service_);
  TGlobalConfigMain config;
  // The value 60 comes from the fake's default thresholds table.
  EXPECT_EQ(config.Critical_Threshold_Temp(), 60);
  config.SetWarning_Threshold_Perf(55);
  // Warning_Threshold_Perf is written to thresholds[1][0].
  EXPECT_EQ(service_.thresholds[1][0], 55);
  EXPECT_EQ(config.Warning_Threshold_Perf(), 55);
  EXPECT_EQ(config.UpdateInterval(), 300000);
  config.SetActionXML("<rules/>");
  EXPECT_EQ(config.ActionXML(), "<rules/>");
  EXPECT_EQ(service_.connections, 6);
  EXPECT_EQ(service_.released, 6);
}

TEST_F(DesktopSettings, RemoteMonitorChangesKeepWhatTheyDoNotChange) {
  test::ScopedFakeService fake(service_);
  service_.webActive = true;
  service_.webPort = 8080;
  TGlobalConfigMain config;
  // Changing the port reads the status first and keeps the monitor's active state; it sends an
  // empty password so the stored one stays.
  config.SetPort(9090);
  EXPECT_TRUE(service_.webActive);
  EXPECT_EQ(service_.webPasswordSent, "");  // empty: the stored password stays
  config.SetRemoteActive(false);
  // Switching the monitor off keeps the port that was set before.
  EXPECT_EQ(service_.webPort, 9090);
  // No password is set in the fake yet, so this reads empty; once one is set it reads "SET" rather
  // than the digest.
  EXPECT_EQ(config.RemotePassword(), "");
  // An empty password is still sent as a digest, not as an empty string, and so it counts as set.
  config.SetRemotePassword("");
  EXPECT_EQ(service_.webPasswordSent, "D495655882F9D46F63A4F23FEACB0C09");  // MD5 of ""
  EXPECT_EQ(config.RemotePassword(), "SET");
  EXPECT_FALSE(config.RemoteActive());
  EXPECT_EQ(config.Port(), 9090);
}

TEST_F(DesktopSettings, PasswordDigestIsTheOneTheServiceChecks) {
  EXPECT_EQ(RemotePasswordDigest("abc"), "90DAD17FCFF9DC007EECF3757E79146E");
  // "ä" is one byte (0xE4) in Windows-1252.
  EXPECT_EQ(RemotePasswordDigest("\xC3\xA4"), "C1C50723DC95FBBC1CED1CD3217FF8B0");
  // Letters outside Windows-1252 count by their UTF-8 bytes, never as "?".
  EXPECT_NE(RemotePasswordDigest("\xD0\x96"), RemotePasswordDigest("?"));
  // Such text digests the same as the plain PasswordDigest of its bytes.
  EXPECT_EQ(RemotePasswordDigest("\xD0\x96"), PasswordDigest("\xD0\x96"));
}

TEST_F(DesktopSettings, UnreachableServiceGivesNeutralValuesAndIgnoresWrites) {
  test::ScopedFakeService refusing(service_, true);
  TGlobalConfigMain config;
  // A refused connection reads zero, false or empty text, and the writes below return without
  // throwing.
  EXPECT_EQ(config.Warning_Threshold_Health(), 0);
  EXPECT_EQ(config.Port(), 0);
  EXPECT_FALSE(config.RemoteActive());
  EXPECT_EQ(config.RemotePassword(), "");
  EXPECT_EQ(config.ActionXML(), "");
  EXPECT_NO_THROW(config.SetUpdateInterval(1000));
  EXPECT_NO_THROW(config.SetLanguage("DE"));
}

TEST_F(DesktopSettings, RefusedReadsAreNeutralButRefusedWritesRaise) {
  test::ScopedFakeService fake(service_);
  service_.rules = "<secret/>";
  service_.failures = {{"LoadRuleXML", E_ACCESSDENIED}, {"SaveRuleXML", E_ACCESSDENIED}};
  TGlobalConfigMain config;
  // A denied read gives empty text instead of the stored rules, while the denied write raises.
  EXPECT_EQ(config.ActionXML(), "");
  EXPECT_THROW(config.SetActionXML("<rules/>"), EOleException);
}

TEST_F(DesktopSettings, OtherFailedResultsRaiseAndReleaseTheConnection) {
  test::ScopedFakeService fake(service_);
  service_.failures = {{"GetThreshold", E_INVALIDARG}, {"SetThreshold", E_FAIL}};
  TGlobalConfigMain config;
  // Failures other than a refused connection or denied access raise on reads as well as writes.
  EXPECT_THROW(config.Critical_Threshold_Health(), EOleException);
  EXPECT_THROW(config.SetCritical_Threshold_Health(1), EOleException);
  // Each connection was released even though the accessors threw.
  EXPECT_EQ(service_.released, service_.connections);
}

}  // namespace
}  // namespace kalvex

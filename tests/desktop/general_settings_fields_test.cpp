// The general settings dialog's decisions: interval and port limits, what it
// reads, and the order and extent of what it applies.

#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/general_settings_fields.h"
#include "desktop/global_config_main.h"
#include "desktop/program_paths.h"
#include "desktop/program_language.h"
#include "desktop/settings_service_check.h"
#include "platform/base/errors.h"
#include "desktop_test_support.h"
#include "fake_kalvex_svc.h"

namespace kalvex {
namespace {

// The cases pin truncation to whole minutes followed by clamping into 1..60. 300000 ms gives 5 and
// 119999 ms drops to 1. 3659999 ms truncates to 60. Zero, negative values, a day and INT32_MAX all
// land on a limit.
TEST(GeneralSettingsFields, IntervalInWholeMinutesWithinOneToSixty) {
  const std::pair<int32_t, int> cases[] = {
      {300000, 5},   {90000, 1},    {30000, 1},     {0, 1},      {-120000, 1},
      {3600000, 60}, {3659999, 60}, {86400000, 60}, {119999, 1}, {INT32_MAX, 60}};
  for (const auto& [ms, minutes] : cases) EXPECT_EQ(IntervalMinutesOf(ms), minutes) << ms;
}

// Out-of-range input takes the nearer limit; the 2^40 case shows that a value beyond 32 bits
// clamps to the upper limit.
TEST(GeneralSettingsFields, NumberBoxesTakeTheNearestLimit) {
  EXPECT_EQ(ClampToLimits(0, kRemotePortMin, kRemotePortMax), 1);
  EXPECT_EQ(ClampToLimits(70000, kRemotePortMin, kRemotePortMax), 65535);
  EXPECT_EQ(ClampToLimits(int64_t{1} << 40, 1, 60), 60);
  EXPECT_EQ(ClampToLimits(27018, kRemotePortMin, kRemotePortMax), 27018);
}

TEST(GeneralSettingsFields, UrlShowsTheComputersOwnName) {
  char host[256] = {};
  // The buffer starts zeroed and one byte is held back, so the name stays terminated even if
  // gethostname truncates it.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(ComputerNetworkName(), host);
  EXPECT_EQ(RemoteMonitorUrl("box", 27018), "http://box:27018");
}

TEST(GeneralSettingsFields, PasswordsCompareExactly) {
  TGeneralSettingsFields f;
  // Two empty fields match, and the comparison is case-sensitive.
  EXPECT_TRUE(GeneralPasswordsMatch(f));
  f.Password = "Secret";
  f.Password2 = "secret";
  EXPECT_FALSE(GeneralPasswordsMatch(f));
  f.Password2 = "Secret";
  EXPECT_TRUE(GeneralPasswordsMatch(f));
  EXPECT_EQ(GeneralPasswordMismatchText(),
            "The passwords, you've entered for the Remote Monitor are not equal!");
}

TEST(GeneralSettingsFields, LanguageBoxListsTheFiveLanguages) {
  // The list order is the LanguageIndex order: the service tests expect index 3 to save "IT" and
  // "es" to load as 4.
  EXPECT_EQ(LanguageBoxItems(), (QStringList{"English", "German", "French", "Italian", "Spanish"}));
}

// Members are built in declaration order, so fake_ is created after the service_ it refers to and
// destroyed before it. The program path is set before CreateGlobalConfig and cleared after
// ReleaseGlobalConfig.
class GeneralSettingsService : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFileNameForTesting("/opt/kalvex/TELMORA_KALVEX");
    CreateGlobalConfig();
  }
  void TearDown() override {
    ReleaseGlobalConfig();
    SetProgramFileNameForTesting("");
  }
  TGeneralSettingsFields Changed() {
    TGeneralSettingsFields f;
    f.IntervalMinutes = 7;
    f.LanguageIndex = 3;
    f.RemoteActive = true;
    f.RemotePort = 28080;
    f.Password = f.Password2 = "pa<ss>\"wörd";
    return f;
  }
  test::ScopedDesktopHome home_;
  test::FakeService service_;
  test::ScopedFakeService fake_{service_};
};

TEST_F(GeneralSettingsService, ReadsWhatTheServiceAndTheProgramKeep) {
  service_.webActive = true;
  service_.webPasswordSet = true;
  service_.webPort = 99999;  // outside a port's range: the nearest limit
  SaveUILanguage("es");
  const TGeneralSettingsFields f = LoadGeneralSettings();
  // The value 5 comes from the fake's fixed interval of 300000 ms.
  EXPECT_EQ(f.IntervalMinutes, 5);
  // The stored code "es" matches Spanish even in lower case; a code not in the list, such as "PT"
  // below, falls back to index 0.
  EXPECT_EQ(f.LanguageIndex, 4);
  EXPECT_TRUE(f.RemoteActive);
  EXPECT_EQ(f.RemotePort, 65535);
  // The URL is built from the clamped port, not the stored one.
  EXPECT_EQ(f.Url, "http://" + ComputerNetworkName() + ":65535");
  // The password fields load empty even though the service reports that a password is set.
  EXPECT_EQ(f.Password, "");
  EXPECT_EQ(f.Password2, "");
  SaveUILanguage("PT");
  EXPECT_EQ(LoadGeneralSettings().LanguageIndex, 0);
}

// Each of the three web-interface steps reads the status before writing, so every write carries
// what the step before it left; the language and the interval are applied after them.
TEST_F(GeneralSettingsService, AppliesInItsOrder) {
  service_.calls.clear();
  ApplyGeneralSettings(Changed());
  const std::vector<std::string> expected = {
      "GetWebInterfaceStatus", "ActivateWebInterface",  // port
      "GetWebInterfaceStatus", "ActivateWebInterface",  // password
      "GetWebInterfaceStatus", "ActivateWebInterface",  // switch
      "SetLanguage",           "SetUpdateInterval"};
  EXPECT_EQ(service_.calls, expected);
  EXPECT_EQ(service_.webPort, 28080);
  EXPECT_TRUE(service_.webActive);
  EXPECT_EQ(service_.webPasswordSent, "");  // the last call keeps the stored password
  EXPECT_TRUE(service_.webPasswordSet);
  // LanguageIndex 3 from Changed is saved as "IT".
  EXPECT_EQ(LoadUILanguage(), "IT");
}

TEST_F(GeneralSettingsService, EmptyPasswordKeepsTheStoredOne) {
  TGeneralSettingsFields f = Changed();
  f.Password = f.Password2 = "";
  ApplyGeneralSettings(f);
  // With no password the password step is skipped, which leaves two read-then-write pairs, and the
  // fake never marks a password as set.
  EXPECT_EQ(service_.Count("ActivateWebInterface"), 2);
  EXPECT_FALSE(service_.webPasswordSet);
}

TEST_F(GeneralSettingsService, RefusedUserChangesNothing) {
  // The first write is refused, so applying throws at that point and nothing after it runs,
  // including saving the UI language.
  service_.failures["ActivateWebInterface"] = E_ACCESSDENIED;
  SaveUILanguage("FR");
  EXPECT_THROW(ApplyGeneralSettings(Changed()), EOleException);
  EXPECT_EQ(service_.Count("ActivateWebInterface"), 1);
  EXPECT_EQ(service_.Count("SetLanguage"), 0);
  EXPECT_EQ(service_.Count("SetUpdateInterval"), 0);
  EXPECT_EQ(LoadUILanguage(), "FR");
}

// A service that drops the connection during a read has given no values either:
// loading raises instead of showing neutral ones that OK would write back.
TEST_F(GeneralSettingsService, DroppedReadRaisesUnreachable) {
  for (const char* method : {"GetWebInterfaceStatus", "GetUpdateInterval"}) {
    // The map is replaced on each pass, so only one method fails at a time.
    service_.failures = {{method, RPC_E_DISCONNECTED}};
    try {
      LoadGeneralSettings();
      ADD_FAILURE() << "loaded with " << method << " dropped";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), ServiceUnreachableText()) << method;
    }
  }
}

// Without a service there are no values to show: loading raises instead of giving
// port 1, the monitor off and one minute; writes still do nothing.
TEST(GeneralSettingsUnreachable, LoadRaisesAndWritesDoNothing) {
  // home and service are declared before refusing so that they outlive the factory it installs.
  test::ScopedDesktopHome home;
  test::FakeService service;
  test::ScopedFakeService refusing(service, true);
  CreateGlobalConfig();
  try {
    LoadGeneralSettings();
    ADD_FAILURE() << "loaded without a service";
  } catch (const Exception& e) {
    EXPECT_EQ(e.what(), ServiceUnreachableText());
  }
  // With the connection refused, applying default fields must return without throwing.
  ApplyGeneralSettings(TGeneralSettingsFields{});
  ReleaseGlobalConfig();
}

}  // namespace
}  // namespace kalvex

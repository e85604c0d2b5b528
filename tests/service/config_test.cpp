// The service configuration: defaults, registry storage and the language value.

#include <gtest/gtest.h>

#include "platform/base/debug_output.h"
#include "platform/registry/registry.h"
#include "service/service_config.h"
#include "service/service_folder.h"
#include "service_test_support.h"

namespace kalvex {
namespace {

// One expected registry value: its name and the exact text stored for it.
struct StoredValue {
  const char* name;
  const char* text;
};

class ServiceConfigTest : public ::testing::Test {
 protected:
  // The test's own ReleaseServiceConfig calls have usually cleared the configuration already, so
  // the destructor releases it only if it still exists.
  ~ServiceConfigTest() override {
    if (ServiceConfigExists()) ReleaseServiceConfig();
  }

  // EXPECT rather than ASSERT, because fatal assertions cannot be used in a function that returns
  // a value. A missing key or value fails the test, but the read still goes ahead.
  static std::string ReadServiceValue(const std::string& name) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.OpenKey(kServiceConfigKey, false));
    EXPECT_TRUE(reg.ValueExists(name)) << name;
    return reg.ReadString(name);
  }
  // Unlike ReadServiceValue, a missing key or value is an answer here and not a test failure.
  static bool HasServiceValue(const std::string& name) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    return reg.OpenKey(kServiceConfigKey, false) && reg.ValueExists(name);
  }
  static void WriteServiceValue(const std::string& name, const std::string& text) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kServiceConfigKey, true));
    reg.WriteString(name, text);
  }
  // The language is kept apart from the other settings, under kLocalesKey, in a value named after
  // the service program file. The function returns false when either the key or the value is
  // missing.
  static bool LocaleValue(std::string& text) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(kLocalesKey, false) || !reg.ValueExists(ServiceProgramFileName())) {
      return false;
    }
    text = reg.ReadString(ServiceProgramFileName());
    return true;
  }

  test::ScopedRegistry registry_;
};

// On an empty registry, the first start creates the settings key and takes the defaults. All
// eleven values are written only when ReleaseServiceConfig saves them.
TEST_F(ServiceConfigTest, FirstStartTakesDefaultsAndStoresAllElevenValuesAtTheEnd) {
  CreateServiceConfig();
  EXPECT_TRUE(TRegistry(HKEY_LOCAL_MACHINE).KeyExists(kServiceConfigKey));
  TGlobalConfigService& config = ServiceConfig();
  EXPECT_EQ(config.Warning_Threshold_Health(), 80);
  EXPECT_EQ(config.Critical_Threshold_Health(), 40);
  EXPECT_EQ(config.Warning_Threshold_Perf(), 70);
  EXPECT_EQ(config.Critical_Threshold_Perf(), 30);
  EXPECT_EQ(config.Warning_Threshold_Temp(), 50);
  EXPECT_EQ(config.Critical_Threshold_Temp(), 70);
  EXPECT_EQ(config.ThreadUpdateInterval(), 300000);
  EXPECT_EQ(config.GetLanguage(), "EN");
  EXPECT_EQ(config.WebInterfacePW(), "");
  EXPECT_FALSE(config.WebInterfaceActive());
  EXPECT_EQ(config.WebInterfacePort(), 27018);
  EXPECT_EQ(config.RegRootKey(), HKEY_LOCAL_MACHINE);

  // A rules file name set before the release is cleared by the release.
  SetRulesFileName("/somewhere/rules.xml");
  ReleaseServiceConfig();
  EXPECT_FALSE(ServiceConfigExists());
  EXPECT_EQ(RulesFileName(), "");
  // Booleans are stored as the words True and False, and numbers as decimal text.
  const StoredValue expected[] = {
      {"Warning_Threshold_Health", "80"},
      {"Critical_Threshold_Health", "40"},
      {"Warning_Threshold_Perf", "70"},
      {"Critical_Threshold_Perf", "30"},
      {"Warning_Threshold_Temp", "50"},
      {"Critical_Threshold_Temp", "70"},
      {"ThreadUpdateInterval", "300000"},
      {"Language", "EN"},
      {"WebInterfacePW", ""},
      {"WebInterfaceActive", "False"},
      {"WebInterfacePort", "27018"},
  };
  for (const StoredValue& value : expected) EXPECT_EQ(ReadServiceValue(value.name), value.text);
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kServiceConfigKey, false));
  // The count check shows that nothing beyond these eleven values is written.
  EXPECT_EQ(reg.GetValueNames().size(), std::size(expected));
}

TEST_F(ServiceConfigTest, StoredValuesComeBackAtTheNextStart) {
  CreateServiceConfig();
  TGlobalConfigService& config = ServiceConfig();
  config.SetWarning_Threshold_Health(91);
  // Negative values, including an interval of -1, are stored and read back unchanged. Neither
  // direction applies a range check.
  config.SetCritical_Threshold_Health(-5);
  config.SetWarning_Threshold_Perf(66);
  config.SetCritical_Threshold_Perf(25);
  config.SetWarning_Threshold_Temp(45);
  config.SetCritical_Threshold_Temp(61);
  config.SetThreadUpdateInterval(-1);
  config.SetWebInterfacePW("5F4DCC3B5AA765D61D8327DEB882CF99");
  config.SetWebInterfaceActive(true);
  config.SetWebInterfacePort(8080);
  // SaveToRegistry writes at once, without waiting for the release.
  config.SaveToRegistry();
  EXPECT_EQ(ReadServiceValue("WebInterfaceActive"), "True");
  ReleaseServiceConfig();

  CreateServiceConfig();
  TGlobalConfigService& again = ServiceConfig();
  EXPECT_EQ(again.Warning_Threshold_Health(), 91);
  EXPECT_EQ(again.Critical_Threshold_Health(), -5);
  EXPECT_EQ(again.Warning_Threshold_Perf(), 66);
  EXPECT_EQ(again.Critical_Threshold_Perf(), 25);
  EXPECT_EQ(again.Warning_Threshold_Temp(), 45);
  EXPECT_EQ(again.Critical_Threshold_Temp(), 61);
  EXPECT_EQ(again.ThreadUpdateInterval(), -1);
  EXPECT_EQ(again.WebInterfacePW(), "5F4DCC3B5AA765D61D8327DEB882CF99");
  EXPECT_TRUE(again.WebInterfaceActive());
  EXPECT_EQ(again.WebInterfacePort(), 8080);
}

// SetLanguage writes the locale value immediately, but the copy named Language under the settings
// key appears only when the configuration is released.
TEST_F(ServiceConfigTest, LanguageLivesInTheLocaleValueNamedAfterTheProgram) {
  CreateServiceConfig();
  std::string text;
  // A fresh start writes no locale value until SetLanguage is called.
  EXPECT_FALSE(LocaleValue(text));
  ServiceConfig().SetLanguage("fr");  // unchecked, unchanged
  ASSERT_TRUE(LocaleValue(text));
  EXPECT_EQ(text, "fr");
  EXPECT_EQ(ServiceConfig().GetLanguage(), "fr");
  // The setter alone does not save the other settings.
  EXPECT_FALSE(HasServiceValue("Language"));
  ReleaseServiceConfig();
  EXPECT_EQ(ReadServiceValue("Language"), "fr");
}

TEST_F(ServiceConfigTest, StoredLanguageCopyIsWrittenBackIntoTheLocaleValueAtStart) {
  // The stored copy (DE) wins over an existing locale value (EN): the start writes it back into
  // the locale value.
  WriteServiceValue("Language", "DE");
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kLocalesKey, true));
    reg.WriteString(ServiceProgramFileName(), "EN");
  }
  CreateServiceConfig();
  std::string text;
  ASSERT_TRUE(LocaleValue(text));
  EXPECT_EQ(text, "DE");
}

// A value that does not parse is logged once and skipped. The values loaded after it still take
// effect, and the release saves nothing over what the user stored.
TEST_F(ServiceConfigTest, RejectedStoredTextIsReportedSkippedAndKept) {
  // Values load in name order: Warning_Threshold_Health, WebInterfaceActive, WebInterfacePort,
  // WebInterfacePW.
  WriteServiceValue("Warning_Threshold_Health", "99");
  WriteServiceValue("WebInterfaceActive", "yes");
  WriteServiceValue("WebInterfacePort", "8080");
  WriteServiceValue("WebInterfacePW", "0123456789ABCDEF0123456789ABCDEF");
  test::EventLogCapture eventLog;
  CreateServiceConfig();
  ASSERT_TRUE(ServiceConfigExists());
  EXPECT_EQ(ServiceConfig().Warning_Threshold_Health(), 99);
  // The default false stays in effect, but the stored text "yes" is kept as it is.
  EXPECT_FALSE(ServiceConfig().WebInterfaceActive());
  EXPECT_EQ(ServiceConfig().WebInterfacePort(), 8080);
  EXPECT_EQ(ServiceConfig().WebInterfacePW(), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(
      eventLog.Entries(),
      (std::vector<std::string>{
          std::string("TELMORAKALVEXSVC: Settings under HKEY_LOCAL_MACHINE\\") + kServiceConfigKey +
          ": The stored value WebInterfaceActive = \"yes\" was skipped: Not a valid "
          "value for this type"}));
  // The save at the end of the run overwrites nothing the user stored.
  ReleaseServiceConfig();
  EXPECT_EQ(ReadServiceValue("WebInterfaceActive"), "yes");
  EXPECT_EQ(ReadServiceValue("WebInterfacePort"), "8080");
  EXPECT_EQ(ReadServiceValue("WebInterfacePW"), "0123456789ABCDEF0123456789ABCDEF");
}

// Text that is not an integer leaves the default of 300000 in place, and the log entry quotes the
// parser's own message.
TEST_F(ServiceConfigTest, IntervalThatIsNoNumberIsReportedAndKeepsTheDefault) {
  WriteServiceValue("ThreadUpdateInterval", "5min");
  test::EventLogCapture eventLog;
  CreateServiceConfig();
  ASSERT_TRUE(ServiceConfigExists());
  EXPECT_EQ(ServiceConfig().ThreadUpdateInterval(), 300000);
  EXPECT_EQ(eventLog.Entries(),
            (std::vector<std::string>{std::string("TELMORAKALVEXSVC: Settings under "
                                                  "HKEY_LOCAL_MACHINE\\") +
                                      kServiceConfigKey +
                                      ": The stored value ThreadUpdateInterval = \"5min\" was "
                                      "skipped: '5min' is not a valid integer value"}));
  ReleaseServiceConfig();
  EXPECT_EQ(ReadServiceValue("ThreadUpdateInterval"), "5min");
}

// While no configuration exists, the accessor throws instead of returning an object.
TEST_F(ServiceConfigTest, ServiceConfigRaisesWhileNoneExists) {
  EXPECT_FALSE(ServiceConfigExists());
  EXPECT_THROW(ServiceConfig(), std::exception);
}

}  // namespace
}  // namespace kalvex

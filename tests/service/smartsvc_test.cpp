// The automation object in process, against a stand-in service host.

#include "service/smart_svc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "health/file_bytes.h"
#include "platform/registry/registry.h"
#include "platform/system/url_request_limits.h"
#include "platform/text/float_format.h"
#include "service_test_support.h"
#include "tests/comma_locale.h"
#include "tests/recording_http_server.h"
#include "tests/silent_http_server.h"

namespace kalvex {
namespace {

class SmartSvcTest : public ::testing::Test {
 protected:
  // The members, host_ among them, are built before this body runs. That is why host_ can already
  // be handed to SetServiceHost here, after the machine, folder and config are in place.
  SmartSvcTest() {
    SetMachineForTesting(test::SampleMachine());
    SetServiceFolderForTesting(folder_.Path());
    CreateServiceConfig();
    SetServiceHost(host_);
  }
  // Teardown first waits for uploads, then detaches the host. It stops the polling thread only
  // after that. The last steps undo the config, folder and machine set in the constructor.
  ~SmartSvcTest() override {
    WaitForUrlRequests();  // uploads hold drives of the stand-in host
    SetServiceHost(nullptr);
    // Only tests that start the polling thread set thread_. Cancel and then WaitFor end the thread
    // before the window, the host and the fixture drop their references to it.
    if (thread_) {
      thread_->Cancel();
      thread_->WaitFor();
      window_->SetThread(nullptr);
      host_->SetThread(nullptr);
      thread_.reset();
    }
    ReleaseServiceConfig();
    SetServiceFolderForTesting("");
    SetMachineForTesting(nullptr);
  }

  // Builds sample drives with the numbers 4, 3, 1 and 0, in that order. No drive gets number 2, so
  // selecting 2 shows how methods answer for a number that has no drive.
  void AddSampleDrives() {
    host_->SetDrives({test::BuildSharedDrive(4), test::BuildSharedDrive(3),
                      test::BuildSharedDrive(1), test::BuildSharedDrive(0)});
  }
  // Both polling pauses are 2 ms, so cycles follow each other quickly. The function returns only
  // after the window has seen the first hand-over. If that does not happen, the ASSERT ends the
  // calling test.
  void StartThread() {
    thread_ = std::make_shared<TServiceThread>(
        window_, TPollingPauses{std::chrono::milliseconds(2), std::chrono::milliseconds(2)});
    window_->SetThread(thread_);
    host_->SetThread(thread_);
    ASSERT_TRUE(window_->WaitForHandOvers(1));
  }
  // Returns the out value of SetCurrentDrive. It is primed with -7, so a call that never writes it
  // shows up. In these tests a number that has a drive gives 0 (number 3 with the sample drives)
  // and a number without one gives 1 (number 2, or any number when no drives exist).
  static int32_t Select(TSmartSvc& svc, int32_t number) {
    int32_t ret = -7;
    EXPECT_EQ(svc.SetCurrentDrive(number, ret), S_OK);
    return ret;
  }
  // Reads the value from the service config key in the scoped test registry. This checks what a
  // setter saved, not what the in-memory config holds.
  static std::string StoredValue(const std::string& name) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.OpenKey(kServiceConfigKey, false));
    return reg.ReadString(name);
  }

  // Declared first, so the scoped registry exists before every other member and is destroyed after
  // them.
  test::ScopedRegistry registry_;
  test::TempFolder folder_;
  // A fixed clock. Once the service has run a cycle, LastUpdate reports exactly 123456789.
  test::TestClock clock_{123456789};
  std::shared_ptr<test::StandInHost> host_ = std::make_shared<test::StandInHost>();
  std::shared_ptr<test::RecordingWindow> window_ = std::make_shared<test::RecordingWindow>();
  std::shared_ptr<TServiceThread> thread_;
  TSmartSvc svc_;
};

// Every drive method, with the answer it gives when no drive has the selected number.
void ExpectNeutralAnswers(TSmartSvc& svc) {
  // Each out value is primed with something other than the neutral answer, so each check proves
  // the method wrote it.
  std::string text = "stale";
  int32_t i32 = 99;
  double r8 = 99;
  int64_t i64 = 99;
  // Index 0 and column 0 would be valid on a real drive, so the empty text here comes from having
  // no drive.
  EXPECT_EQ(svc.GetAttributeInformation(0, 0, text), S_OK);
  EXPECT_EQ(text, "");
  EXPECT_EQ(svc.GetAttributeInformation(-1, 0, text), S_OK);  // no drive: no index check
  EXPECT_EQ(svc.GetAttributeCount(i32), S_OK);
  EXPECT_EQ(i32, 0);
  // Without a drive, health, performance and temperature answer -1. Counts, capacity and the flags
  // below answer 0.
  EXPECT_EQ(svc.GetHealth(0, r8), S_OK);
  EXPECT_EQ(r8, -1.0);
  EXPECT_EQ(svc.GetPerformance(0, r8), S_OK);
  EXPECT_EQ(r8, -1.0);
  EXPECT_EQ(svc.GetTemperature(i32), S_OK);
  EXPECT_EQ(i32, -1);
  // Member pointers let one loop cover every getter that takes only a string. The text is reset
  // before each call.
  for (auto method : {&TSmartSvc::GetModelName, &TSmartSvc::GetFirmWare, &TSmartSvc::GetSerial,
                      &TSmartSvc::GetDriveLetters}) {
    text = "stale";
    EXPECT_EQ((svc.*method)(text), S_OK);
    EXPECT_EQ(text, "");
  }
  EXPECT_EQ(svc.GetCapacity(i64), S_OK);
  EXPECT_EQ(i64, 0);
  for (auto method : {&TSmartSvc::GetPartitionCount, &TSmartSvc::IsNewDrive,
                      &TSmartSvc::IsDriveInDB, &TSmartSvc::GetPowerOnHours}) {
    i32 = 99;
    EXPECT_EQ((svc.*method)(i32), S_OK);
    EXPECT_EQ(i32, 0);
  }
  text = "stale";
  EXPECT_EQ(svc.GetPartitionInformation(0, 0, text), S_OK);
  EXPECT_EQ(text, "");
  // Uploading without a drive still returns S_OK; only the return value is checked.
  EXPECT_EQ(svc.SendLogToURL("http://127.0.0.1:1/upload"), S_OK);
}

// Drives exist, but none has number 2, so Select gives 1 and every method answers neutrally.
TEST_F(SmartSvcTest, NumberWithoutDriveGivesNeutralAnswers) {
  AddSampleDrives();
  EXPECT_EQ(Select(svc_, 2), 1);
  ExpectNeutralAnswers(svc_);
}

// With no host at all the same neutral answers come back. The service-wide readiness and
// last-update values are 0 as well.
TEST_F(SmartSvcTest, NoServiceHostGivesNeutralAnswers) {
  SetServiceHost(nullptr);
  EXPECT_EQ(Select(svc_, 0), 1);
  ExpectNeutralAnswers(svc_);
  int32_t value = 5;
  uint32_t tick = 5;
  EXPECT_EQ(svc_.IsInitialized(value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(svc_.LastUpdate(tick), S_OK);
  EXPECT_EQ(tick, 0u);
}

TEST_F(SmartSvcTest, DriveMethodsAnswerFromTheSelectedDrive) {
  AddSampleDrives();
  EXPECT_EQ(Select(svc_, 3), 0);
  std::string text;
  int32_t i32 = 0;
  double r8 = 0;
  int64_t i64 = 0;
  EXPECT_EQ(svc_.GetModelName(text), S_OK);
  EXPECT_EQ(text, "ST2000DM008-2FR102");
  EXPECT_EQ(svc_.GetSerial(text), S_OK);
  EXPECT_EQ(text, "ZFL3T7QA");
  EXPECT_EQ(svc_.GetFirmWare(text), S_OK);
  EXPECT_EQ(text, "0001");
  EXPECT_EQ(svc_.GetTemperature(i32), S_OK);
  EXPECT_EQ(i32, 63);
  EXPECT_EQ(svc_.GetHealth(0, r8), S_OK);
  EXPECT_EQ(r8, host_->GetSmartInstance(3)->Drive.Health());
  EXPECT_EQ(svc_.GetPerformance(0, r8), S_OK);
  EXPECT_EQ(r8, host_->GetSmartInstance(3)->Drive.Performance());
  EXPECT_EQ(svc_.GetCapacity(i64), S_OK);
  EXPECT_EQ(i64, 2000398934016);
  EXPECT_EQ(svc_.GetDriveLetters(text), S_OK);
  // The single letter comes back followed by a space.
  EXPECT_EQ(text, "G ");
  EXPECT_EQ(svc_.GetAttributeCount(i32), S_OK);
  EXPECT_EQ(i32, host_->GetSmartInstance(3)->Drive.Attributes().Count());
  EXPECT_GT(i32, 0);
  EXPECT_EQ(svc_.IsDriveInDB(i32), S_OK);
  EXPECT_EQ(i32, 0);  // the simple health method never matches the drive database
}

TEST_F(SmartSvcTest, AttributeColumnsByType) {
  AddSampleDrives();
  Select(svc_, 3);
  const TSmartAttribute& a = host_->GetSmartInstance(3)->Drive.Attributes().Items(0);
  // Columns 0 to 7 and 9 give attribute 0's fields as decimal text or plain text. Columns 10 and
  // -1 give an empty text. Column 8, the health, is checked by value below.
  const std::pair<int32_t, std::string> cases[] = {
      {0, std::to_string(a.AttributeID())},
      {1, a.Name()},
      {2, std::to_string(a.Threshold())},
      {3, std::to_string(a.Value())},
      {4, std::to_string(a.WorstValue())},
      {5, std::to_string(a.RawValue())},
      {6, std::to_string(a.MaxNormalValue())},
      {7, std::to_string(a.Flags())},
      {9, a.Description()},
      {10, ""},
      {-1, ""},
  };
  // Each case resets the text to "stale", so an expected empty value proves the method cleared it.
  for (const auto& [type, expected] : cases) {
    std::string info = "stale";
    EXPECT_EQ(svc_.GetAttributeInformation(0, type, info), S_OK);
    EXPECT_EQ(info, expected) << type;
  }
  // The health is read back as a number, so the check does not depend on the digits std::to_string
  // would print.
  std::string health;
  EXPECT_EQ(svc_.GetAttributeInformation(0, 8, health), S_OK);
  EXPECT_DOUBLE_EQ(std::stod(health), a.Health());
  int32_t count = 0;
  svc_.GetAttributeCount(count);
  // An index equal to the count is one past the end. It gives an empty text with S_OK, while a
  // negative index fails.
  std::string past = "stale";
  EXPECT_EQ(svc_.GetAttributeInformation(count, 0, past), S_OK);
  EXPECT_EQ(past, "");
}

// The health text crosses to clients with other locales: it keeps its '.' whatever the
// service's own locale, and reads back as the very figure.
TEST_F(SmartSvcTest, HealthTextIsWrittenAlikeUnderACommaLocale) {
  AddSampleDrives();
  Select(svc_, 3);
  // The comma locale stays active for the rest of the test. If it cannot be set, the test stops
  // instead of passing under the ordinary locale.
  const test::CommaLocale comma;
  ASSERT_TRUE(comma.Active()) << "de_DE.UTF-8 is not installed";
  int32_t count = 0;
  ASSERT_EQ(svc_.GetAttributeCount(count), S_OK);
  int fractions = 0;
  for (int32_t i = 0; i < count; ++i) {
    const double expected = host_->GetSmartInstance(3)->Drive.Attributes().Items(i).Health();
    std::string text;
    EXPECT_EQ(svc_.GetAttributeInformation(i, 8, text), S_OK);
    double health = -5;
    EXPECT_TRUE(TryInvariantStrToFloat(text, health)) << text;
    EXPECT_DOUBLE_EQ(health, expected) << text;
    // Only attributes with a fractional health have a separator in their text. At least one is
    // needed for the test to show anything.
    if (expected != std::floor(expected)) ++fractions;
  }
  EXPECT_GT(fractions, 0) << "the sample drive has no fractional health to show the separator";
}

// The table read under one lock holds what the columns give call by call, on every
// sample drive, and nothing when no drive has the selected number.
TEST_F(SmartSvcTest, AttributeTableHoldsTheColumnsOfEveryAttribute) {
  AddSampleDrives();
  // Numbers 0, 1, 3 and 4 have drives; 9 has none and must give an empty table.
  for (int32_t number : {0, 1, 3, 4, 9}) {
    Select(svc_, number);
    // The vectors start with one and two entries. Equal results therefore also show that each call
    // replaced what its vector held.
    std::vector<TAttributeTexts> table(1), byCall(2);
    ASSERT_EQ(svc_.GetAttributeTable(table), S_OK);
    // The qualified call runs IKalvexSvc's own GetAttributeTable. The TSmartSvc override must give
    // the same table.
    ASSERT_EQ(svc_.IKalvexSvc::GetAttributeTable(byCall), S_OK);
    EXPECT_EQ(table, byCall) << number;
    EXPECT_EQ(table.empty(), number == 9) << number;
  }
}

TEST_F(SmartSvcTest, PartitionFieldsByType) {
  AddSampleDrives();
  Select(svc_, 1);  // MBR: E: first, then an extended partition
  const TDeviceInfo& device = *host_->GetSmartInstance(1)->Drive.DeviceInfos();
  int32_t count = 0;
  EXPECT_EQ(svc_.GetPartitionCount(count), S_OK);
  EXPECT_EQ(count, device.PartitionCount());
  // Looks up the partition lettered E instead of assuming its index.
  int lettered = -1;
  for (int i = 0; i < count && lettered < 0; ++i) {
    if (device.GetPartition(i).DriveLetter() == u'E') lettered = i;
  }
  ASSERT_GE(lettered, 0);
  const TDevicePartitionInformation& p = device.GetPartition(lettered);
  // Column 1 gives the letter as a one-character text. Column 5 gives "0" for this partition, and
  // column 8 lies past the columns and gives an empty text.
  const std::pair<int32_t, std::string> cases[] = {
      {0, p.Valid() ? "1" : "0"},
      {1, "E"},
      {2, std::to_string(p.StartingOffset())},
      {3, std::to_string(p.Len())},
      {4, std::to_string(p.Number())},
      {5, "0"},
      {6, std::to_string(p.PartitionType())},
      {7, p.PartitionTypeGUID()},
      {8, ""},
  };
  for (const auto& [type, expected] : cases) {
    std::string data = "stale";
    EXPECT_EQ(svc_.GetPartitionInformation(lettered, type, data), S_OK);
    EXPECT_EQ(data, expected) << type;
  }
  // Finds the first partition without a letter, if there is one. Its letter column holds a single
  // NUL, not an empty string. If every partition has a letter, the loop checks nothing.
  for (int i = 0; i < count; ++i) {
    if (device.GetPartition(i).DriveLetter() != 0) continue;
    std::string letter;
    svc_.GetPartitionInformation(i, 1, letter);
    EXPECT_EQ(letter, std::string(1, '\0'));  // exactly one character, the NUL
    break;
  }
  // As with attributes, an index equal to the count gives an empty text and S_OK.
  std::string past = "stale";
  EXPECT_EQ(svc_.GetPartitionInformation(count, 0, past), S_OK);
  EXPECT_EQ(past, "");
}

TEST_F(SmartSvcTest, NegativeListIndexFailsWithTheListIndexError) {
  AddSampleDrives();
  Select(svc_, 3);
  std::string text = "stale";
  // Takes and discards any error text left from earlier, so the checks below see only this test's
  // errors.
  GetErrorInfoText();
  EXPECT_EQ(svc_.GetAttributeInformation(-1, 0, text), E_UNEXPECTED);
  EXPECT_EQ(text, "");
  EXPECT_EQ(GetErrorInfoText(), "List index out of bounds (-1)");
  // The index is checked before the column, so even column 9 reports the index error.
  EXPECT_EQ(svc_.GetPartitionInformation(-2, 9, text), E_UNEXPECTED);
  EXPECT_EQ(GetErrorInfoText(), "List index out of bounds (-2)");
  EXPECT_EQ(GetErrorInfoText(), "");  // taken once
}

TEST_F(SmartSvcTest, SelectionIsLateBound) {
  // Without drives the number is still kept. Once drives arrive, the same selection answers from
  // drive 3 without selecting again, and readiness turns to 1.
  EXPECT_EQ(Select(svc_, 3), 1);
  double health = 0;
  svc_.GetHealth(0, health);
  EXPECT_EQ(health, -1.0);
  int32_t ready = 5;
  svc_.IsInitialized(ready);
  EXPECT_EQ(ready, 0);
  AddSampleDrives();  // the next hand-over
  std::string model;
  EXPECT_EQ(svc_.GetModelName(model), S_OK);
  EXPECT_EQ(model, "ST2000DM008-2FR102");
  svc_.IsInitialized(ready);
  EXPECT_EQ(ready, 1);
}

TEST_F(SmartSvcTest, EachClientGetsItsOwnLanguageOnTheSharedDrive) {
  AddSampleDrives();
  TSmartSvc other;
  std::string language = "stale";
  EXPECT_EQ(svc_.GetLanguage(language), S_OK);
  // Before any SetLanguage the object reports an empty language.
  EXPECT_EQ(language, "");
  Select(svc_, 3);
  Select(other, 3);
  EXPECT_EQ(svc_.SetLanguage("DE"), S_OK);
  EXPECT_EQ(other.SetLanguage("EN"), S_OK);
  // Each object keeps its own language. A drive call applies the caller's language to the shared
  // drive object first, so the drive's language follows whichever client called last.
  EXPECT_EQ(ServiceConfig().GetLanguage(), "EN");  // the last writer's
  const TSmartDrive& drive = host_->GetSmartInstance(3)->Drive;
  std::string model;
  svc_.GetModelName(model);
  EXPECT_EQ(drive.Language(), "DE");
  other.GetModelName(model);
  EXPECT_EQ(drive.Language(), "EN");
  svc_.GetLanguage(language);
  EXPECT_EQ(language, "DE");
}

TEST_F(SmartSvcTest, SettingTheLanguageTheServiceHasWritesNothingAndForcesNoCycle) {
  // With hand-overs off, LastUpdate keeps the first cycle's tick until something forces a new
  // cycle, which resets it to 0.
  window_->AutoHandOver = false;  // no cycle after the first: a force stays visible
  thread_ = std::make_shared<TServiceThread>(
      window_, TPollingPauses{std::chrono::milliseconds(2), std::chrono::milliseconds(2)});
  window_->SetThread(thread_);
  host_->SetThread(thread_);
  ASSERT_TRUE(window_->WaitForCycles(1));
  uint32_t tick = 0;
  // Polls up to 20000 times, 1 ms apart, for the first cycle's tick, without asserting on time.
  for (int i = 0; i < 20000 && tick == 0; ++i) {
    svc_.LastUpdate(tick);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(tick, 123456789u);
  const std::string stored = ServiceConfig().GetLanguage();
  // Repeating the language the config already holds must leave the tick unchanged, showing that no
  // cycle was forced.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(svc_.SetLanguage(stored), S_OK);
  svc_.LastUpdate(tick);
  EXPECT_EQ(tick, 123456789u);
  std::string language;
  svc_.GetLanguage(language);
  EXPECT_EQ(language, stored);
  EXPECT_EQ(svc_.SetLanguage("DE"), S_OK);
  EXPECT_EQ(ServiceConfig().GetLanguage(), "DE");
  svc_.LastUpdate(tick);
  EXPECT_EQ(tick, 0u);  // a new language does force a cycle
}

TEST_F(SmartSvcTest, ThresholdsAreAddressedByCategoryAndType) {
  // Categories 0, 1 and 2 each hold thresholds addressed by type. Types beyond the named ones
  // still answer within their category: types 5 and -1 of category 0 both give 40.
  const struct {
    int32_t category, type, value;
  } cases[] = {{0, 0, 80}, {0, 5, 40}, {0, -1, 40}, {1, 0, 70}, {1, 1, 30}, {2, 0, 50}, {2, 2, 70}};
  for (const auto& c : cases) {
    int32_t result = 0;
    EXPECT_EQ(svc_.GetThreshold(c.category, c.type, result), S_OK);
    EXPECT_EQ(result, c.value) << c.category << "/" << c.type;
  }
  // Unknown categories return S_OK but leave the out value untouched.
  for (int32_t category : {3, -1}) {
    int32_t result = 12345;
    EXPECT_EQ(svc_.GetThreshold(category, 0, result), S_OK);
    EXPECT_EQ(result, 12345);
  }
}

TEST_F(SmartSvcTest, SetThresholdStoresSavesAndForcesACycle) {
  StartThread();
  ASSERT_TRUE(window_->WaitForHandOvers(1));
  // Category 1, type 1 is saved under Critical_Threshold_Perf. The Language value shows that the
  // whole config is written, and the second cycle shows that a cycle was forced.
  EXPECT_EQ(svc_.SetThreshold(1, 1, 25), S_OK);
  EXPECT_EQ(ServiceConfig().Critical_Threshold_Perf(), 25);
  EXPECT_EQ(StoredValue("Critical_Threshold_Perf"), "25");
  EXPECT_EQ(StoredValue("Language"), "EN");  // all settings saved
  EXPECT_TRUE(window_->WaitForCycles(2));

  EXPECT_EQ(svc_.SetThreshold(2, 0, 44), S_OK);
  EXPECT_EQ(ServiceConfig().Warning_Threshold_Temp(), 44);
  EXPECT_EQ(svc_.SetThreshold(9, 0, 1), S_OK);  // no such category: nothing changes
  // Warning_Threshold_Health still holds its default 80, so the unknown category changed nothing.
  EXPECT_EQ(StoredValue("Warning_Threshold_Health"), "80");
  EXPECT_EQ(StoredValue("Warning_Threshold_Temp"), "44");
}

TEST_F(SmartSvcTest, UpdateIntervalIsStoredUnchecked) {
  // A negative interval is accepted, returned and saved as it is.
  EXPECT_EQ(svc_.SetUpdateInterval(-1), S_OK);
  int32_t interval = 0;
  EXPECT_EQ(svc_.GetUpdateInterval(interval), S_OK);
  EXPECT_EQ(interval, -1);
  EXPECT_EQ(StoredValue("ThreadUpdateInterval"), "-1");
}

TEST_F(SmartSvcTest, RegistryWriteErrorFailsTheSetterAndKeepsTheNewValue) {
  // KALVEX_SYSTEM_REGISTRY is set to a path under /dev/null, which is not a directory. The setter
  // then returns E_UNEXPECTED with an error text, while the in-memory config already holds 77.
  setenv("KALVEX_SYSTEM_REGISTRY", "/dev/null/registry", 1);
  EXPECT_EQ(svc_.SetThreshold(0, 0, 77), E_UNEXPECTED);
  EXPECT_NE(GetErrorInfoText(), "");
  EXPECT_EQ(ServiceConfig().Warning_Threshold_Health(), 77);
}

TEST_F(SmartSvcTest, WebInterfaceSettingsKeepAStoredPasswordWhenGivenAnEmptyOne) {
  // The status is active only while a password is set. The first two steps ask for activation
  // without one and stay inactive. Step four turns it off but keeps the password, so step five
  // activates with an empty text. The last step's text counts as no password, though it is stored
  // as given.
  const struct {
    bool active;
    const char* password;
    int32_t port;
    bool isActive, pswset;
  } steps[] = {
      {true, "", 27018, false, false},
      {true, "", 8080, false, false},
      {true, "0CC175B9C0F1B6A831C399E269772661", 8080, true, true},
      {false, "", 27018, false, true},
      {true, "", 9000, true, true},
      {true, "D495655882F9D46F63A4F23FEACB0C09", 9000, false, false},  // the empty password's
  };
  int checks = 0;
  for (const auto& step : steps) {
    EXPECT_EQ(svc_.ActivateWebInterface(step.active, step.password, step.port), S_OK);
    // The host's counter rises once per call, so every ActivateWebInterface call reaches the host.
    EXPECT_EQ(host_->webChecks, ++checks);
    // The out flags start opposite to the expected ones, so a method that skips writing them
    // fails.
    bool isActive = !step.isActive, pswset = !step.pswset;
    int32_t port = 0;
    EXPECT_EQ(svc_.GetWebInterfaceStatus(isActive, port, pswset), S_OK);
    EXPECT_EQ(isActive, step.isActive) << step.port;
    EXPECT_EQ(pswset, step.pswset) << step.port;
    EXPECT_EQ(port, step.port);
    // The port is saved on every step, including those that do not activate.
    EXPECT_EQ(StoredValue("WebInterfacePort"), std::to_string(step.port));
  }
  EXPECT_EQ(ServiceConfig().WebInterfacePW(), "D495655882F9D46F63A4F23FEACB0C09");
}

TEST_F(SmartSvcTest, RulesMethodsWithoutAndWithThePollingThread) {
  std::string xml = "stale";
  // Without the polling thread, saving still returns S_OK and loading gives an empty text.
  EXPECT_EQ(svc_.SaveRuleXML("<RizodUzuroriRules/>"), S_OK);
  EXPECT_EQ(svc_.LoadRuleXML(xml), S_OK);
  EXPECT_EQ(xml, "");
  StartThread();
  // With the thread running, the loaded text equals the XML of an empty rule set.
  EXPECT_EQ(svc_.LoadRuleXML(xml), S_OK);
  EXPECT_EQ(xml, TActionRules().SaveToXMLString());
  TActionRules rules;
  rules.Add(std::make_unique<TActionRule>())->SetName("Alarm");
  EXPECT_EQ(svc_.SaveRuleXML(rules.SaveToXMLString()), S_OK);
  EXPECT_EQ(svc_.LoadRuleXML(xml), S_OK);
  EXPECT_EQ(xml, rules.SaveToXMLString());
  EXPECT_TRUE(std::filesystem::exists(folder_.Path() + "rules.xml"));
  // Refused text keeps the rules and is a failure with the reason.
  GetErrorInfoText();
  EXPECT_EQ(svc_.SaveRuleXML("<RizodUzuroriRules><rule>"), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfoText().rfind("The rules XML does not parse: ", 0), 0u);
  EXPECT_EQ(svc_.SaveRuleXML("<Other/>"), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfoText(),
            "The rules XML has the root element \"Other\", not \"RizodUzuroriRules\"");
  EXPECT_EQ(svc_.LoadRuleXML(xml), S_OK);
  EXPECT_EQ(xml, rules.SaveToXMLString());
  // A rules file that cannot be written is a failure too.
  std::filesystem::remove(folder_.Path() + "rules.xml");
  // rules.xml becomes a directory with a child, so a file of that name cannot be created.
  std::filesystem::create_directory(folder_.Path() + "rules.xml");
  std::filesystem::create_directory(folder_.Path() + "rules.xml/x");
  EXPECT_TRUE(FAILED(svc_.SaveRuleXML(rules.SaveToXMLString())));
  EXPECT_NE(GetErrorInfoText().find("Cannot create file"), std::string::npos);
}

TEST_F(SmartSvcTest, LastUpdateAndReadinessComeFromTheService) {
  uint32_t tick = 7;
  // Before any cycle the tick is 0. After the first cycle it is the fixture clock's value.
  EXPECT_EQ(svc_.LastUpdate(tick), S_OK);
  EXPECT_EQ(tick, 0u);
  StartThread();
  for (int i = 0; i < 20000 && tick == 0; ++i) {
    svc_.LastUpdate(tick);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(tick, 123456789u);
}

TEST_F(SmartSvcTest, DriveActivityIsZeroWithoutCounters) {
  AddSampleDrives();
  Select(svc_, 0);
  // Sample drive 0 gives 0 for all four activity types.
  for (int32_t type : {0, 1, 2, 3}) {
    int32_t value = 9;
    EXPECT_EQ(svc_.GetDriveActivity(type, value), S_OK);
    EXPECT_EQ(value, 0);
  }
}

TEST_F(SmartSvcTest, IsNewDriveWritesTheDriveLogOnce) {
  AddSampleDrives();
  Select(svc_, 0);
  const std::string path = ServiceStateFolder() + host_->GetSmartInstance(0)->Drive.LogFileName();
  // The log is removed first, so a file left by an earlier run cannot make the drive look known.
  std::filesystem::remove(path);
  int32_t known = 0;
  EXPECT_EQ(svc_.IsNewDrive(known), S_OK);
  EXPECT_EQ(known, 1);
  EXPECT_TRUE(std::filesystem::exists(path));
  // The log is readable and writable by its owner only. The second call finds it and reports 0.
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(svc_.IsNewDrive(known), S_OK);
  EXPECT_EQ(known, 0);
  std::filesystem::remove(path);
}

// However long the model a drive reports, its log gets a name a file may have.
TEST_F(SmartSvcTest, IsNewDriveWritesTheLogOfADriveWithAVeryLongModel) {
  // The sample machine is loaded and one drive's model is replaced with 10240 'M' characters. The
  // changed machine is saved to the temp folder and loaded from there.
  std::string machine = ReadFileBytes(test::SourcePath("data/machines/sample.json"));
  const std::string model = "\"Samsung SSD 870 EVO 500GB\"";
  ASSERT_NE(machine.find(model), std::string::npos);
  machine.replace(machine.find(model), model.size(), "\"" + std::string(10240, 'M') + "\"");
  SetMachineForTesting(SimulatedMachine::LoadFromFile(folder_.Put("long-model.json", machine)));
  // Only drive 0 is built from the changed machine, and the assert confirms it carries the long
  // model.
  host_->SetDrives({test::BuildSharedDrive(0)});
  ASSERT_EQ(host_->GetSmartInstance(0)->Drive.Modelname().size(), 10240u);
  Select(svc_, 0);
  int32_t known = 0;
  EXPECT_EQ(svc_.IsNewDrive(known), S_OK);
  EXPECT_EQ(known, 1);
  // The second call reporting 0 shows that the first call wrote a log it can find again.
  EXPECT_EQ(svc_.IsNewDrive(known), S_OK);
  EXPECT_EQ(known, 0);
}

TEST_F(SmartSvcTest, UploadAnswersWhileTheServerStillHoldsTheRequest) {
  AddSampleDrives();
  Select(svc_, 0);
  test::SilentHttpServer silent;
  // The silent server accepts the connection but never answers. S_OK comes back while the
  // connection is still open, so the upload runs in the background.
  EXPECT_EQ(svc_.SendLogToURL(silent.Url("/upload")), S_OK);
  ASSERT_TRUE(silent.WaitForConnections(1));
  // Had the call waited for the server it would have come back only after the upload's
  // own time limit had closed the connection.
  EXPECT_EQ(silent.OpenConnections(), 1u);
  CancelUrlRequests();  // the stop's way of ending the upload
  WaitForUrlRequests();
  // Once the upload is cancelled and waited for, the server's connection is closed.
  EXPECT_EQ(silent.OpenConnections(), 0u);
}

TEST_F(SmartSvcTest, UploadArrivesAtTheServer) {
  AddSampleDrives();
  Select(svc_, 0);
  test::RecordingServer server;
  EXPECT_EQ(svc_.SendLogToURL(server.Url()), S_OK);
  // Waiting for uploads in flight makes sure the server has recorded the request before it is
  // read.
  WaitForUrlRequests();
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The request line must open the recorded head, and the body must contain the drive's serial.
  EXPECT_EQ(requests[0].first.rfind("POST /upload HTTP/1.1\r\n", 0), 0u) << requests[0].first;
  EXPECT_NE(requests[0].second.find(host_->GetSmartInstance(0)->Drive.Serial()), std::string::npos);
}

}  // namespace
}  // namespace kalvex

// IKalvexSvc across processes: a forked service answers a client in the test process.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "client/kalvex_svc_intf.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/system/url_request_limits.h"
#include "service/smart_svc.h"
#include "service_test_support.h"
#include "tests/fork_support.h"

namespace kalvex {
namespace {

// Used as both the uid and the gid in SetThresholdAsNobody, so the client ends up owning the
// registry folder it opens after it drops root.
constexpr uid_t kNobody = 65534;

// The service in a forked process: drives 4, 3, 1 and 0 of the sample machine, a
// polling thread for the rules, and the class object of KalvexSvs.
int RunService(const std::string& folder, Signal& ready, Signal& stop) {
  // The machine and the service folder are set in this child before CreateServiceConfig, because
  // this process keeps none of the test process's test settings.
  SetMachineForTesting(test::SampleMachine());
  SetServiceFolderForTesting(folder);
  CreateServiceConfig();
  // The host and the window each hold a reference to one service thread; both references are
  // cleared only after the thread has been cancelled and joined.
  auto host = std::make_shared<test::StandInHost>();
  host->SetDrives({test::BuildSharedDrive(4), test::BuildSharedDrive(3), test::BuildSharedDrive(1),
                   test::BuildSharedDrive(0)});
  auto window = std::make_shared<test::RecordingWindow>();
  auto thread = std::make_shared<TServiceThread>(window);
  window->SetThread(thread);
  host->SetThread(thread);
  SetServiceHost(host);
  uint32_t cookie = 0;
  // Each failing step ends the child with its own code (2, 3 or 4), so TearDown's check for 0
  // fails with a number that names the step.
  if (CoRegisterClassObject(CLSID_KalvexSvs, KalvexSvsClassFactory(), &cookie) != S_OK) return 2;
  // The test process is not told it is ready until the window has counted one hand-over, so the
  // client's first calls meet a service that already has data.
  if (!window->WaitForHandOvers(1)) return 3;
  // SetUp waits for this signal before it creates its client; TearDown sends stop only after it
  // has dropped that client.
  ready.Send();
  stop.Wait();
  // The class object is revoked first, so no new client gets an object while the host, the thread
  // and the config are being taken down.
  if (CoRevokeClassObject(cookie) != S_OK) return 4;
  WaitForUrlRequests();  // as the service does: no upload outlives the drives
  SetServiceHost(nullptr);
  // Cancel and then WaitFor: the thread has ended before the window and the host drop their
  // references to it.
  thread->Cancel();
  thread->WaitFor();
  window->SetThread(nullptr);
  host->SetThread(nullptr);
  // Pairs with CreateServiceConfig above, as the last step before the clean exit code 0.
  ReleaseServiceConfig();
  return 0;
}

class KalvexSvcAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(root_.Path().c_str(), 0755);  // a client of another user must reach the socket
    // These are set before the fork, so the child inherits them: the service and this client share
    // one scratch registry and one socket folder.
    setenv("KALVEX_SYSTEM_REGISTRY", (root_.Path() + "system").c_str(), 1);
    setenv("KALVEX_USER_REGISTRY", (root_.Path() + "user").c_str(), 1);
    setenv("KALVEX_RUN_DIR", (root_.Path() + "run").c_str(), 1);
    RegisterLocalServer(CLSID_KalvexSvs, kKalvexSvsProgID, "KALVEX drive service",
                        "/usr/sbin/kalvexsvc");
    std::filesystem::create_directories(root_.Path() + "service");
    // RunService's result is the child's exit status, and TearDown expects it to be 0.
    server_ = Fork([this] { return RunService(root_.Path() + "service/", ready_, stop_); });
    // If the child fails before ready.Send, Wait returns false and SetUp stops here instead of
    // calling a service that is not there.
    ASSERT_TRUE(ready_.Wait());
    // The client process sets the sample machine too, because the call in the forked child has no
    // effect on this process.
    SetMachineForTesting(test::SampleMachine());
    ASSERT_EQ(CreateKalvexSvc(svc_), S_OK);
  }
  void TearDown() override {
    // The client goes first, then stop lets the child revoke its class and tear down; an exit code
    // other than 0 names the step in RunService that failed.
    svc_.reset();
    stop_.Send();
    EXPECT_EQ(ExitStatus(server_), 0);
    SetMachineForTesting(nullptr);
  }

  // -7 is set beforehand, so an answer that leaves the value unwritten shows up; a drive that
  // exists gives 0, and number 2, which has no drive, gives 1.
  int32_t Select(int32_t number) {
    int32_t ret = -7;
    EXPECT_EQ(svc_->SetCurrentDrive(number, ret), S_OK);
    return ret;
  }
  // Reads, from this process, the value the service wrote to the shared scratch registry.
  static std::string StoredValue(const std::string& name) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.OpenKey(kServiceConfigKey, false));
    return reg.ReadString(name);
  }

  test::TempFolder root_;
  Signal ready_, stop_;
  pid_t server_ = -1;
  std::unique_ptr<IKalvexSvc> svc_;
};

TEST_F(KalvexSvcAcrossProcesses, DriveMethodsAnswerFromTheServiceDrive) {
  // Built with the same builder the service used for its drive 1, so its values are the answers
  // expected across the process boundary.
  PSharedDrive local = test::BuildSharedDrive(1);
  const TSmartDrive& expected = local->Drive;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  double r8 = 0;
  int64_t i64 = 0;
  std::string text;
  EXPECT_EQ(svc_->IsInitialized(i32), S_OK);
  EXPECT_EQ(i32, 1);
  EXPECT_EQ(Select(1), 0);
  EXPECT_EQ(svc_->GetModelName(text), S_OK);
  EXPECT_EQ(text, "WDC WD10EZEX-08WN4A0");
  EXPECT_EQ(svc_->GetFirmWare(text), S_OK);
  EXPECT_EQ(text, expected.Firmware());
  EXPECT_EQ(svc_->GetSerial(text), S_OK);
  EXPECT_EQ(text, expected.Serial());
  EXPECT_EQ(svc_->GetTemperature(i32), S_OK);
  EXPECT_EQ(i32, expected.TemperatureC());
  EXPECT_EQ(svc_->GetHealth(0, r8), S_OK);
  EXPECT_EQ(r8, expected.Health());
  EXPECT_EQ(svc_->GetPerformance(1, r8), S_OK);
  EXPECT_EQ(r8, expected.Performance());
  EXPECT_EQ(svc_->GetCapacity(i64), S_OK);
  EXPECT_EQ(i64, 1000204886016);
  EXPECT_EQ(svc_->GetPartitionCount(i32), S_OK);
  EXPECT_EQ(i32, expected.DeviceInfos()->PartitionCount());
  // Field 2 of partition 0 is compared with that partition's starting offset, as decimal text.
  EXPECT_EQ(svc_->GetPartitionInformation(0, 2, text), S_OK);
  EXPECT_EQ(text, std::to_string(expected.DeviceInfos()->GetPartition(0).StartingOffset()));
  EXPECT_EQ(svc_->GetDriveLetters(text), S_OK);
  EXPECT_EQ(text, expected.DriveLetters());
  EXPECT_EQ(svc_->GetAttributeCount(i32), S_OK);
  EXPECT_EQ(i32, expected.Attributes().Count());
  // Field 0 of attribute 1 is that attribute's ID, as decimal text.
  EXPECT_EQ(svc_->GetAttributeInformation(1, 0, text), S_OK);
  EXPECT_EQ(text, std::to_string(expected.Attributes().Items(1).AttributeID()));
  EXPECT_EQ(svc_->IsDriveInDB(i32), S_OK);
  EXPECT_EQ(i32, 0);
  EXPECT_EQ(svc_->GetPowerOnHours(i32), S_OK);
  EXPECT_EQ(i32, expected.UpTimeHours());
  EXPECT_EQ(svc_->LastUpdate(u32), S_OK);
  // Only checked to be nonzero, because the value depends on when the service last polled.
  EXPECT_NE(u32, 0u);
  EXPECT_EQ(svc_->GetDriveActivity(2, i32), S_OK);
  EXPECT_EQ(i32, 0);  // the stand-in service has no disk counters
  EXPECT_EQ(svc_->SendLogToURL("http://127.0.0.1:1/upload"), S_OK);  // errors swallowed
  EXPECT_EQ(svc_->GetLanguage(text), S_OK);
  // The fresh scratch registry has no language, so the first read is empty; the read after
  // SetLanguage returns what was set.
  EXPECT_EQ(text, "");
  EXPECT_EQ(svc_->SetLanguage("DE"), S_OK);
  EXPECT_EQ(svc_->GetLanguage(text), S_OK);
  EXPECT_EQ(text, "DE");
}

TEST_F(KalvexSvcAcrossProcesses, NumberWithoutDriveGivesNeutralAnswers) {
  // Number 2 is not among the service's drives 4, 3, 1 and 0. The outputs below are pre-filled
  // with "stale" or 9, so each neutral answer (-1, "" or 0) is proven to have been written.
  EXPECT_EQ(Select(2), 1);
  std::string text = "stale";
  int32_t i32 = 9;
  double r8 = 9;
  int64_t i64 = 9;
  EXPECT_EQ(svc_->GetHealth(0, r8), S_OK);
  EXPECT_EQ(r8, -1.0);
  EXPECT_EQ(svc_->GetPerformance(0, r8), S_OK);
  EXPECT_EQ(r8, -1.0);
  EXPECT_EQ(svc_->GetTemperature(i32), S_OK);
  EXPECT_EQ(i32, -1);
  // Member-function pointers cover every getter that has the same std::string& signature.
  for (auto method : {&IKalvexSvc::GetModelName, &IKalvexSvc::GetFirmWare, &IKalvexSvc::GetSerial,
                      &IKalvexSvc::GetDriveLetters}) {
    text = "stale";
    EXPECT_EQ(((*svc_).*method)(text), S_OK);
    EXPECT_EQ(text, "");
  }
  for (auto method :
       {&IKalvexSvc::GetAttributeCount, &IKalvexSvc::GetPartitionCount, &IKalvexSvc::IsNewDrive,
        &IKalvexSvc::IsDriveInDB, &IKalvexSvc::GetPowerOnHours}) {
    i32 = 9;
    EXPECT_EQ(((*svc_).*method)(i32), S_OK);
    EXPECT_EQ(i32, 0);
  }
  EXPECT_EQ(svc_->GetCapacity(i64), S_OK);
  EXPECT_EQ(i64, 0);
  EXPECT_EQ(svc_->GetAttributeInformation(0, 0, text), S_OK);
  EXPECT_EQ(text, "");
  EXPECT_EQ(svc_->GetPartitionInformation(0, 0, text), S_OK);
  EXPECT_EQ(text, "");
  EXPECT_EQ(svc_->SendLogToURL("http://127.0.0.1:1/upload"), S_OK);
}

TEST_F(KalvexSvcAcrossProcesses, ListIndexFailuresCarryTheirText) {
  Select(3);
  std::string text;
  // A negative list index is an error, and its text carries the index, while field 10 of a valid
  // attribute is not an error and gives empty text.
  EXPECT_EQ(svc_->GetAttributeInformation(-1, 0, text), E_UNEXPECTED);
  EXPECT_EQ(GetErrorInfoText(), "List index out of bounds (-1)");
  EXPECT_EQ(svc_->GetPartitionInformation(-1, 1, text), E_UNEXPECTED);
  EXPECT_EQ(GetErrorInfoText(), "List index out of bounds (-1)");
  EXPECT_EQ(svc_->GetAttributeInformation(0, 10, text), S_OK);
  EXPECT_EQ(text, "");
}

TEST_F(KalvexSvcAcrossProcesses, ThresholdsMapByCategoryAndType) {
  const struct {
    int32_t category, type, value;
  } defaults[] = {{0, 0, 80}, {0, 5, 40}, {1, 0, 70}, {1, 1, 30}, {2, 0, 50}, {2, 1, 70}};
  for (const auto& c : defaults) {
    int32_t result = 0;
    EXPECT_EQ(svc_->GetThreshold(c.category, c.type, result), S_OK);
    EXPECT_EQ(result, c.value) << c.category << "/" << c.type;
  }
  int32_t untouched = 4711;
  EXPECT_EQ(svc_->GetThreshold(3, 0, untouched), S_OK);
  EXPECT_EQ(untouched, 4711);
  EXPECT_EQ(svc_->SetThreshold(1, 1, 25), S_OK);
  int32_t result = 0;
  // In category 1, type 7 reads the same value that type 1 set, and that value is stored under
  // Critical_Threshold_Perf.
  EXPECT_EQ(svc_->GetThreshold(1, 7, result), S_OK);
  EXPECT_EQ(result, 25);
  EXPECT_EQ(StoredValue("Critical_Threshold_Perf"), "25");
  EXPECT_EQ(svc_->SetUpdateInterval(60000), S_OK);
  EXPECT_EQ(svc_->GetUpdateInterval(result), S_OK);
  EXPECT_EQ(result, 60000);
}

TEST_F(KalvexSvcAcrossProcesses, IsNewDriveWritesTheDriveLogOnce) {
  const std::string path =
      root_.Path() + "service/" + test::BuildSharedDrive(1)->Drive.LogFileName();
  std::filesystem::remove(path);
  Select(1);
  int32_t known = 0;
  EXPECT_EQ(svc_->IsNewDrive(known), S_OK);
  // The first call reports a new drive and writes its log; the second call sees the log and
  // reports 0.
  EXPECT_EQ(known, 1);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(svc_->IsNewDrive(known), S_OK);
  EXPECT_EQ(known, 0);
  std::filesystem::remove(path);
}

TEST_F(KalvexSvcAcrossProcesses, RulesAndWebSettingsTravelAsText) {
  std::string xml;
  EXPECT_EQ(svc_->LoadRuleXML(xml), S_OK);
  // With no rules saved, the service returns the serialized form of an empty rule set.
  EXPECT_EQ(xml, TActionRules().SaveToXMLString());
  TActionRules rules;
  // A name with non-ASCII letters checks that the text comes back byte for byte.
  rules.Add(std::make_unique<TActionRule>())->SetName("Größe");
  EXPECT_EQ(svc_->SaveRuleXML(rules.SaveToXMLString()), S_OK);
  EXPECT_EQ(svc_->LoadRuleXML(xml), S_OK);
  EXPECT_EQ(xml, rules.SaveToXMLString());

  bool active = true, pswset = true;
  int32_t port = 0;
  // An empty digest leaves the interface inactive and without a password, yet the port is kept; a
  // 32-hex-digit digest then turns the interface on.
  EXPECT_EQ(svc_->ActivateWebInterface(true, "", 27018), S_OK);
  EXPECT_EQ(svc_->GetWebInterfaceStatus(active, port, pswset), S_OK);
  EXPECT_FALSE(active);
  EXPECT_FALSE(pswset);
  EXPECT_EQ(port, 27018);
  EXPECT_EQ(svc_->ActivateWebInterface(true, "0CC175B9C0F1B6A831C399E269772661", 8080), S_OK);
  EXPECT_EQ(svc_->GetWebInterfaceStatus(active, port, pswset), S_OK);
  EXPECT_TRUE(active);
  EXPECT_TRUE(pswset);
  EXPECT_EQ(port, 8080);
}

// Rules whose stored form is far longer than the text that sent them: each "<rule/>"
// comes back with all its attributes and actions.
std::string CompactRules(int count) {
  // count empty rule elements in the root element; each one grows into a full rule once it is
  // stored.
  std::string xml = "<RizodUzuroriRules>";
  for (int i = 0; i < count; ++i) xml += "<rule/>";
  return xml + "</RizodUzuroriRules>";
}

// The text the service should return once it has accepted xml: the rules parsed and then
// serialized again.
std::string StoredForm(const std::string& xml) {
  TActionRules rules;
  EXPECT_TRUE(rules.LoadFromXMLString(xml));
  return rules.SaveToXMLString();
}

// Whatever a save accepts comes back through LoadRuleXML; a set that could not is
// refused with the reason and leaves the stored rules as they were.
TEST_F(KalvexSvcAcrossProcesses, EveryRuleSetASaveAcceptsLoadsBack) {
  std::string xml;
  int accepted = 0, refused = 4096;
  // Read and dropped before the save, so the text checked afterwards comes from the refused save.
  GetErrorInfoText();
  // 4096 rules is taken as a count that must be refused; it is the starting upper bound for the
  // search.
  ASSERT_EQ(svc_->SaveRuleXML(CompactRules(refused)), E_INVALIDARG);
  EXPECT_NE(GetErrorInfoText().find("too large"), std::string::npos);
  EXPECT_EQ(svc_->LoadRuleXML(xml), S_OK);
  EXPECT_EQ(xml, TActionRules().SaveToXMLString());
  // The largest set a save accepts, found by halving.
  while (refused - accepted > 1) {
    const int count = (accepted + refused) / 2;
    const HRESULT hr = svc_->SaveRuleXML(CompactRules(count));
    if (hr == S_OK) {
      accepted = count;
    } else {
      // Only E_INVALIDARG counts as a refusal; any other result ends the test.
      ASSERT_EQ(hr, E_INVALIDARG);
      refused = count;
    }
  }
  ASSERT_GT(accepted, 0);
  EXPECT_EQ(svc_->LoadRuleXML(xml), S_OK);
  // Refusals leave the store alone, and each success raises accepted, so the stored rules are
  // those of the last accepted count.
  EXPECT_EQ(xml, StoredForm(CompactRules(accepted)));
  // accepted + 1 is the refused bound, so it must fail again and leave the same rules stored.
  EXPECT_EQ(svc_->SaveRuleXML(CompactRules(accepted + 1)), E_INVALIDARG);
  EXPECT_EQ(svc_->LoadRuleXML(xml), S_OK);
  EXPECT_EQ(xml, StoredForm(CompactRules(accepted)));
}

// A client of another user, connecting after it has become that user.
int SetThresholdAsNobody(const std::string& registryFolder) {
  // The child points its own system registry at a folder that nobody will own, and registers the
  // class there so this client can find the service.
  setenv("KALVEX_SYSTEM_REGISTRY", registryFolder.c_str(), 1);
  RegisterLocalServer(CLSID_KalvexSvs, kKalvexSvsProgID, "KALVEX drive service",
                      "/usr/sbin/kalvexsvc");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(registryFolder)) {
    if (chown(entry.path().c_str(), kNobody, kNobody) != 0) return 10;
  }
  if (chown(registryFolder.c_str(), kNobody, kNobody) != 0) return 11;
  // Groups and the gid are dropped before setuid, because without root the later calls would fail.
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 12;
  std::unique_ptr<IKalvexSvc> svc;
  if (CreateKalvexSvc(svc) != S_OK) return 13;
  // A change by a user outside the settings group is refused, with a text that contains kalvex,
  // while a read still gives the default 80 for category 0, type 0.
  if (svc->SetThreshold(0, 0, 1) != E_ACCESSDENIED) return 14;
  if (GetErrorInfoText().find("kalvex") == std::string::npos) return 15;
  int32_t value = 0;
  if (svc->GetThreshold(0, 0, value) != S_OK || value != 80) return 16;
  return 0;
}

TEST_F(KalvexSvcAcrossProcesses, OtherUsersMayReadButNotChangeSettings) {
  // Only root can switch to another uid.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const std::string registryFolder = root_.Path() + "nobody-registry";
  std::filesystem::create_directories(registryFolder);
  // Exit codes 10 to 16 name the step in SetThresholdAsNobody that failed.
  pid_t client = Fork([&] { return SetThresholdAsNobody(registryFolder); });
  EXPECT_EQ(ExitStatus(client), 0);
  int32_t value = 0;
  // The refused change did not reach the service: the root client still reads 80.
  EXPECT_EQ(svc_->GetThreshold(0, 0, value), S_OK);
  EXPECT_EQ(value, 80);
}

}  // namespace
}  // namespace kalvex

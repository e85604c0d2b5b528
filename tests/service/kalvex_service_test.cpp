// The service class: the Remote Monitor switch, start and hand-over, stop, and the
// registry work of installing.

#include "client/kalvex_svc_intf.h"
#include "service/kalvex_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/system/fpu_control.h"
#include "platform/system/program_folder.h"
#include "platform/system/url_request.h"
#include "platform/system/service_event_log.h"
#include "rules/action_rules.h"
#include "service/performance_counters.h"
#include "service_test_support.h"
#include "tests/rules/recording_platform.h"
#include "tests/silent_http_server.h"

namespace kalvex {
namespace {

// An HTTP server that only remembers what it was told, in order.
class RecordingWebServer : public IWebServerControl {
 public:
  bool Active() const override { return active; }
  // Each attempt is recorded before it can fail, so a refused bind still shows in calls and active
  // keeps its old value.
  void SetActive(bool value) override {
    calls.push_back(value ? "active" : "inactive");
    // refuseBind refuses every port, while refusedPort refuses only one, so a test can move on to
    // a port that works.
    if (value && (refuseBind || port == refusedPort)) throw Exception("Could not bind socket");
    active = value;
  }
  int DefaultPort() const override { return port; }
  void SetDefaultPort(int value) override {
    calls.push_back("port " + std::to_string(value));
    port = value;
  }
  bool KeepAlive() const override { return keepAlive; }
  void SetKeepAlive(bool value) override { keepAlive = value; }
  void SetAuthPassword(const std::string& value) override { password = value; }

  bool active = false;
  int port = 27018;
  bool keepAlive = true;
  // The marker "<unset>" shows whether SetAuthPassword was ever called.
  std::string password = "<unset>";
  bool refuseBind = false;
  int refusedPort = -1;  // binding this port fails
  std::vector<std::string> calls;
};

// Opening with create set to true makes the disk counter key the service start needs. Without it,
// Run fails, as the test with the missing key shows.
void CreatePerfDiskKey() {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kPerfDiskKey, true));
}

class ServiceClassTest : public ::testing::Test {
 protected:
  // Every test runs on the sample machine with a temporary service folder and a configuration
  // created before it. TearDown releases them in reverse order.
  void SetUp() override {
    SetMachineForTesting(test::SampleMachine());
    SetServiceFolderForTesting(folder_.Path());
    CreateServiceConfig();
  }
  void TearDown() override {
    ReleaseServiceConfig();
    SetServiceFolderForTesting("");
    SetMachineForTesting(nullptr);
  }
  void ConfigureWeb(bool active, const std::string& password, int port) {
    ServiceConfig().SetWebInterfaceActive(active);
    ServiceConfig().SetWebInterfacePW(password);
    ServiceConfig().SetWebInterfacePort(port);
  }
  // Waits (never asserting on time) until the polling thread has ended its first cycle.
  static bool WaitForFirstCycle(TTELMORAKALVEXSVC& svc) {
    // 2000 rounds of 10 ms bound the wait at about 20 seconds. LastUpdate stays 0 until the
    // polling thread has ended a cycle.
    for (int i = 0; i < 2000 && svc.LastUpdate() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return svc.LastUpdate() != 0;
  }
  static std::vector<int> ListedDrives(TTELMORAKALVEXSVC& svc) {
    std::vector<int> numbers;
    // Probes the numbers 0 to 255 and keeps those with an instance; on the sample machine these
    // are 0, 1, 3 and 4.
    for (int n = 0; n < 256; ++n) {
      if (svc.GetSmartInstance(n)) numbers.push_back(n);
    }
    return numbers;
  }

  test::ScopedRegistry registry_;
  test::TempFolder folder_;
};

// The server's state before the call, the configuration applied, and the state plus the exact
// sequence of calls expected after one CheckWebServerStatus.
struct WebCase {
  const char* name;
  bool serverActive;
  int serverPort;
  bool configActive;
  const char* password;
  int configPort;
  bool wantActive;
  int wantPort;
  std::vector<std::string> wantCalls;
};

TEST_F(ServiceClassTest, CheckWebServerStatusAppliesTheRemoteMonitorSettings) {
  // Without a password the server is never switched on, even when the configuration asks for it.
  // The last two cases use the password the test names as the empty password's digest, which is
  // treated the same as no password.
  const WebCase cases[] = {
      {"switched on without password, other port",
       false,
       27018,
       true,
       "",
       8080,
       false,
       8080,
       {"inactive", "inactive", "port 8080", "inactive"}},
      {"switched on with password, default port",
       false,
       27018,
       true,
       "pw",
       27018,
       true,
       27018,
       {"active"}},
      {"port change restarts the server",
       true,
       27018,
       true,
       "pw",
       8081,
       true,
       8081,
       {"inactive", "port 8081", "active"}},
      {"switched off with password stops it",
       true,
       27018,
       false,
       "pw",
       27018,
       false,
       27018,
       {"inactive"}},
      {"running without password is stopped",
       true,
       27018,
       true,
       "",
       27018,
       false,
       27018,
       {"inactive"}},
      {"nothing to change", true, 27018, true, "pw", 27018, true, 27018, {}},
      {"the empty password's digest is no password",
       false,
       27018,
       true,
       "D41D8CD98F00B204E9800998ECF8427E",
       27018,
       false,
       27018,
       {"inactive"}},
      {"running with the empty password's digest is stopped",
       true,
       27018,
       true,
       "D41D8CD98F00B204E9800998ECF8427E",
       27018,
       false,
       27018,
       {"inactive"}},
  };
  // A fresh server and service for each case, so calls holds only that case's steps.
  for (const WebCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWebServer server;
    server.active = c.serverActive;
    server.port = c.serverPort;
    TTELMORAKALVEXSVC svc;
    svc.SetWebServer(&server);
    ConfigureWeb(c.configActive, c.password, c.configPort);
    svc.CheckWebServerStatus();
    EXPECT_EQ(server.active, c.wantActive);
    EXPECT_EQ(server.port, c.wantPort);
    EXPECT_EQ(server.calls, c.wantCalls);
    // In every case KeepAlive ends equal to the server's final active state.
    EXPECT_EQ(server.keepAlive, c.wantActive);  // switched off whenever the server is down
    // The configured password reaches the server in every case, even when the server ends
    // inactive.
    EXPECT_EQ(server.password, c.password);
  }
}

// A failed bind leaves the server off and is reported both as a debug line and as exactly one
// event log entry.
TEST_F(ServiceClassTest, CheckWebServerStatusReportsAPortThatCannotBeBound) {
  RecordingWebServer server;
  server.refuseBind = true;
  TTELMORAKALVEXSVC svc;
  svc.SetWebServer(&server);
  ConfigureWeb(true, "pw", 27018);
  DebugOutputCapture debug;
  test::EventLogCapture eventLog;
  svc.CheckWebServerStatus();
  EXPECT_FALSE(server.active);
  EXPECT_EQ(server.password, "<unset>");  // the remaining steps are skipped
  const std::vector<std::string> lines = debug.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "EX CheckWebServerStatus: Could not bind socket"),
            lines.end());
  EXPECT_EQ(eventLog.Entries(),
            (std::vector<std::string>{"TELMORAKALVEXSVC: The Remote Monitor cannot be "
                                      "switched on: Could not bind socket"}));
}

// Port 70000 is refused. The same settings given a second time are tried and logged again, so a
// failure is not remembered. Later, port 27018 starts with password pw and adds no new report.
TEST_F(ServiceClassTest, PortThatCannotBeBoundIsLoggedAndALaterGoodPortStarts) {
  test::EventLogCapture eventLog;
  const auto bindFailures = [&] {
    const std::vector<std::string> entries = eventLog.Entries();
    return std::count_if(entries.begin(), entries.end(), [](const std::string& entry) {
      return entry.find("Could not bind socket") != std::string::npos;
    });
  };
  RecordingWebServer server;
  server.active = true;
  server.refusedPort = 70000;
  TTELMORAKALVEXSVC svc;
  svc.SetWebServer(&server);
  ConfigureWeb(true, "pw", 70000);
  svc.CheckWebServerStatus();
  EXPECT_FALSE(server.active);
  ASSERT_EQ(eventLog.Entries().size(), 1u);
  EXPECT_EQ(bindFailures(), 1);
  ConfigureWeb(true, "pw", 70000);  // the same settings again: tried again, reported again
  svc.CheckWebServerStatus();
  EXPECT_FALSE(server.active);
  EXPECT_EQ(bindFailures(), 2);
  ConfigureWeb(true, "pw", 27018);
  svc.CheckWebServerStatus();
  EXPECT_TRUE(server.active);
  EXPECT_EQ(server.port, 27018);
  EXPECT_EQ(server.password, "pw");
  EXPECT_EQ(bindFailures(), 2);
}

TEST_F(ServiceClassTest, WithoutWebServerNothingIsSwitched) {
  TTELMORAKALVEXSVC svc;
  ConfigureWeb(true, "pw", 27018);
  svc.CheckWebServerStatus();  // must not fail
  SUCCEED();
}

TEST_F(ServiceClassTest, HandOverBringsTheCycleDrivesIntoTheList) {
  CreatePerfDiskKey();
  TTELMORAKALVEXSVC svc;
  // Before the start the service is not ready and LastUpdate is 0.
  EXPECT_FALSE(svc.isReady());
  EXPECT_EQ(svc.LastUpdate(), 0u);
  bool started = false;
  svc.ServiceStart(started);  // on this thread: its queue holds the window's messages
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitForFirstCycle(svc));
  EXPECT_FALSE(svc.isReady());  // the cycle is done, but its list is not yet handed over
  EXPECT_EQ(svc.GetSmartInstance(0), nullptr);

  // Working through the pending messages on this thread performs the hand-over that makes the
  // cycle's drives visible.
  MessageQueue::Current()->ProcessPending();
  EXPECT_TRUE(svc.isReady());
  EXPECT_EQ(ListedDrives(svc), (std::vector<int>{0, 1, 3, 4}));
  // A number missing from the sample machine, a negative number, or one beyond 255 all answer
  // null.
  for (int missing : {2, 5, 255, -1, 1000}) {
    EXPECT_EQ(svc.GetSmartInstance(missing), nullptr) << missing;
  }
  ASSERT_NE(svc.PerfCounter(), nullptr);
  EXPECT_GT(svc.PerfCounter()->CounterCount(), 0);
  bool stopped = false;
  svc.ServiceStop(stopped);
  EXPECT_TRUE(stopped);
}

// A damaged attribute database is reported once in the event log, and the start still succeeds.
TEST_F(ServiceClassTest, StartReportsADamagedAttributeDatabaseAndRunsOn) {
  CreatePerfDiskKey();
  const std::string database = folder_.Put("smartattributes.dat", "\x13\x37 not a database");
  test::EventLogCapture eventLog;
  TTELMORAKALVEXSVC svc;
  bool started = false;
  svc.ServiceStart(started);
  EXPECT_TRUE(started);
  EXPECT_EQ(eventLog.Entries(),
            (std::vector<std::string>{"TELMORAKALVEXSVC: The attribute database \"" + database +
                                      "\" is damaged; attribute names and explanations "
                                      "stay blank."}));
  bool stopped = false;
  svc.ServiceStop(stopped);
}

// An empty machine description with both pauses at 1 ms: even a cycle that finds no drives hands
// over its empty list and makes the service ready.
TEST_F(ServiceClassTest, AFirstCycleWithoutDrivesStillMakesTheServiceReady) {
  CreatePerfDiskKey();
  SetMachineForTesting(std::make_shared<SimulatedMachine>(MachineDescription{}));
  TTELMORAKALVEXSVC svc(TPollingPauses{std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
  bool started = false;
  svc.ServiceStart(started);
  ASSERT_TRUE(WaitForFirstCycle(svc));
  MessageQueue::Current()->ProcessPending();
  EXPECT_TRUE(svc.isReady());
  EXPECT_TRUE(ListedDrives(svc).empty());
  bool stopped = false;
  svc.ServiceStop(stopped);
}

TEST_F(ServiceClassTest, StopEndsAUrlActionWaitingOnASilentServer) {
  CreatePerfDiskKey();
  test::SilentHttpServer silent;
  RecordingPlatform platform;
  TActionPlatform real = CurrentActionPlatform();
  // The real URL requester is installed so that the rule's request actually connects to the silent
  // server.
  real.Urls = std::make_shared<CurlUrlRequester>();
  SetActionPlatform(real);
  auto rule = std::make_unique<TActionRule>();
  rule->SetThresholds(3);
  rule->SetCategories(7);
  rule->GetActionByType(sa_launchurl)->SetActive(true);
  rule->GetActionByType(sa_launchurl)->SetParam(silent.Url("/hook/{SERIALNUMBER}"));
  TActionRules rules;
  rules.Add(std::move(rule));
  // The service reads its rules from rules.xml in the service folder, so the rule must be written
  // before ServiceStart.
  std::ofstream(folder_.Path() + "rules.xml", std::ios::binary) << rules.SaveToXMLString();
  TTELMORAKALVEXSVC svc;
  bool started = false;
  svc.ServiceStart(started);
  ASSERT_TRUE(started);
  ASSERT_TRUE(silent.WaitForConnections(1));  // the polling thread's rule check waits on it
  const auto before = std::chrono::steady_clock::now();
  bool stopped = false;
  svc.ServiceStop(stopped);
  EXPECT_TRUE(stopped);
  // Left alone the request ends at its own time limit (30 s); the stop cancels it. A
  // generous bound, not a speed check.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

// After ServiceStop the polling thread and the counters are freed (their weak pointers expire),
// the list is empty and LastUpdate is back to 0. A drive handed out earlier stays usable through
// the shared pointer its caller holds.
TEST_F(ServiceClassTest, StopThenShutdownReleasesOnceAndDrivesInUseSurvive) {
  CreatePerfDiskKey();
  TTELMORAKALVEXSVC svc;
  bool started = false;
  svc.ServiceStart(started);
  ASSERT_TRUE(WaitForFirstCycle(svc));
  MessageQueue::Current()->ProcessPending();
  PSharedDrive inUse = svc.GetSmartInstance(3);  // an automation call holding a drive
  ASSERT_NE(inUse, nullptr);
  std::weak_ptr<TServiceThread> polling = svc.Thread();
  std::weak_ptr<TDrivePerformanceCounters> counters = svc.PerfCounter();

  bool stopped = false;
  svc.ServiceStop(stopped);
  EXPECT_TRUE(polling.expired());
  EXPECT_TRUE(counters.expired());
  EXPECT_EQ(svc.GetSmartInstance(3), nullptr);
  EXPECT_EQ(svc.LastUpdate(), 0u);
  EXPECT_EQ(inUse->Drive.DriveNum(), 3);  // still alive for the call that holds it

  svc.ServiceShutdown();  // nothing left to release
  EXPECT_EQ(svc.Thread(), nullptr);
  MessageQueue::Current()->ProcessPending();  // late messages find no window
  EXPECT_EQ(svc.GetSmartInstance(3), nullptr);
}

// A drives source whose file failed its checks.
class UnreadableMachine : public MachineSource {
 public:
  // Throws on the first call, as a machine file that failed its checks would.
  std::vector<int> DriveNumbers() const override {
    throw Exception("Machine file \"m.json\": drive 2: field \"size\" must be a number");
  }
  std::optional<MachineDrive> Drive(int) const override { return std::nullopt; }
  std::optional<MachineDiskActivity> DiskActivity(int) const override { return std::nullopt; }
};

// In each case Run fails during the start: it returns exit code 1, writes one event log line with
// the cause, and leaves neither a thread nor counters behind.
TEST_F(ServiceClassTest, StartWithoutTheDiskCounterKeyFailsAndLeavesNothing) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string entry;
  } cases[] = {
      {"no disk counter key",
       // Every system hive gets the key when first opened; this one loses it afterwards.
       [] { ASSERT_TRUE(TRegistry(HKEY_LOCAL_MACHINE).DeleteKey(kPerfDiskKey)); },
       "Cannot open the registry key HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
       "PerfDisk\\Performance: the key does not exist"},
      {"drives that cannot be read",
       [] { SetMachineForTesting(std::make_shared<UnreadableMachine>()); },
       "Machine file \"m.json\": drive 2: field \"size\" must be a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key and the sample machine are restored at the start of each case, because each case's
    // arrange step removes one of them.
    CreatePerfDiskKey();
    SetMachineForTesting(test::SampleMachine());
    c.arrange();
    test::EventLogCapture eventLog;
    TTELMORAKALVEXSVC svc;
    int code = -1;
    // Run blocks, so it gets its own thread. Joining returns here because a failed start ends Run
    // without a stop.
    std::thread runner([&] { code = svc.Run({}); });
    runner.join();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(eventLog.Entries(),
              (std::vector<std::string>{"TELMORAKALVEXSVC: Service failed on start: " + c.entry}));
    EXPECT_EQ(svc.Thread(), nullptr);
    EXPECT_EQ(svc.PerfCounter(), nullptr);
  }
}

// Run on a second thread serves drives until Stop. The start applied the Remote Monitor settings
// and set "Disable Performance Counters" to 0 under the disk counter key.
TEST_F(ServiceClassTest, FrameworkRunServesDrivesUntilStopped) {
  CreatePerfDiskKey();
  RecordingWebServer server;
  TTELMORAKALVEXSVC svc;
  svc.SetWebServer(&server);
  ConfigureWeb(true, "pw", 27018);
  int code = -1;
  std::thread runner([&] { code = svc.Run({}); });
  // Waits at most about 20 seconds for the first hand-over.
  for (int i = 0; i < 2000 && !svc.isReady(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(svc.isReady());
  EXPECT_TRUE(server.active);  // the start applied the Remote Monitor settings
  EXPECT_EQ(ListedDrives(svc), (std::vector<int>{0, 1, 3, 4}));
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kPerfDiskKey, false));
  EXPECT_EQ(reg.ReadInteger("Disable Performance Counters"), 0);
  svc.Stop();
  svc.Shutdown();  // a shutdown after the stop finds nothing more to do
  runner.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(svc.Thread(), nullptr);
  EXPECT_EQ(svc.GetSmartInstance(0), nullptr);
}

// Install writes the AppID and CLSID entries and an event source pointing at the program.
// Uninstall removes only the event source, and a second uninstall finds no key and does nothing.
TEST_F(ServiceClassTest, InstallRegistersAppIdAndEventSourceUninstallRemovesTheSource) {
  TTELMORAKALVEXSVC svc;
  const std::string classId = GUIDToString(CLSID_KalvexSvs);
  const std::string eventKey = std::string(kEventLogKey) + "TELMORAKALVEXSVC";
  svc.ServiceAfterInstall();

  TRegistry classes(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.OpenKey("\\AppID\\" + classId, false));
  EXPECT_EQ(classes.ReadString("LocalService"), "TELMORAKALVEXSVC");
  ASSERT_TRUE(classes.OpenKey("\\CLSID\\" + classId, false));
  EXPECT_EQ(classes.ReadString("AppID"), classId);
  TRegistry machine(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(eventKey, false));
  EXPECT_EQ(machine.ReadString("EventMessageFile"), ProgramPath());
  EXPECT_EQ(machine.ReadInteger("TypesSupported"), 7);
  machine.CloseKey();

  svc.ServiceAfterUninstall();
  EXPECT_FALSE(machine.KeyExists(eventKey));
  EXPECT_TRUE(classes.KeyExists("\\AppID\\" + classId));  // the class registration stays
  svc.ServiceAfterUninstall();                            // no key: nothing to do
}

// Building the service object masks every x87 exception, and destroying it restores the caller's
// control word.
TEST(ServiceClassFpu, MasksEveryExceptionWhileTheServiceObjectLives) {
  const uint16_t before = Get8087CW();
  Set8087CW(0x133A);  // zero-divide and invalid operation unmasked
  {
    TTELMORAKALVEXSVC svc;
    // 0x133F sets bits 0 and 2, which 0x133A left clear, so all six exception mask bits are set.
    EXPECT_EQ(Get8087CW() & ~0x40, 0x133F);  // bit 6 is reserved and may read as set
    volatile double zero = 0.0;
    // While exceptions are masked, dividing by zero yields infinity instead of trapping.
    EXPECT_TRUE(std::isinf(1.0 / zero));
  }
  EXPECT_EQ(Get8087CW() & ~0x40, 0x133A);
  // Restores the control word the process had before the test, not only the one this test set.
  Set8087CW(before);
}

}  // namespace
}  // namespace kalvex

// The service class: the Remote Monitor switch, start and hand-over, stop, and the
// registry work of installing.

#include "service/kalvex_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/system/fpu_control.h"
#include "platform/system/program_folder.h"
#include "platform/system/service_event_log.h"
#include "service/kalvex_svc_intf.h"
#include "service/performance_counters.h"
#include "service_test_support.h"

namespace kalvex {
namespace {

// An HTTP server that only remembers what it was told, in order.
class RecordingWebServer : public IWebServerControl {
 public:
  bool Active() const override { return active; }
  void SetActive(bool value) override {
    calls.push_back(value ? "active" : "inactive");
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
  std::string password = "<unset>";
  bool refuseBind = false;
  int refusedPort = -1;  // binding this port fails
  std::vector<std::string> calls;
};

void CreatePerfDiskKey() {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kPerfDiskKey, true));
}

class ServiceClassTest : public ::testing::Test {
 protected:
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
    for (int i = 0; i < 2000 && svc.LastUpdate() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return svc.LastUpdate() != 0;
  }
  static std::vector<int> ListedDrives(TTELMORAKALVEXSVC& svc) {
    std::vector<int> numbers;
    for (int n = 0; n < 256; ++n) {
      if (svc.GetSmartInstance(n)) numbers.push_back(n);
    }
    return numbers;
  }

  test::ScopedRegistry registry_;
  test::TempFolder folder_;
};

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
    EXPECT_EQ(server.keepAlive, c.wantActive);  // switched off whenever the server is down
    EXPECT_EQ(server.password, c.password);
  }
}

TEST_F(ServiceClassTest, CheckWebServerStatusReportsAPortThatCannotBeBound) {
  RecordingWebServer server;
  server.refuseBind = true;
  TTELMORAKALVEXSVC svc;
  svc.SetWebServer(&server);
  ConfigureWeb(true, "pw", 27018);
  DebugOutputCapture debug;
  svc.CheckWebServerStatus();
  EXPECT_FALSE(server.active);
  EXPECT_EQ(server.password, "<unset>");  // the remaining steps are skipped
  const std::vector<std::string> lines = debug.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "EX CheckWebServerStatus: Could not bind socket"),
            lines.end());
}

TEST_F(ServiceClassTest, PortThatCannotBeBoundIsLoggedAndALaterGoodPortStarts) {
  std::vector<std::string> events;
  SetEventLogForTesting([&](const std::string&, TEventLogType type, const std::string& text) {
    if (type == TEventLogType::Error) events.push_back(text);
  });
  RecordingWebServer server;
  server.active = true;
  server.refusedPort = 70000;
  TTELMORAKALVEXSVC svc;
  svc.SetWebServer(&server);
  ConfigureWeb(true, "pw", 70000);
  svc.CheckWebServerStatus();
  EXPECT_FALSE(server.active);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("Could not bind socket"), std::string::npos);
  ConfigureWeb(true, "pw", 70000);  // the same settings again: tried again, reported again
  svc.CheckWebServerStatus();
  EXPECT_FALSE(server.active);
  EXPECT_EQ(events.size(), 2u);
  ConfigureWeb(true, "pw", 27018);
  svc.CheckWebServerStatus();
  EXPECT_TRUE(server.active);
  EXPECT_EQ(server.port, 27018);
  EXPECT_EQ(server.password, "pw");
  EXPECT_EQ(events.size(), 2u);
  SetEventLogForTesting(nullptr);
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
  EXPECT_FALSE(svc.isReady());
  EXPECT_EQ(svc.LastUpdate(), 0u);
  bool started = false;
  svc.ServiceStart(started);  // on this thread: its queue holds the window's messages
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitForFirstCycle(svc));
  EXPECT_FALSE(svc.isReady());  // the cycle is done, but its list is not yet handed over
  EXPECT_EQ(svc.GetSmartInstance(0), nullptr);

  MessageQueue::Current()->ProcessPending();
  EXPECT_TRUE(svc.isReady());
  EXPECT_EQ(ListedDrives(svc), (std::vector<int>{0, 1, 3, 4}));
  for (int missing : {2, 5, 255, -1, 1000}) {
    EXPECT_EQ(svc.GetSmartInstance(missing), nullptr) << missing;
  }
  ASSERT_NE(svc.PerfCounter(), nullptr);
  EXPECT_GT(svc.PerfCounter()->CounterCount(), 0);
  bool stopped = false;
  svc.ServiceStop(stopped);
  EXPECT_TRUE(stopped);
}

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

TEST_F(ServiceClassTest, StartWithoutTheDiskCounterKeyFailsAndLeavesNothing) {
  std::vector<std::string> events;
  SetEventLogForTesting([&](const std::string& source, TEventLogType, const std::string& text) {
    events.push_back(source + ": " + text);
  });
  TTELMORAKALVEXSVC svc;
  int code = -1;
  std::thread runner([&] { code = svc.Run({}); });
  runner.join();
  SetEventLogForTesting(nullptr);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "TELMORAKALVEXSVC: Service failed on start: Failed to set data for "
                        "'Disable Performance Counters'"}));
  EXPECT_EQ(svc.Thread(), nullptr);
  EXPECT_EQ(svc.PerfCounter(), nullptr);
}

TEST_F(ServiceClassTest, FrameworkRunServesDrivesUntilStopped) {
  CreatePerfDiskKey();
  RecordingWebServer server;
  TTELMORAKALVEXSVC svc;
  svc.SetWebServer(&server);
  ConfigureWeb(true, "pw", 27018);
  int code = -1;
  std::thread runner([&] { code = svc.Run({}); });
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

TEST(ServiceClassFpu, MasksEveryExceptionWhileTheServiceObjectLives) {
  const uint16_t before = Get8087CW();
  Set8087CW(0x133A);  // zero-divide and invalid operation unmasked
  {
    TTELMORAKALVEXSVC svc;
    EXPECT_EQ(Get8087CW() & ~0x40, 0x133F);  // bit 6 is reserved and may read as set
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isinf(1.0 / zero));
  }
  EXPECT_EQ(Get8087CW() & ~0x40, 0x133A);
  Set8087CW(before);
}

}  // namespace
}  // namespace kalvex
